# Cross-compiles Notice.exe and its Windows tests with mingw-w64 (POSIX threads,
# which GoogleTest needs for std::mutex). Programs built here run under Wine.
# NOTICE_ARCH picks the target: x86_64 (the default) or i686.
if(NOT NOTICE_ARCH)
  set(NOTICE_ARCH x86_64)
endif()
set(NOTICE_ARCH ${NOTICE_ARCH} CACHE STRING "Windows target: x86_64 or i686")
set(triple ${NOTICE_ARCH}-w64-mingw32)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${NOTICE_ARCH})
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
