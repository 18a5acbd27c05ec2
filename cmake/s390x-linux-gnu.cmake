# Cross-builds for 64-bit Linux on s390x (IBM Z, big-endian) with Debian's
# g++-s390x-linux-gnu and runs the built programs under qemu-s390x (Debian:
# qemu-user); see cmake/linux-cross-qemu.cmake.
set(DIMCUT_CROSS_TRIPLET s390x-linux-gnu)
set(DIMCUT_CROSS_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-qemu.cmake)
