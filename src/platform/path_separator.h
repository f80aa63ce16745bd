// The folder separator of the platform's paths, and the one way paths are joined. The help class
// strips names, joins folders and walks short paths with it; a Windows build uses the backslash.
#pragma once

#include <string>
#include <string_view>

namespace meresszim {

#ifdef _WIN32
inline constexpr char PathSeparator = '\\';
#else
inline constexpr char PathSeparator = '/';
#endif

// folder, then each name after a separator, as text: nothing is normalised, so an empty name
// leaves a trailing separator and a folder that ends in one gives a doubled one, as the
// platform's own calls do.
template <typename... Names>
std::string JoinPath(std::string folder, const Names&... names) {
  ((folder += PathSeparator, folder += std::string_view(names)), ...);
  return folder;
}

}  // namespace meresszim
