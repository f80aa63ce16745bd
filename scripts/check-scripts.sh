#!/usr/bin/env bash
# scripts/check-scripts.sh
# The checks of the build and packaging scripts that need neither Qt for Windows nor wine, so
# that CI runs them on every machine (.ci/run calls this first):
#   1. every shell script of the tree parses (bash -n);
#   2. the tool check: every command a script names in `require` has its Debian package in
#      scripts/lib/require.sh, that package is one scripts/install-deps.sh installs (with or
#      without --windows), and where the package is installed it does put the command on the
#      PATH (wine64 alone, for one, does not);
#   3. the Windows installer's script compiles with makensis, from a stand-in program folder;
#   4. the project can be built as a subdirectory of another CMake project (a test harness, a
#      packager's tree): no CMake file names the top-level folders (CMAKE_SOURCE_DIR,
#      CMAKE_BINARY_DIR), and it configures under a stand-in top-level project.
# Prints what it checked; exits non-zero, naming the fault, when a check fails.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
source scripts/lib/require.sh
failed=0
fail() { echo "check-scripts: $*" >&2; failed=1; }

# --- 1. Every script parses ---------------------------------------------------------------------
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t scripts < <(git ls-files '*.sh' .ci/run)
else
  mapfile -t scripts < <(find . -path ./third_party -prune -o -path './build*' -prune -o \
    \( -name '*.sh' -o -path ./.ci/run \) -type f -print | sed 's|^\./||' | sort)
fi
for script in "${scripts[@]}"; do
  bash -n "$script" || fail "$script does not parse"
done
echo "bash -n: ${#scripts[@]} scripts parse"

# --- 2. The tool check ----------------------------------------------------------------------------
# The commands named after `require` (lines joined where they end in a backslash).
mapfile -t commands < <(for script in "${scripts[@]}"; do
    sed -e ':a' -e '/\\$/N; s/\\\n//; ta' "$script"
  done | grep -oE '(^|[;&|{] *)require( +[A-Za-z0-9_.+-]+)+' | sed -E 's/^.*require +//' | tr ' ' '\n' |
  sed '/^$/d' | sort -u)
[ ${#commands[@]} -gt 0 ] || fail "found no command named after require in the scripts"
mapfile -t main_list < <(./scripts/install-deps.sh --list)
mapfile -t windows_list < <(./scripts/install-deps.sh --list --windows)
installed() { [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]; }
# The packages PACKAGE depends on directly, one a line (a command may come from one of them, as
# imagemagick's come from imagemagick-6.q16).
depends_of() {
  dpkg-query -W -f='${Depends},${Pre-Depends}' "$1" 2>/dev/null | tr ',|' '\n\n' |
    sed -E 's/\(.*\)//; s/:any//; s/[[:space:]]//g' | sed '/^$/d'
}
checked=0
not_here=()
for command in "${commands[@]}"; do
  if ! package=$(meresszim_package_of "$command"); then
    fail "scripts/lib/require.sh names no package for the command $command"; continue
  fi
  if ! grep -qx -- "$package" <<<"$(printf '%s\n' "${main_list[@]}" "${windows_list[@]}")"; then
    fail "$command: its package $package is not in scripts/install-deps.sh's lists"; continue
  fi
  if ! installed "$package"; then
    not_here+=("$command ($package)"); continue
  fi
  if ! path=$(command -v "$command"); then
    fail "$command: the package $package is installed but puts no $command on the PATH"; continue
  fi
  # The packages owning each link on the way to the file (alternatives and merged /usr make
  # chains): one of them must be the package named or one it depends on. A file of no package
  # (/usr/local) is taken as it is.
  owners=()
  link=$path
  for _ in 1 2 3 4 5 6; do
    owner=$(dpkg-query -S "$link" 2>/dev/null | head -n1 | cut -d: -f1 || true)
    [ -n "$owner" ] && owners+=("$owner")
    [ -L "$link" ] || break
    target=$(readlink "$link")
    case $target in /*) link=$target ;; *) link=$(dirname "$link")/$target ;; esac
  done
  if [ ${#owners[@]} -gt 0 ] &&
     ! grep -qxF -f <(printf '%s\n' "$package" $(depends_of "$package")) <<<"$(printf '%s\n' "${owners[@]}")"; then
    fail "$command: $path comes from ${owners[*]}, not from $package as scripts/lib/require.sh says"; continue
  fi
  checked=$((checked + 1))
done
echo "tool check: ${#commands[@]} commands named by the scripts, $checked found where their package puts them"
if [ ${#not_here[@]} -gt 0 ]; then
  echo "  not installed here (scripts/install-deps.sh --windows installs them), so only their" \
       "packages' names were checked:"
  printf '    %s\n' "${not_here[@]}"
fi

# --- 3. The installer's script ----------------------------------------------------------------------
if ! command -v makensis >/dev/null; then
  # install-deps.sh installs nsis; a machine set up otherwise gets the reason.
  echo "installer script: NOT checked: makensis is missing (package nsis)"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  program=$work/Meresszim
  mkdir -p "$program/Mintatervek" "$program/plugins/platforms"
  for file in meresszim.exe meresszim-series.exe statool.exe Mintatervek/terv.sta plugins/platforms/qwindows.dll; do
    echo stand-in > "$program/$file"
  done
  (cd "$program" &&
    find . -type f | sed 's|^\./||; s|/|\\|g; s|.*|  Delete "$INSTDIR\\&"|' &&
    find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|  RMDir "$INSTDIR\\&"|') > "$work/uninstall.nsh"
  if makensis -WX -V2 -DVERSION=0.0.0 -DPROGRAM_DIR="$program" \
       -DICON=/usr/share/nsis/Contrib/Graphics/Icons/modern-install.ico \
       -DUNINSTALL_LIST="$work/uninstall.nsh" -DOUTPUT="$work/meresszim-setup-0.0.0.exe" \
       packaging/windows/installer.nsi > "$work/makensis.log" 2>&1; then
    echo "installer script: packaging/windows/installer.nsi compiles without warnings"
  else
    cat "$work/makensis.log" >&2
    fail "packaging/windows/installer.nsi does not compile (makensis -WX)"
  fi
fi

# --- 4. A subdirectory of another build ---------------------------------------------------------------
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t cmake_files < <(git ls-files 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake' | grep -v '^third_party/')
else
  mapfile -t cmake_files < <(find . -path ./third_party -prune -o -path './build*' -prune -o \
    \( -name CMakeLists.txt -o -name '*.cmake' \) -type f -print | sed 's|^\./||')
fi
if named=$(grep -nE 'CMAKE_(SOURCE|BINARY)_DIR' "${cmake_files[@]}"); then
  fail "the top-level folders are named where the project's own are meant (use PROJECT_SOURCE_DIR or CMAKE_CURRENT_LIST_DIR):"$'\n'"$named"
fi
require cmake
harness=$(mktemp -d)
printf '%s\n' 'cmake_minimum_required(VERSION 3.20)' 'project(harness LANGUAGES C CXX)' \
  "add_subdirectory(\"$PWD\" meresszim)" > "$harness/CMakeLists.txt"
if cmake -S "$harness" -B "$harness/build" -DMERESSZIM_BUILD_BENCHMARKS=OFF > "$harness/configure.log" 2>&1; then
  echo "subdirectory: the project configures as a subdirectory of another (${#cmake_files[@]} CMake files checked)"
else
  tail -n 30 "$harness/configure.log" >&2
  fail "the project does not configure as a subdirectory of another CMake project"
fi
rm -rf "$harness"

[ $failed = 0 ] || { echo "check-scripts: FAILED" >&2; exit 1; }
echo "check-scripts: passed"
