# Cross-building for 32-bit x86 Windows with Debian's mingw-w64 (g++-mingw-w64-i686-posix).
set(QUENMOOR_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
