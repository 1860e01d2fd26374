# The Win32 platform and List1, which the platform's contract tests use too.
add_library(pelnor_win32 OBJECT
  ui/CheckList.cpp
  ui/Failure.cpp
  ui/MessagePump.cpp
  platform/win32/BoundFunctions.cpp
  platform/win32/Files.cpp
  platform/win32/Processes.cpp
  platform/win32/ScreenScale.cpp
  platform/win32/Win32Error.cpp
  platform/win32/Win32Platform.cpp
  platform/win32/WindowGeometry.cpp
)
target_compile_definitions(pelnor_win32 PUBLIC
  UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
  _WIN32_WINNT=0x0601 WINVER=0x0601
)
target_link_libraries(pelnor_win32 PUBLIC pelnor_logic user32 gdi32)
pelnor_build_for_size(pelnor_win32)

# Pelnor.exe: the logic with the Win32 platform and the window.
add_executable(Pelnor WIN32
  ui/main.cpp
  ui/frmPelnor.cpp
)
pelnor_build_for_size(Pelnor)

# --- Resources (icon group, manifest, version block) ------------------------
enable_language(RC)
include(ui/resources/resources.cmake)
# ----------------------------------------------------------------------------

# strHomepage, the address that the link shows and opens, as the body of a
# C++ string literal.
string(REPLACE "\\" "\\\\" PELNOR_HOMEPAGE_LITERAL "${strHomepage}")
string(REPLACE "\"" "\\\"" PELNOR_HOMEPAGE_LITERAL "${PELNOR_HOMEPAGE_LITERAL}")
configure_file(ui/Homepage.h.in ${CMAKE_CURRENT_BINARY_DIR}/generated/ui/Homepage.h @ONLY)
target_include_directories(Pelnor PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)

# wWinMain is the entry point (MSVC's linker finds it by itself).
if(MINGW)
  target_link_options(Pelnor PRIVATE -municode)
  # No runtime DLL of the compiler's, and only what is used, stripped: with
  # the runtime linked in, unused sections are what would make the exe large.
  target_link_options(Pelnor PRIVATE -static -static-libgcc -static-libstdc++ -s -Wl,--gc-sections)
endif()
# Only DLLs that Windows always loads from the system folder are imported;
# comctl32 and the three functions bound by name are loaded at run time.
target_link_libraries(Pelnor PRIVATE pelnor_win32 pelnor_logic user32 gdi32)
set_target_properties(Pelnor PROPERTIES
  OUTPUT_NAME Pelnor
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
)
