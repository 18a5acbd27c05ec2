# Builds with clang and LLVM's C++ library, libc++ (Debian: clang,
# libc++-dev, libc++abi-dev), instead of GCC's libstdc++: the nearest this
# machine comes to the macOS toolchain. GoogleTest must be built the same
# way (.ci/steps/52-libcxx.sh builds it from /usr/src/googletest).
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-stdlib=libc++")
