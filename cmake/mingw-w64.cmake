# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix thread model, for std::thread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QAV_MINGW_PREFIX x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${QAV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QAV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QAV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QAV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained program: the compiler's runtime is linked in, nothing to ship beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
# Tests built for Windows run under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
set(ZLIB_USE_STATIC_LIBS ON)
