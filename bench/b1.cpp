// B1: what Pelnor's start-up cannot avoid, and nothing more. It initialises
// the version-6 common controls that its manifest asks for (comctl32 bound
// from the system folder at run time, as Pelnor binds it), lists its own
// folder for "*.OCX" while only counting, and shows an empty window. Like
// Pelnor it runs without an input method.
#include <windows.h>

#include "BenchCommon.h"

namespace {

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return pelnor::bench::DefaultMessage(window, message, wParam, lParam);
}

int CountComponentFiles() {
    int count = 0;
    pelnor::bench::ForEachComponentFile([&count](const wchar_t*) { ++count; });
    return count;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    // Created before the listing and shown after it, in Pelnor's order, so that
    // the launcher sees the same two moments in both programs.
    const auto start = pelnor::bench::StartBaseline(instance, L"PelnorBenchB1", WindowProc);
    if (!start.window) return start.exitCode;
    HWND window = start.window;

    // The count goes into the title, so that the listing cannot be optimised away.
    const int count = CountComponentFiles();
    wchar_t title[32];
    wsprintfW(title, L"B1 %d", count);
    SetWindowTextW(window, title);

    return pelnor::bench::ShowAndRun(window, showCommand);
}
