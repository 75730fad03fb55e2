# Cross-build for 64-bit Windows with the posix-thread flavour of mingw-w64
# (the win32 flavour of GCC 12 has no std::thread or std::mutex).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CV_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${CV_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${CV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Every .exe and .dll carries its own C and C++ runtime and winpthread.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Windows test programs run under Wine, in a prefix inside the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
