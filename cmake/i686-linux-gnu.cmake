# Cross-builds a 32-bit x86 dimcut with the compiler of Debian's
# g++-i686-linux-gnu package, whose C library headers and libraries live in
# /usr/i686-linux-gnu. The binary is an ordinary i386 Linux program: it runs
# with Debian's 32-bit C library (libc6-i386, which brings the loader
# /lib/ld-linux.so.2) and C++
# library (lib32stdc++6), natively where the kernel runs 32-bit programs,
# else under qemu-i386.
set(DIMCUT_CROSS_TRIPLET i686-linux-gnu)
set(DIMCUT_CROSS_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
