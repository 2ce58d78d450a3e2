# Cross build for Windows x64 with Debian's mingw-w64 toolchain (the POSIX thread
# model, so std::mutex and thread_local work):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(TOLVA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOLVA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLVA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLVA_MINGW_TRIPLE}-windres)

# Libraries and headers for the target come from the mingw-w64 tree only. Packages may
# also come from the build machine: Eigen and nlohmann/json are header-only, and the
# project takes nothing else through find_package in a Windows build.
set(CMAKE_FIND_ROOT_PATH /usr/${TOLVA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
