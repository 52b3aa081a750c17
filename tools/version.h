/*
 * Gives every including file the version as a compile-time string constant.
 */
#pragma once

constexpr const char* kFlicVersion = "1.1.0";
