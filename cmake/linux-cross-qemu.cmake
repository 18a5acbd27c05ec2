# Shared part of the Linux cross toolchain files (cmake/aarch64-linux-gnu.cmake,
# cmake/s390x-linux-gnu.cmake): Debian's cross compiler for
# DIMCUT_CROSS_TRIPLET and its sysroot (cmake/linux-cross.cmake), and
# qemu-user as the emulator that runs the built programs on this machine (the
# sample image, GoogleTest's test discovery and ctest).
#
# DIMCUT_QEMU_LD_PREFIX is the directory qemu takes as the target's root
# (its -L option): where it finds the dynamic loader and the libraries, and,
# first, every absolute path the program opens. It defaults to the cross
# sysroot /usr/${DIMCUT_CROSS_TRIPLET}, which runs everything (it has none
# of the C library's gconv converters, which dimcut does not need).
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

if(NOT DIMCUT_QEMU_LD_PREFIX)
  set(DIMCUT_QEMU_LD_PREFIX /usr/${DIMCUT_CROSS_TRIPLET})
endif()
set(DIMCUT_QEMU_LD_PREFIX ${DIMCUT_QEMU_LD_PREFIX} CACHE PATH
    "Root directory qemu-${DIMCUT_CROSS_PROCESSOR} runs the target's programs in (-L)")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${DIMCUT_CROSS_PROCESSOR} -L ${DIMCUT_QEMU_LD_PREFIX})
