# Cross-builds for 64-bit Linux on ARM64 (AArch64) with Debian's
# g++-aarch64-linux-gnu and runs the built programs under qemu-aarch64
# (Debian: qemu-user); see cmake/linux-cross-qemu.cmake.
set(DIMCUT_CROSS_TRIPLET aarch64-linux-gnu)
set(DIMCUT_CROSS_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-qemu.cmake)
