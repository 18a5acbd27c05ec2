# Shared part of the Linux cross toolchain files: Debian's cross compiler
# for DIMCUT_CROSS_TRIPLET (from its g++-TRIPLET package) and its sysroot
# /usr/TRIPLET, where the target's C and C++ library headers and libraries
# live. Programs to run at build time are the host's.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${DIMCUT_CROSS_PROCESSOR})

set(CMAKE_C_COMPILER ${DIMCUT_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${DIMCUT_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${DIMCUT_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
