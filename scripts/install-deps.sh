#!/usr/bin/env bash
# scripts/install-deps.sh [--windows] [--list]
# Installs the Debian packages the project needs to build, test and run, and the hu_HU.UTF-8
# locale its LibreOffice tests open files under. Installs nothing that is already present; uses
# sudo when not root.
# With --windows: what scripts/windows.sh and scripts/windows-test.sh need to cross-build and
# test the Windows program. With --list: prints the packages, one a line, and installs nothing.
set -euo pipefail

windows=0
list=0
for arg in "$@"; do
  case $arg in
    --windows) windows=1 ;;
    --list) list=1 ;;
    -h|--help) sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "Unknown argument: $arg (see $0 --help)" >&2; exit 2 ;;
  esac
done

packages=(
  cmake gcc g++ binutils make pkg-config
  qt6-base-dev qt6-translations-l10n fonts-liberation
  libgtest-dev libgmock-dev libbenchmark-dev
  libchm-dev fp-utils-3.2.2
  clang libclang-rt-14-dev
  xvfb xauth python3 python3-numpy
  librsvg2-bin desktop-file-utils appstream lintian dpkg-dev fakeroot
  libreadstat-dev python3-pandas pspp
  libzip-dev zlib1g-dev libpugixml-dev libeigen3-dev libboost-math-dev python3-openpyxl r-cran-readxl
  strace time
  r-base-core r-cran-haven r-cran-foreign gretl gnumeric locales
  libreoffice-calc-nogui nsis
)
# "wine" brings the commands wine, wineboot, winepath and wineserver (wine64 alone brings none).
if [ $windows = 1 ]; then
  packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    libz-mingw-w64-dev wine wine64 nsis ninja-build tcl zip unzip xz-utils patch
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n fp-utils-3.2.2 librsvg2-bin imagemagick
    xvfb xauth xdotool bc
  )
fi
if [ $list = 1 ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || {
    echo "$0: not root and no sudo: install as root: apt-get install ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests open our CSV files in LibreOffice as a Hungarian student's would be opened.
if [ $windows = 0 ] && ! locale -a 2>/dev/null | grep -qix 'hu_HU.utf8'; then
  echo "Making the hu_HU.UTF-8 locale" >&2
  "${sudo[@]}" localedef -i hu_HU -f UTF-8 hu_HU.UTF-8
fi
