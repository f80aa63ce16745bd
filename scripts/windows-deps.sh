#!/usr/bin/env bash
# scripts/windows-deps.sh [--readstat-source DIR | --without-readstat] [--qt-only | --data-only]
# Fetches and builds what the Windows program is built on, once, into the cache
# (scripts/lib/windows-env.sh): the Debian packages it needs, the sources from Debian's archive
# (without touching the system's apt sources), Qt 6 for Windows with our one change to it
# (packaging/windows/deps/*.patch), and SQLite, ReadStat, chmlib, libzip, pugixml and GoogleTest
# cross-built with mingw-w64. scripts/windows.sh calls it; a later call with nothing changed
# does nothing.
#   --readstat-source DIR   ReadStat's sources (v1.1.8) from DIR; without it, Debian's source
#                           package, or the copy in third_party/readstat-1.1.8 when the mirror
#                           does not serve it
#   --without-readstat      no ReadStat (a program without SPSS and Stata files)
#   --qt-only               stop once Qt is built
#   --data-only             no Qt, and no chmlib unless Qt is there already (the data-file
#                           library's build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/lib/require.sh
source scripts/lib/windows-env.sh
readstat_source=
with_readstat=ON
qt_only=0
data_only=0
while [ $# -gt 0 ]; do
  case $1 in
    --readstat-source) [ $# -ge 2 ] || { echo "--readstat-source needs a folder" >&2; exit 2; }
      readstat_source=$(realpath "$2"); shift 2 ;;
    --without-readstat) with_readstat=OFF; shift ;;
    --qt-only) qt_only=1; shift ;;
    --data-only) data_only=1; shift ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "Unknown argument: $1 (see $0 --help)" >&2; exit 2 ;;
  esac
done
if [ "$qt_only" = 1 ] && [ "$data_only" = 1 ]; then
  echo "--qt-only and --data-only contradict each other" >&2; exit 2
fi
if [ -n "$readstat_source" ] && [ "$with_readstat" = OFF ]; then
  echo "--readstat-source and --without-readstat contradict each other" >&2; exit 2
fi
if [ -n "$readstat_source" ] && [ ! -f "$readstat_source/src/readstat.h" ]; then
  echo "--readstat-source: $readstat_source holds no src/readstat.h (ReadStat's source tree, v1.1.8)" >&2; exit 2
fi
mkdir -p "$cache/src"

# --- Debian packages -------------------------------------------------------------------------
./scripts/install-deps.sh
./scripts/install-deps.sh --windows
require cmake ninja make gcc tclsh xz patch x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix

# --- Sources from Debian's archive, without touching the system's apt sources ------------------
apt_dir=$cache/apt
apt_opts=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
          -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
          -o APT::Sandbox::User=root)
fetch_source() {  # fetch_source PACKAGE GLOB: the source tarball of PACKAGE, once; says why not
  local found
  found=$(ls "$cache"/src/$2 2>/dev/null | head -n1 || true)
  if [ -z "$found" ]; then
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    if [ ! -f "$apt_dir/sources.list" ]; then
      # Written only once the index is there, so that a failed update is tried again.
      echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
        > "$apt_dir/sources.list.new"
      apt-get "${apt_opts[@]}" -o Dir::Etc::SourceList="$apt_dir/sources.list.new" update -qq || {
        echo "Could not read Debian's source index (deb.debian.org)" >&2; return 1; }
      mv "$apt_dir/sources.list.new" "$apt_dir/sources.list"
    fi
    (cd "$cache/src" && quietly apt-get "${apt_opts[@]}" source --download-only "$1") || {
      echo "Debian's mirror did not serve the source package $1" >&2; return 1; }
    found=$(ls "$cache"/src/$2 2>/dev/null | head -n1 || true)
    [ -n "$found" ] || { echo "The source package $1 has no file $2" >&2; return 1; }
  fi
  echo "$found"
}
source_of() {  # source_of PACKAGE GLOB: as fetch_source, but the build cannot go on without it
  fetch_source "$@" || { echo "$0: stopped: the build needs the source of $1" >&2; exit 1; }
}

# --- Qt, once --------------------------------------------------------------------------------
if [ "$data_only" = 0 ] && [ ! -f "$qt_prefix/.complete" ]; then
  start=$(date +%s)
  tarball=$(source_of qt6-base "qt6-base_${qt_version}*.orig.tar.xz")
  work=$cache/qt-build
  rm -rf "$qt_prefix"
  # An interrupted build goes on where it stopped.
  if [ ! -f "$work/build/build.ninja" ]; then
    rm -rf "$work"
    mkdir -p "$work"
    tar -xf "$tarball" -C "$work"
  fi
  src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qtbase*' -print -quit)
  # Debian's source leaves out Wintab's headers, which the tablet support of Qt's Windows
  # plugin needs: Wine's, from Debian's libwine-dev, stand in.
  if [ ! -f "$src/src/3rdparty/wintab/wintab_wine.h" ]; then
    (cd "$work" && quietly apt-get download libwine-dev && dpkg -x libwine-dev_*.deb wine-dev)
    mkdir -p "$src/src/3rdparty/wintab"
    cp "$work/wine-dev/usr/include/wine/wine/windows/wintab.h" "$src/src/3rdparty/wintab/wintab_wine.h"
    cp "$work/wine-dev/usr/include/wine/wine/windows/pktdef.h" "$src/src/3rdparty/wintab/"
    cp packaging/windows/deps/wintab.h "$src/src/3rdparty/wintab/"
  fi
  # Our one change to Qt's source, as a patch to read: GDI fonts where Direct2D is left out.
  qt_patch=$root/packaging/windows/deps/qtbase-6.4.2-gdi-fonts-without-direct2d.patch
  if ! patch --dry-run -R -s -f -p1 -d "$src" < "$qt_patch" >/dev/null 2>&1; then
    patch -s -p1 -d "$src" < "$qt_patch"
  fi
  # Widgets only; everything Qt bundles is built from Qt's copy, so that no further DLLs are
  # needed. OpenGL is switched off as configure's -no-opengl does: with FEATURE_opengl alone
  # the Windows platform plugin still expects it.
  nice cmake -S "$src" -B "$work/build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_direct2d=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF \
    -DFEATURE_sql_odbc=OFF -DFEATURE_sql_sqlite=OFF
  nice cmake --build "$work/build" -j"$jobs"
  cmake --install "$work/build" >/dev/null
  rm -rf "$work"
  echo "Qt $qt_version for Windows built in $(( $(date +%s) - start )) s" | tee "$qt_prefix/.complete"
fi
[ "$qt_only" = 1 ] && exit 0

# --- The C libraries and GoogleTest, once per version --------------------------------------------
# ReadStat from --readstat-source, from Debian's source package, or from the pinned copy in the
# tree; without it (only when asked for) the program handles only .sta and CSV files.
if [ "$with_readstat" = ON ] && [ -z "$readstat_source" ]; then
  if tarball=$(fetch_source readstat 'readstat_*.orig.tar.gz'); then
    readstat_source=$cache/readstat-debian
    rm -rf "$readstat_source" && mkdir -p "$readstat_source"
    tar -xzf "$tarball" -C "$readstat_source" --strip-components=1
  else
    readstat_source=$root/third_party/readstat-1.1.8
    echo "ReadStat from the copy in the tree: third_party/readstat-1.1.8" >&2
  fi
fi
# The data-only build needs no chmlib (the help viewer's): it takes the program's libraries as
# they are, or builds them without it unless Qt is cached, where the program's build follows.
deps_hash=$(sha256sum packaging/windows/deps/CMakeLists.txt packaging/windows/deps/*.h packaging/windows/deps/iconv/* | sha256sum | cut -c1-16)
deps_stamp_of() {  # deps_stamp_of CHMLIB_VERSION
  echo "sqlite 3.40.1; readstat $with_readstat 1.1.8 ${readstat_source:-none}; chmlib $1; libzip 1.7.3; pugixml 1.13; googletest 1.12.1; $deps_hash"
}
deps_stamp=$(deps_stamp_of 0.40a)
deps_found=$(cat "$deps_prefix/.complete" 2>/dev/null || true)
with_chmlib=1
if [ "$data_only" = 1 ] && [ "$deps_found" != "$deps_stamp" ] && [ ! -f "$qt_prefix/.complete" ]; then
  deps_stamp=$(deps_stamp_of none)
  with_chmlib=0
fi
if [ "$deps_found" != "$deps_stamp" ]; then
  rm -rf "$deps_prefix" "$cache/deps-work"
  mkdir -p "$cache/deps-work"
  cd "$cache/deps-work"
  # SQLite's amalgamation is made from Debian's source on the host (its build needs tclsh).
  tarball=$(source_of sqlite3 'sqlite3_3.40.1.orig.tar.xz')
  mkdir sqlite && tar -xf "$tarball" -C sqlite --strip-components=1
  (cd sqlite && quietly ./configure && quietly make sqlite3.c)
  chmlib_dir=
  if [ "$with_chmlib" = 1 ]; then
    tarball=$(source_of chmlib 'chmlib_*.orig.tar.gz')
    mkdir chmlib && tar -xzf "$tarball" -C chmlib --strip-components=1
    chmlib_dir=$cache/deps-work/chmlib
  fi
  tarball=$(source_of googletest 'googletest_*.orig.tar.gz')
  mkdir googletest && tar -xzf "$tarball" -C googletest --strip-components=1
  tarball=$(source_of libzip 'libzip_*.orig.tar.*')
  mkdir libzip && tar -xf "$tarball" -C libzip --strip-components=1
  tarball=$(source_of pugixml 'pugixml_*.orig.tar.*')
  mkdir pugixml && tar -xf "$tarball" -C pugixml --strip-components=1
  cd "$root"
  cmake -S packaging/windows/deps -B "$cache/deps-work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps_prefix" \
    -DSQLITE_AMALGAMATION_DIR="$cache/deps-work/sqlite" -DREADSTAT_SOURCE_DIR="$readstat_source" \
    -DCHMLIB_SOURCE_DIR="$chmlib_dir" -DLIBZIP_SOURCE_DIR="$cache/deps-work/libzip" \
    -DPUGIXML_SOURCE_DIR="$cache/deps-work/pugixml" >/dev/null
  cmake --build "$cache/deps-work/build" -j"$jobs"
  cmake --install "$cache/deps-work/build" >/dev/null
  cmake -S "$cache/deps-work/googletest" -B "$cache/deps-work/gtest" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps_prefix" >/dev/null
  cmake --build "$cache/deps-work/gtest" -j"$jobs"
  cmake --install "$cache/deps-work/gtest" >/dev/null
  # ReadStat's licence asks for its notice in every copy of the program that holds it.
  if [ "$with_readstat" = ON ]; then
    mkdir -p "$deps_prefix/share/licenses"
    cp "$readstat_source/LICENSE" "$deps_prefix/share/licenses/ReadStat.txt"
  fi
  rm -rf "$cache/deps-work"
  echo "$deps_stamp" > "$deps_prefix/.complete"
fi
