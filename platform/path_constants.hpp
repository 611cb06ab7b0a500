// Compile-time path facts of the target platform, for constants that must be
// known while compiling (source paths printed in reports). The run-time
// helpers are in platform/system.hpp (path_separator, join_path).
#pragma once

#include <string_view>

namespace platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// native_relative_path picks the spelling of a project-relative path for the
// target: `posix` uses '/', `windows` the same path with '\\'. Both are given
// in full so that the result is a constant with static storage.
constexpr std::string_view native_relative_path(std::string_view posix, std::string_view windows) {
  return kPathSeparator == '/' ? posix : windows;
}

}  // namespace platform
