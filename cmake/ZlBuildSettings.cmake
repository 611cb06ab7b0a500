# The settings every target of this project is built with, set on the
# targets themselves and never on a directory: a project that adds this tree
# with add_subdirectory keeps its own flags, and so do the outside libraries
# built here (GoogleTest from source).
#
#   - the source root on the private include path ("platform/fs.hpp"): the
#     internal headers are ours alone; users of ZelvaneCheck::check see only
#     include/ (the compiler, not review, keeps the public headers free of
#     internal ones);
#   - warnings (-Wall -Wextra, -Werror with ZL_WERROR);
#   - on Windows, the definitions the platform layer is written for
#     (wide-character API, lean windows.h, no min/max macros, Windows 10);
#   - with ZL_SANITIZER, the sanitizer's compile flags, and its link flags on
#     everything that links;
#   - on Linux without a sanitizer, every function and object in a section of
#     its own, so that the static programs leave out what nothing uses and lay
#     the start-up path out together (zl_static_program).
include_guard(GLOBAL)

set(ZL_SANITIZER_COMPILE_OPTIONS "")
set(ZL_SANITIZER_LINK_OPTIONS "")
if(ZL_SANITIZER STREQUAL "address")
  set(ZL_SANITIZER_COMPILE_OPTIONS -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
  set(ZL_SANITIZER_LINK_OPTIONS -fsanitize=address,undefined)
elseif(ZL_SANITIZER STREQUAL "thread")
  set(ZL_SANITIZER_COMPILE_OPTIONS -fsanitize=thread -fno-omit-frame-pointer)
  set(ZL_SANITIZER_LINK_OPTIONS -fsanitize=thread)
elseif(NOT ZL_SANITIZER STREQUAL "")
  message(FATAL_ERROR "ZL_SANITIZER must be empty, address or thread")
endif()

# zl_build_settings(<target>): the settings above on one target of ours.
function(zl_build_settings target)
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  if(imported OR type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
    return()
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE -Wall -Wextra ${ZL_SANITIZER_COMPILE_OPTIONS})
  if(ZL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(NOT WIN32 AND ZL_SANITIZER STREQUAL "")
    target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
  endif()
  if(WIN32)
    target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                                                 _WIN32_WINNT=0x0A00)
  endif()
  if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
    target_link_options(${target} PRIVATE ${ZL_SANITIZER_LINK_OPTIONS})
  endif()
endfunction()

# zl_apply_build_settings(<dir>): the settings on every target defined in
# <dir> and in its subdirectories inside this source tree. Called once, at
# the end of the top-level list file, so that no target is missed.
function(zl_apply_build_settings dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    zl_build_settings(${target})
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${subdir}" NORMALIZE inside)
    if(inside)
      zl_apply_build_settings(${subdir})
    endif()
  endforeach()
endfunction()
