# Sourced by the Windows scripts (windows-deps.sh, windows.sh, windows-test.sh): where the
# Windows build keeps what it builds once, and what it builds with.
#   cache        $MERESSZIM_WIN_CACHE, by default ~/.cache/meresszim-win: sources, Qt, libraries
#   qt_prefix    Qt for Windows, built once by windows-deps.sh
#   deps_prefix  SQLite, ReadStat, chmlib, libzip, pugixml and GoogleTest for Windows
#   toolchain    CMake's toolchain file for mingw-w64
windows_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cache=${MERESSZIM_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/meresszim-win}
jobs=$(nproc)
triplet=x86_64-w64-mingw32
toolchain=$windows_root/cmake/windows/mingw-w64-x86_64.cmake
qt_version=6.4.2
qt_prefix=$cache/qt-$qt_version-mingw
deps_prefix=$cache/deps
