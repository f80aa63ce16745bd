// The folder separator of the platform's paths. The help class strips names, joins folders
// and walks short paths with it; a Windows build uses the backslash.
#pragma once

namespace meresszim {

#ifdef _WIN32
inline constexpr char PathSeparator = '\\';
#else
inline constexpr char PathSeparator = '/';
#endif

}  // namespace meresszim
