// The system services on Windows: the real version, environment and program folder.
#include <windows.h>
#include <winver.h>
// Our interface's names, not the macros <windows.h> makes of them.
#undef ExpandEnvironmentStrings
#undef GetVersionEx

#include <vector>

#include "platform/system_info.h"
#include "platform/version_resources.h"
#include "platform/windows_text.h"

namespace meresszim {

OsVersionInfo HostSystem::GetVersionEx() {
  // RtlGetVersion tells the true version; GetVersionExW answers as the manifest allows.
  OsVersionInfo info;
  info.platformId = OsPlatform::WindowsNT;
  using RtlGetVersionCall = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  // ntdll.dll is already loaded in every process, so no load is needed. If it or the RtlGetVersion
  // entry is not found, the version fields keep their defaults while the platform still reads
  // WindowsNT.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto call = ntdll == nullptr ? nullptr
                                     : reinterpret_cast<RtlGetVersionCall>(
                                           reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  // RtlGetVersion returns status 0 on success.
  if (call != nullptr && call(&version) == 0) {
    info.majorVersion = version.dwMajorVersion;
    info.minorVersion = version.dwMinorVersion;
  }
  return info;
}

std::string HostSystem::ExpandEnvironmentStrings(const std::string& text) {
  const std::wstring wide = Widen(text);
  // Called without a buffer, it returns the length needed including the terminating null. A result
  // of 0 means failure, and the text comes back unexpanded.
  const DWORD length = ExpandEnvironmentStringsW(wide.c_str(), nullptr, 0);
  if (length == 0) return text;
  std::wstring expanded(length, L'\0');
  const DWORD written = ExpandEnvironmentStringsW(wide.c_str(), expanded.data(), length);
  if (written == 0 || written > length) return text;
  // The count written includes the null, so one character is dropped: "%OS%" becoming Windows_NT
  // gives 11 and a 10-character result.
  expanded.resize(written - 1);
  return Narrow(expanded);
}

std::string HostSystem::ProgramFolder() {
  std::vector<wchar_t> name(MAX_PATH);
  for (;;) {
    // When the path does not fit, the call truncates it and returns the buffer size. So a length
    // below the size means the whole path was written; otherwise the buffer doubles from MAX_PATH
    // and the call repeats.
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return {};
    if (length < name.size()) {
      std::wstring path(name.data(), length);
      // The folder is everything before the last backslash or slash; with neither, npos keeps the
      // whole path.
      return Narrow(path.substr(0, path.find_last_of(L"\\/")));
    }
    name.resize(name.size() * 2);
  }
}

std::optional<FixedFileInfo> WindowsVersionResources::GetFixedFileInfo(const std::string& path) {
  const std::wstring wide = Widen(path);
  DWORD ignored = 0;
  // 0 when the file has no version block or cannot be read.
  const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<char> block(size);
  if (!GetFileVersionInfoW(wide.c_str(), 0, size, block.data())) return std::nullopt;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  // The root query "\\" yields a pointer into block, so the fixed info must be read before block
  // goes out of scope.
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || fixed == nullptr ||
      fixedSize < sizeof(VS_FIXEDFILEINFO)) {
    return std::nullopt;
  }
  // The MS and LS words hold the four 16-bit parts of the file version.
  return FixedFileInfo{fixed->dwFileVersionMS, fixed->dwFileVersionLS};
}

}  // namespace meresszim
