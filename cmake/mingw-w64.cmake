# Cross-building for 64-bit Windows with Debian's MinGW-w64 (posix threads), against a Windows
# sysroot of Qt and the C libraries (scripts/windows-build.sh passes RAFOUN_WINDOWS_SYSROOT).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR /usr/bin/${triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${triple}-ranlib CACHE FILEPATH "")

# Sysroot first, then the toolchain's own prefix (zlib and the compiler's runtime).
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RAFOUN_WINDOWS_SYSROOT)
if(NOT RAFOUN_WINDOWS_SYSROOT AND DEFINED ENV{RAFOUN_WINDOWS_SYSROOT})
  set(RAFOUN_WINDOWS_SYSROOT $ENV{RAFOUN_WINDOWS_SYSROOT})
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${RAFOUN_WINDOWS_SYSROOT} /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the sysroot's files; they find their prefix from where they stand.
set(ENV{PKG_CONFIG_LIBDIR} ${RAFOUN_WINDOWS_SYSROOT}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(OPENSSL_ROOT_DIR ${RAFOUN_WINDOWS_SYSROOT})
# Test programs run under Wine when CTest runs them here.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
