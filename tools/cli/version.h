#pragma once

// The version of the package (project() in CMakeLists.txt, which checks this copy).
constexpr const char* kFlicVersion = "1.0.0";
