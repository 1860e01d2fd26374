# Cross build of the 32-bit Pelnor.exe with mingw-w64. The win32 thread model:
# the posix one links winpthread into every exe (libstdc++'s exception
# allocator and the unwinder call it), and Pelnor starts no threads of its own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(PELNOR_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${PELNOR_MINGW_PREFIX}-gcc-win32)
set(CMAKE_CXX_COMPILER ${PELNOR_MINGW_PREFIX}-g++-win32)
set(CMAKE_RC_COMPILER ${PELNOR_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${PELNOR_MINGW_PREFIX}-objdump CACHE FILEPATH "objdump for the target's PE files")

set(CMAKE_FIND_ROOT_PATH /usr/${PELNOR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The exe must import nothing but Windows' own system DLLs: the compiler's
# runtime (libgcc, libstdc++) is linked in statically.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
