#!/usr/bin/env bash
# scripts/windows.sh [--model FILE] [--readstat-source DIR | --without-readstat] [--no-tests]
#                    [--qt-only | --data-only]
# Builds the Windows program on Debian 12 with Debian's packages only: what it is built on comes
# from scripts/windows-deps.sh (Qt 6, SQLite, ReadStat and the other libraries from source with
# mingw-w64, once, into a cache); then the program, its tools and its tests; runs the tests under
# wine and writes build-windows/meresszim-setup-<version>.exe (NSIS) and
# build-windows/meresszim-<version>-win64.zip.
#   --model FILE            build with a teacher's model table, as scripts/package.sh does
#   --readstat-source DIR   ReadStat's sources (v1.1.8) from DIR; without it, Debian's source
#                           package, or the copy in third_party/readstat-1.1.8 when the mirror
#                           does not serve it
#   --without-readstat      a program without SPSS and Stata files (only .sta and CSV)
#   --no-tests              build and package only
#   --qt-only               stop once Qt is built into the cache
#   --data-only             without Qt: only the data-file library, statool and their tests
#                           (build-windows/data), the tests run under wine; no program, no package
# Qt and the libraries are built once into $MERESSZIM_WIN_CACHE (default ~/.cache/meresszim-win).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/lib/require.sh
source scripts/lib/windows-env.sh
model=$root/data/model-table.txt
readstat_source=
with_readstat=ON
run_tests=1
qt_only=0
data_only=0
while [ $# -gt 0 ]; do
  case $1 in
    --model) [ $# -ge 2 ] || { echo "--model needs a file" >&2; exit 2; }; model=$(realpath "$2"); shift 2 ;;
    --readstat-source) [ $# -ge 2 ] || { echo "--readstat-source needs a folder" >&2; exit 2; }
      readstat_source=$(realpath "$2"); shift 2 ;;
    --without-readstat) with_readstat=OFF; shift ;;
    --no-tests) run_tests=0; shift ;;
    --qt-only) qt_only=1; shift ;;
    --data-only) data_only=1; shift ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "Unknown argument: $1 (see $0 --help)" >&2; exit 2 ;;
  esac
done
[ -f "$model" ] || { echo "No such model table: $model" >&2; exit 2; }

# --- What the program is built on, once ----------------------------------------------------------
deps_options=()
[ -n "$readstat_source" ] && deps_options+=(--readstat-source "$readstat_source")
[ "$with_readstat" = OFF ] && deps_options+=(--without-readstat)
[ "$qt_only" = 1 ] && deps_options+=(--qt-only)
[ "$data_only" = 1 ] && deps_options+=(--data-only)
./scripts/windows-deps.sh "${deps_options[@]}"
[ "$qt_only" = 1 ] && exit 0
[ "$data_only" = 1 ] || require zip makensis rsvg-convert convert chmcmd x86_64-w64-mingw32-strip

# --- The program ---------------------------------------------------------------------------------
out=$root/build-windows
version=$(sed -n 's/^project(meresszim VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
export CCACHE_BASEDIR=$root
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
gcc_dir=$(dirname "$($triplet-g++-posix -print-libgcc-file-name)")
runtime_dlls=("$gcc_dir/libstdc++-6.dll" "$gcc_dir/libgcc_s_seh-1.dll" "/usr/$triplet/lib/libwinpthread-1.dll")
tests=ON
[ "$run_tests" = 1 ] || tests=OFF

# Only the data-file library, statool and their tests, with the C and C++ runtime beside them.
if [ "$data_only" = 1 ]; then
  PKG_CONFIG_LIBDIR=$deps_prefix/lib/pkgconfig cmake -S . -B "$out/data" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" -DCMAKE_PREFIX_PATH="$deps_prefix" -DMERESSZIM_DATA_ONLY=ON \
    -DMERESSZIM_BUILD_TESTS=$tests -DMERESSZIM_BUILD_BENCHMARKS=OFF -DMERESSZIM_READSTAT=$with_readstat \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$root/cmake/windows/wine-emulator.sh" >/dev/null
  cmake --build "$out/data" -j"$jobs"
  cp -u "${runtime_dlls[@]}" "$out/data/bin/"
  if [ "$run_tests" = 1 ]; then
    cp -u "${runtime_dlls[@]}" "$out/data/test-bin/"
    ./scripts/windows-test.sh --data-only
  fi
  exit 0
fi

# The tools that run during the build come from a native build.
cmake -S . -B "$out/host" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
  -DMERESSZIM_BUILD_TESTS=OFF -DMERESSZIM_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$out/host" -j"$jobs" --target meresszim-host-tools
PKG_CONFIG_LIBDIR=$deps_prefix/lib/pkgconfig cmake -S . -B "$out/win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  "${launcher[@]}" -DCMAKE_PREFIX_PATH="$qt_prefix;$deps_prefix" -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DMERESSZIM_HOST_TOOLS_DIR="$out/host" \
  -DMERESSZIM_BUILD_TESTS=$tests -DMERESSZIM_BUILD_BENCHMARKS=OFF -DMERESSZIM_READSTAT=$with_readstat \
  -DMERESSZIM_SERIES_MODE="${MERESSZIM_SERIES_MODE:-OFF}" -DMERESSZIM_MODEL_TABLE="$model" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$root/cmake/windows/wine-emulator.sh" >/dev/null
cmake --build "$out/win" -j"$jobs"

# The program's folder with everything it needs beside it: Qt's DLLs, plugins and Hungarian
# texts, and the C and C++ runtime of mingw-w64.
program=$out/win/bin
cp -u "${runtime_dlls[@]}" "$program/"
for module in Core Gui Widgets; do cp -u "$qt_prefix/bin/Qt6$module.dll" "$program/"; done
mkdir -p "$program/plugins/platforms" "$program/plugins/styles" "$program/translations"
cp -u "$qt_prefix/plugins/platforms/qwindows.dll" "$qt_prefix/plugins/platforms/qoffscreen.dll" "$program/plugins/platforms/"
cp -u "$qt_prefix"/plugins/styles/*.dll "$program/plugins/styles/" 2>/dev/null || true
cp -u /usr/share/qt6/translations/qtbase_hu.qm "$program/translations/"
if [ "$run_tests" = 1 ]; then
  cp -ru "$program/"*.dll "$qt_prefix/bin/Qt6Test.dll" "$program/plugins" "$program/translations" "$program/qt.conf" \
    "$out/win/test-bin/"
fi

# --- The zip and the installer -------------------------------------------------------------------
stage=$out/stage
rm -rf "$stage" "$out"/meresszim-setup-*.exe "$out"/meresszim-*-win64.zip
mkdir -p "$stage"
# From the zip the program runs in its folder, "Adatok" beside it, as in the build.
cp -r "$program" "$stage/Meresszim"
x86_64-w64-mingw32-strip "$stage/Meresszim/"*.exe
# ReadStat's, libzip's and pugixml's licences ask for their notices in every copy of the program
# that holds them.
mkdir -p "$stage/Meresszim/Licencek"
cp "$deps_prefix"/share/licenses/*.txt "$stage/Meresszim/Licencek/"
# The model is compiled into our own programs; the DLLs beside them are Qt and the runtime.
./scripts/check-model-hidden.sh "$model" "$stage/Meresszim/"*.exe
(cd "$stage" && zip -qr9 "$out/meresszim-$version-win64.zip" Meresszim)

# Installed, the sample designs are "Mintatervek" and each user's "Adatok" is in Documents.
mv "$stage/Meresszim/Adatok" "$stage/Meresszim/Mintatervek"
uninstall_list=$stage/uninstall.nsh
(cd "$stage/Meresszim" &&
  find . -type f | sed 's|^\./||; s|/|\\|g; s|.*|  Delete "$INSTDIR\\&"|' &&
  find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|  RMDir "$INSTDIR\\&"|') > "$uninstall_list"
cp "$out/win/packaging/windows/meresszim.ico" "$stage/meresszim.ico"
makensis -V2 -DVERSION="$version" -DPROGRAM_DIR="$stage/Meresszim" -DICON="$stage/meresszim.ico" \
  -DUNINSTALL_LIST="$uninstall_list" -DOUTPUT="$out/meresszim-setup-$version.exe" packaging/windows/installer.nsi
ls -l "$out/meresszim-setup-$version.exe" "$out/meresszim-$version-win64.zip"

if [ "$run_tests" = 1 ]; then
  ./scripts/windows-test.sh
fi
if [ "$with_readstat" = OFF ]; then
  echo "Built with --without-readstat: this program reads and writes only .sta and CSV files," \
       "no SPSS or Stata files."
fi
