# Cross-building the 32-bit Windows stub (sfxstub32.exe, for 32-bit Windows
# and the machines that run x86 code by emulation) on Linux with mingw-w64,
# from the same sources as the x86-64 one.
#
#   cmake -S . -B build/Windows32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
#         -DSFX_NATIVE_TOOLS=build/Release
#   cmake --build build/Windows32 --target sfxstub
set(CMAKE_SYSTEM_PROCESSOR i686)
set(SFX_MINGW_TARGET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
