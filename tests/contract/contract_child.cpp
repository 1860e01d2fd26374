// The program that the contract tests start: "exit N" ends at once with
// exit code N, "sleep MS" ends with 0 after MS milliseconds.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    const unsigned long value = std::wcstoul(argv[2], nullptr, 10);
    if (std::wcscmp(argv[1], L"exit") == 0) ::ExitProcess(static_cast<UINT>(value));
    if (std::wcscmp(argv[1], L"sleep") == 0) {
        ::Sleep(static_cast<DWORD>(value));
        return 0;
    }
    return 2;
}
