# Cross-builds a 32-bit x86 dimcut with the compiler of Debian's
# g++-i686-linux-gnu package, whose C library headers and libraries live in
# /usr/i686-linux-gnu. The binary is an ordinary i386 Linux program: it runs
# with Debian's 32-bit C library (libc6-i386, which brings the loader
# /lib/ld-linux.so.2 and the CP932 converter in /usr/lib32/gconv) and C++
# library (lib32stdc++6), natively where the kernel runs 32-bit programs,
# else under qemu-i386.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(DIMCUT_CROSS_PREFIX i686-linux-gnu)
set(CMAKE_C_COMPILER ${DIMCUT_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${DIMCUT_CROSS_PREFIX}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${DIMCUT_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
