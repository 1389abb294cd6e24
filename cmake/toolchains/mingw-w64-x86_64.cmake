# Cross-build for 64-bit Windows with Debian's MinGW-w64 (the posix thread flavour: the win32
# one has no std::thread or std::mutex in GCC 12). Every .exe is linked statically, so it
# needs no DLL beyond the system's. Tests run through Wine (scripts/wine-run.sh).
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(POMARO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${POMARO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${POMARO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${POMARO_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${POMARO_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${POMARO_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${POMARO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# add_test and gtest_discover_tests run the .exe files through Wine, with a prefix inside the
# build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run.sh)
