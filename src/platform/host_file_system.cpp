#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/file_system.h"
#include "platform/path_separator.h"

namespace meresszim {

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  // Greedy matching with one back-track point, enough for "*" and "?".
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starPattern = std::string_view::npos;
  std::size_t starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starPattern = p++;
      starName = n;
    } else if (starPattern != std::string_view::npos) {
      p = starPattern + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

#ifndef _WIN32  // Windows has its own: host_file_system_windows.cpp
namespace {

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found &&
         !error;
}

}  // namespace

std::optional<std::string> HostFileSystem::FindFirstFile(const std::string& pattern) {
  const auto split = pattern.rfind(PathSeparator);
  const std::string folder = split == std::string::npos ? "." : pattern.substr(0, split + 1);
  const std::string name = split == std::string::npos ? pattern : pattern.substr(split + 1);
  // As on Windows, a pattern that ends in a separator names no entry.
  if (name.empty()) return std::nullopt;
  if (name.find_first_of("*?") == std::string::npos) {
    if (!Exists(pattern)) return std::nullopt;
    return name;
  }
  std::error_code error;
  std::vector<std::string> matches;
  for (const std::string entry : {".", ".."}) {
    if (MatchesWildcard(name, entry)) matches.push_back(entry);
  }
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    auto entry = it->path().filename().string();
    if (MatchesWildcard(name, entry)) matches.push_back(std::move(entry));
  }
  // "." and ".." exist only in a folder that exists; the directory order is arbitrary, so the
  // first match in name order is taken.
  if (error || matches.empty() || !std::filesystem::is_directory(folder, error)) return std::nullopt;
  return *std::ranges::min_element(matches);
}

std::optional<std::string> HostFileSystem::GetLongPathName(const std::string& path) {
  if (!Exists(path)) return std::nullopt;
  return path;
}
#endif

}  // namespace meresszim
