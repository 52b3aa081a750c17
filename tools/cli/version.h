#pragma once

// The version of the package (cmake/install.cmake).
constexpr const char* kFlicVersion = "1.0.0";
