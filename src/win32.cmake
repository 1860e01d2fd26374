# The Win32 platform and List1, which the platform's contract tests use too.
add_library(pelnor_win32 OBJECT
  ui/CheckList.cpp
  ui/Failure.cpp
  ui/ListAccessible.cpp
  ui/MessagePump.cpp
  platform/win32/BoundFunctions.cpp
  platform/win32/Files.cpp
  platform/win32/Processes.cpp
  platform/win32/ScreenScale.cpp
  platform/win32/SortKey.cpp
  platform/win32/Win32Error.cpp
  platform/win32/Win32Platform.cpp
  platform/win32/WindowShell.cpp
  platform/win32/Win32Deployment.cpp
  platform/win32/WindowGeometry.cpp
)
target_compile_definitions(pelnor_win32 PUBLIC
  UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
  _WIN32_WINNT=0x0601 WINVER=0x0601
)
target_link_libraries(pelnor_win32 PUBLIC pelnor_logic user32 gdi32)
pelnor_build_for_size(pelnor_win32)

set(PELNOR_SERVER_TIMEOUT_SECONDS 120 CACHE STRING
  "How long a registration server may run before its entry fails, in seconds")

# strHomepage, the address that the link shows and opens, as the body of a
# C++ string literal.
string(REPLACE "\\" "\\\\" PELNOR_HOMEPAGE_LITERAL "${strHomepage}")
string(REPLACE "\"" "\\\"" PELNOR_HOMEPAGE_LITERAL "${PELNOR_HOMEPAGE_LITERAL}")
configure_file(ui/Homepage.h.in ${CMAKE_CURRENT_BINARY_DIR}/generated/ui/Homepage.h @ONLY)

enable_language(RC)

# One build of the program: `target` made as Pelnor.exe in `output_dir`, the
# logic with the Win32 platform and the window, its registration servers
# bounded to `timeout_seconds`; further arguments are compile definitions of
# that build alone.
function(pelnor_add_executable target output_dir timeout_seconds)
  add_executable(${target} WIN32
    ${PROJECT_SOURCE_DIR}/src/ui/main.cpp
    ${PROJECT_SOURCE_DIR}/src/ui/frmPelnor.cpp
  )
  pelnor_build_for_size(${target})
  # Resources: icon group, cursor, globe, manifest and version block.
  include(${PROJECT_SOURCE_DIR}/src/ui/resources/resources.cmake)
  target_include_directories(${target} PRIVATE ${PROJECT_BINARY_DIR}/src/generated)
  target_compile_definitions(${target} PRIVATE PELNOR_SERVER_TIMEOUT_SECONDS=${timeout_seconds}
    PELNOR_VERSION="${PROJECT_VERSION}" ${ARGN})

  # wWinMain is the entry point (MSVC's linker finds it by itself).
  if(MINGW)
    # Also where the target is made outside this folder.
    target_compile_options(${target} PRIVATE -Os -ffunction-sections -fdata-sections)
    target_link_options(${target} PRIVATE -municode)
    # No runtime DLL of the compiler's, and only what is used, stripped: with
    # the runtime linked in, unused sections are what would make the exe large.
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++ -s -Wl,--gc-sections)
    # libstdc++'s terminate handler names the escaping exception on stderr,
    # which a window program does not have, and brings the whole demangler
    # (about 77 KB) with it. The linker sends every reference to it to the
    # program's own handler instead (main.cpp), so the library's is never
    # linked, whatever the order of the inputs.
    target_link_options(${target} PRIVATE -Wl,--wrap=_ZN9__gnu_cxx27__verbose_terminate_handlerEv)
    target_compile_definitions(${target} PRIVATE PELNOR_OWN_TERMINATE_HANDLER)
  endif()
  # Only DLLs that Windows always loads from the system folder are imported;
  # comctl32 and the three functions bound by name are loaded at run time.
  target_link_libraries(${target} PRIVATE pelnor_win32 pelnor_logic user32 gdi32)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME Pelnor
    RUNTIME_OUTPUT_DIRECTORY ${output_dir}
  )
endfunction()

pelnor_add_executable(Pelnor ${CMAKE_BINARY_DIR} ${PELNOR_SERVER_TIMEOUT_SECONDS})
