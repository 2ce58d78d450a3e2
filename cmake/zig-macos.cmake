# Cross build of one macOS slice with Zig's toolchain (PyPI's ziglang: clang with macOS's
# C headers, libSystem stubs, and a libc++ that it builds and links in statically):
#   cmake -S . -B build-macos/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/zig-macos.cmake \
#     -DTOLVA_MACOS_ARCH=arm64 -DTOLVA_ZIG=<zig executable>
# TOLVA_MACOS_ARCH is x86_64 or arm64. Without TOLVA_ZIG, the zig of python3's ziglang is
# taken. tools/build-macos.sh builds both slices and joins them into one universal file.
set(TOLVA_MACOS_ARCH "" CACHE STRING "macOS architecture of this build: x86_64 or arm64")
set(TOLVA_ZIG "" CACHE FILEPATH "The zig executable")
# CMake's test projects read this file too and need both.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOLVA_MACOS_ARCH TOLVA_ZIG)

if(TOLVA_MACOS_ARCH STREQUAL "x86_64")
  set(TOLVA_ZIG_ARCH x86_64)
elseif(TOLVA_MACOS_ARCH STREQUAL "arm64")
  set(TOLVA_ZIG_ARCH aarch64)
else()
  message(FATAL_ERROR "TOLVA_MACOS_ARCH must be x86_64 or arm64, not '${TOLVA_MACOS_ARCH}'")
endif()
if(NOT TOLVA_ZIG)
  execute_process(
    COMMAND python3 -c "import os, ziglang; print(os.path.join(os.path.dirname(ziglang.__file__), 'zig'))"
    OUTPUT_VARIABLE TOLVA_ZIG_FOUND OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE TOLVA_ZIG_RESULT)
  if(NOT TOLVA_ZIG_RESULT EQUAL 0)
    message(FATAL_ERROR "No zig found: set TOLVA_ZIG, or install PyPI's ziglang for python3")
  endif()
  set(TOLVA_ZIG "${TOLVA_ZIG_FOUND}" CACHE FILEPATH "The zig executable" FORCE)
endif()

set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR ${TOLVA_MACOS_ARCH})
# 11.0 is the first macOS on arm64. Zig's target triple carries the architecture and the
# minimum version, so CMake's own flags for them stay empty. With a target set, CMake
# identifies the compiler from an object file instead of linking a program, which would
# make zig build a debug libc++ for the target besides the release one the library links
# (minutes of CPU); its other checks only compile, for the same reason.
set(CMAKE_CXX_COMPILER_TARGET ${TOLVA_ZIG_ARCH}-macos.11.0)
set(CMAKE_C_COMPILER_TARGET ${CMAKE_CXX_COMPILER_TARGET})
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "" FORCE)
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "" FORCE)
set(CMAKE_OSX_SYSROOT "" CACHE PATH "" FORCE)

# CMake takes one program as the compiler, so each zig tool gets a small wrapper. Zig
# compiles with debug information unless told otherwise: -g0 comes first, so a build
# type's own -g still wins.
set(TOLVA_ZIG_WRAPPERS ${CMAKE_BINARY_DIR}/zig-wrappers)
file(WRITE ${TOLVA_ZIG_WRAPPERS}/zig-c++ "#!/bin/sh\nexec '${TOLVA_ZIG}' c++ -g0 \"$@\"\n")
file(WRITE ${TOLVA_ZIG_WRAPPERS}/zig-cc "#!/bin/sh\nexec '${TOLVA_ZIG}' cc -g0 \"$@\"\n")
file(WRITE ${TOLVA_ZIG_WRAPPERS}/zig-ar "#!/bin/sh\nexec '${TOLVA_ZIG}' ar \"$@\"\n")
file(WRITE ${TOLVA_ZIG_WRAPPERS}/zig-ranlib "#!/bin/sh\nexec '${TOLVA_ZIG}' ranlib \"$@\"\n")
file(CHMOD ${TOLVA_ZIG_WRAPPERS}/zig-c++ ${TOLVA_ZIG_WRAPPERS}/zig-cc ${TOLVA_ZIG_WRAPPERS}/zig-ar
  ${TOLVA_ZIG_WRAPPERS}/zig-ranlib
  PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CXX_COMPILER ${TOLVA_ZIG_WRAPPERS}/zig-c++)
# GoogleTest's project asks for a C compiler as well.
set(CMAKE_C_COMPILER ${TOLVA_ZIG_WRAPPERS}/zig-cc)
set(CMAKE_AR ${TOLVA_ZIG_WRAPPERS}/zig-ar CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB ${TOLVA_ZIG_WRAPPERS}/zig-ranlib CACHE FILEPATH "" FORCE)

# The install name is @rpath/TolvaSDK.dylib, set here rather than left to CMake: older
# CMake (Debian 12's 3.25) enables rpaths on Darwin only when it can ask the host's
# sw_vers for its macOS version, and off a Mac it would write the build folder's absolute
# path into the library instead.
set(CMAKE_INSTALL_NAME_DIR "@rpath")
set(CMAKE_BUILD_WITH_INSTALL_NAME_DIR ON)

# Zig's libc++ carries debug information of its own: a release library drops it (-S) and
# its local symbols (-x), as Apple's strip -x would.
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-Wl,-S,-x")

# CMake asks for install_name_tool on an Apple target; llvm has one.
find_program(TOLVA_LLVM_CONFIG NAMES llvm-config)
if(TOLVA_LLVM_CONFIG)
  execute_process(COMMAND ${TOLVA_LLVM_CONFIG} --bindir OUTPUT_VARIABLE TOLVA_LLVM_BIN_DIR
    OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
find_program(CMAKE_INSTALL_NAME_TOOL NAMES llvm-install-name-tool install_name_tool PATHS ${TOLVA_LLVM_BIN_DIR})
