# Shared part of the Linux cross toolchain files (cmake/aarch64-linux-gnu.cmake,
# cmake/s390x-linux-gnu.cmake): Debian's cross compiler for
# DIMCUT_CROSS_TRIPLET and its sysroot (cmake/linux-cross.cmake), and
# qemu-user as the emulator that runs the built programs on this machine (the
# sample image, GoogleTest's test discovery and ctest).
#
# DIMCUT_QEMU_LD_PREFIX is the directory qemu takes as the target's root
# (its -L option): where it finds the dynamic loader and the libraries, and,
# first, every absolute path the program opens. It defaults to the cross
# sysroot /usr/${DIMCUT_CROSS_TRIPLET}, which runs everything but has no
# gconv modules, so dimcut's CP932 name converter is missing there (names
# stay as their CP932 bytes). .ci/lib/cross-linux.sh sets it to a root
# unpacked from the target's own Debian packages (libc6, libgcc-s1,
# libstdc++6), where the converter is found at its usual place.
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

if(NOT DIMCUT_QEMU_LD_PREFIX)
  set(DIMCUT_QEMU_LD_PREFIX /usr/${DIMCUT_CROSS_TRIPLET})
endif()
set(DIMCUT_QEMU_LD_PREFIX ${DIMCUT_QEMU_LD_PREFIX} CACHE PATH
    "Root directory qemu-${DIMCUT_CROSS_PROCESSOR} runs the target's programs in (-L)")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${DIMCUT_CROSS_PROCESSOR} -L ${DIMCUT_QEMU_LD_PREFIX})
