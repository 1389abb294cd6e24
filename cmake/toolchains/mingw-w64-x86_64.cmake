# Cross-build for 64-bit Windows with Debian's MinGW-w64 (the posix thread flavour: the win32
# one has no std::thread or std::mutex in GCC 12). Every .exe is linked statically, so it
# needs no DLL beyond the system's. Tests run through Wine (scripts/wine-run.sh).
# The photo decoders and the face finder are static libraries that scripts/mingw-libs.sh builds
# from Debian's source packages into a prefix, given as POMARO_MINGW_PREFIX (or the variable of
# that name in the environment); without it the script runs at configure time. OFF builds
# without them.
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(POMARO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${POMARO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${POMARO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${POMARO_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${POMARO_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${POMARO_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT DEFINED POMARO_MINGW_PREFIX AND DEFINED ENV{POMARO_MINGW_PREFIX})
  set(POMARO_MINGW_PREFIX "$ENV{POMARO_MINGW_PREFIX}")
endif()
if(NOT DEFINED POMARO_MINGW_PREFIX)
  execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../../scripts/mingw-libs.sh
                  OUTPUT_VARIABLE POMARO_MINGW_PREFIX OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _pomaro_libs_status)
  if(NOT _pomaro_libs_status EQUAL 0)
    message(FATAL_ERROR "scripts/mingw-libs.sh failed; -DPOMARO_MINGW_PREFIX=OFF builds without its libraries")
  endif()
endif()
set(POMARO_MINGW_PREFIX "${POMARO_MINGW_PREFIX}" CACHE PATH
    "Prefix of the static libraries scripts/mingw-libs.sh built (OFF: none)")
# try_compile projects read this file again: they get the same prefix instead of a new run.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES POMARO_MINGW_PREFIX)
# A new prefix (a new script or new Debian versions): forget what was found in the old one, and
# let pkg-config look again.
if(DEFINED _POMARO_MINGW_PREFIX_SEEN AND NOT _POMARO_MINGW_PREFIX_SEEN STREQUAL POMARO_MINGW_PREFIX)
  get_cmake_property(_pomaro_cached CACHE_VARIABLES)
  foreach(_var IN LISTS _pomaro_cached)
    string(FIND "${${_var}}" "${_POMARO_MINGW_PREFIX_SEEN}/" _at)
    if(_var MATCHES "^(__pkg_config_checked_|pkgcfg_lib_)" OR (_POMARO_MINGW_PREFIX_SEEN AND _at EQUAL 0))
      unset(${_var} CACHE)
    endif()
  endforeach()
endif()
set(_POMARO_MINGW_PREFIX_SEEN "${POMARO_MINGW_PREFIX}" CACHE INTERNAL "")

set(CMAKE_FIND_ROOT_PATH /usr/${POMARO_MINGW_TRIPLE})
# pkg-config sees only the MinGW-w64 libraries, never the Linux host's; the .pc files hold
# absolute paths.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${POMARO_MINGW_TRIPLE}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
if(POMARO_MINGW_PREFIX)
  if(NOT EXISTS ${POMARO_MINGW_PREFIX}/.complete)
    message(FATAL_ERROR "POMARO_MINGW_PREFIX=${POMARO_MINGW_PREFIX} is not a finished scripts/mingw-libs.sh prefix")
  endif()
  list(PREPEND CMAKE_FIND_ROOT_PATH ${POMARO_MINGW_PREFIX})
  set(ENV{PKG_CONFIG_LIBDIR} ${POMARO_MINGW_PREFIX}/lib/pkgconfig:$ENV{PKG_CONFIG_LIBDIR})
endif()
# MinGW-w64's zlib comes as a DLL's import library too; the programs link the static one.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# add_test and gtest_discover_tests run the .exe files through Wine, with a prefix inside the
# build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run.sh)
