# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix).
# Executables and DLLs are linked statically, runtime included: a program that
# needs the toolchain's runtime DLLs does not load on a machine without them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QY_MINGW_TRIPLET x86_64-w64-mingw32)
# The posix-thread variant has the standard library's threads and mutexes.
find_program(QY_MINGW_CXX NAMES ${QY_MINGW_TRIPLET}-g++-posix ${QY_MINGW_TRIPLET}-g++ REQUIRED)
find_program(QY_MINGW_CC NAMES ${QY_MINGW_TRIPLET}-gcc-posix ${QY_MINGW_TRIPLET}-gcc REQUIRED)
set(CMAKE_C_COMPILER ${QY_MINGW_CC})
set(CMAKE_CXX_COMPILER ${QY_MINGW_CXX})
find_program(CMAKE_RC_COMPILER NAMES ${QY_MINGW_TRIPLET}-windres)

# Libraries are looked for in the toolchain's folder (Debian's mingw-w64
# packages, zlib among them) and in the prefix of tools/windows_deps.sh, which
# builds the others from Debian's sources: that prefix comes first.
set(QY_MINGW_DEPS_PREFIX "" CACHE PATH "Prefix made by tools/windows_deps.sh (static mingw-w64 libraries)")
# try_compile projects read this file too and need the same search paths.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QY_MINGW_DEPS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${QY_MINGW_TRIPLET})
set(QY_MINGW_PKG_CONFIG_LIBDIR /usr/${QY_MINGW_TRIPLET}/lib/pkgconfig)
if(QY_MINGW_DEPS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${QY_MINGW_DEPS_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH ${QY_MINGW_DEPS_PREFIX})
  set(QY_MINGW_PKG_CONFIG_LIBDIR "${QY_MINGW_DEPS_PREFIX}/lib/pkgconfig:${QY_MINGW_PKG_CONFIG_LIBDIR}")
endif()
# pkg-config reads the Windows libraries' .pc files only, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} ${QY_MINGW_PKG_CONFIG_LIBDIR})
# Debian's mingw zlib comes as libz.a and an import library for zlib1.dll:
# the static one, like every library of these programs.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
