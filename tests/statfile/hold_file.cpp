// Another program that has a file open, as a spreadsheet or a virus scanner has, for the tests of
// the Windows build (system_calls_windows_test):
//   hold_file PATH SHARE MILLISECONDS
// opens PATH for reading and writing, sharing what SHARE names ("none", or any of r, w and d:
// reading, writing, removal), prints "held" once it has, keeps the file open that long, and
// exits: 0, or 1 with the reason when the file could not be opened.
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <cstdio>
#include <cwchar>

int main() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr || count != 4) {
    std::fputs("usage: hold_file PATH SHARE MILLISECONDS\n", stderr);
    return 2;
  }
  DWORD share = 0;
  for (const wchar_t* c = args[2]; *c != L'\0'; ++c) {
    if (*c == L'r') share |= FILE_SHARE_READ;
    if (*c == L'w') share |= FILE_SHARE_WRITE;
    if (*c == L'd') share |= FILE_SHARE_DELETE;
  }
  const HANDLE file = CreateFileW(args[1], GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_file: cannot open the file (error %lu)\n", GetLastError());
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  Sleep(static_cast<DWORD>(std::wcstoul(args[3], nullptr, 10)));
  CloseHandle(file);
  return 0;
}
