# Cross-builds dimcut.exe for 64-bit Windows with the MinGW-w64 compiler of
# Debian's g++-mingw-w64-x86-64 package.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DIMCUT_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DIMCUT_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${DIMCUT_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${DIMCUT_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DIMCUT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes are linked in, so dimcut.exe needs no DLL beyond
# those of Windows itself.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
