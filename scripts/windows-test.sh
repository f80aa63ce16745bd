#!/usr/bin/env bash
# scripts/windows-test.sh [--installer-only | --data-only] [CTEST ARGUMENTS...]
# Runs the Windows build's tests under wine (after scripts/windows.sh has built them), then the
# installer's test: a silent install into a fresh wine prefix, the program started from the
# installed folder, a sample design run with meresszim-series.exe and read back with
# statool.exe, and a silent uninstall. Tests that cannot run under wine are listed with their
# reasons in tests/windows-skips.txt. --data-only runs only the tests of the data-file library's
# build (scripts/windows.sh --data-only), without Qt and without the installer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/lib/require.sh
source scripts/lib/windows-env.sh
out=$root/build-windows
installer_only=0
data_only=0
case ${1:-} in
  --installer-only) installer_only=1; shift ;;
  --data-only) data_only=1; shift ;;
esac
tests=$out/win
built_by=scripts/windows.sh
if [ "$data_only" = 1 ]; then
  tests=$out/data
  built_by="scripts/windows.sh --data-only"
  require wine wineboot wineserver ctest
else
  require wine wineboot winepath wineserver Xvfb xdotool import bc
  [ "$installer_only" = 1 ] || require xvfb-run ctest
fi
[ -d "$tests/test-bin" ] || [ "$installer_only" = 1 ] || {
  echo "No Windows tests built in $tests: run $built_by first" >&2; exit 2; }

# No Mono or Gecko to install, and no menu entries made on the host for what is installed.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" WINEARCH=win64
# Qt's variables reach a program under wine only in their WINE-prefixed form.
export WINEQT_QPA_PLATFORM=offscreen WINEQT_FORCE_STDERR_LOGGING=1

fresh_prefix() {  # fresh_prefix DIR: an empty wine prefix, made once and copied
  local template=$cache/wineprefix-template
  if [ ! -f "$template/system.reg" ]; then
    rm -rf "$template"
    echo "Making a wine prefix in $template"
    WINEPREFIX=$template quietly wineboot --init
    WINEPREFIX=$template wineserver -w
  fi
  rm -rf "$1"
  cp -a "$template" "$1"
  own_folders "$1"
}
own_folders() {  # own_folders DIR: the prefix's Desktop, Documents and the like its own folders
  # wine links them to the home folder: in a test's prefix what the program and the installer
  # put there stays in the prefix (and the test finds it there).
  local link
  for link in "$1"/drive_c/users/*/*; do
    if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
  done
}

if [ "$installer_only" = 0 ]; then
  export WINEPREFIX=$cache/wineprefix-tests
  [ -f "$WINEPREFIX/system.reg" ] || fresh_prefix "$WINEPREFIX"
  own_folders "$WINEPREFIX"
  excluded=()
  echo "Left out under wine:"
  while IFS= read -r line; do
    case $line in
      "build "*) echo "  ${line#build }" ;;
      "case "*) pattern=${line#case }; excluded+=("${pattern%%:*}"); echo "  ${pattern}" ;;
    esac
  done < tests/windows-skips.txt
  exclude=$(IFS='|'; echo "${excluded[*]:-^$}")
  # One wine server for the whole run, its services started before the first test (wineboot):
  # a test started while they start or while the last server shuts down can fail or hang. An X
  # display for the tests that measure text on Qt's Windows platform (tests/CMakeLists.txt).
  # Wine hides a file whose name starts with a dot, which Windows does not: shown, such a file is
  # hidden only by its attribute, as the library's lock files and temporaries must be.
  wineserver -p
  run_ctest=(bash -c 'wineboot && wine reg add "HKCU\Software\Wine" /v ShowDotFiles /d Y /f >/dev/null && exec ctest "$@"' ctest --test-dir "$tests" -j"$(nproc)" --timeout 300
             --output-on-failure -E "$exclude" "$@")
  status=0
  if [ "$data_only" = 1 ]; then  # the data-file library's tests draw nothing
    "${run_ctest[@]}" || status=$?
  else
    xvfb-run -a "${run_ctest[@]}" || status=$?
  fi
  wineserver -k 2>/dev/null || true
  [ "$status" = 0 ] || exit "$status"
  [ "$data_only" = 0 ] || exit 0
fi

# --- The installer --------------------------------------------------------------------------
setup=$(ls "$out"/meresszim-setup-*.exe 2>/dev/null | head -n1 || true)
[ -n "$setup" ] || { echo "No installer in $out: run scripts/windows.sh first" >&2; exit 2; }
export WINEPREFIX=$cache/wineprefix-installer
fresh_prefix "$WINEPREFIX"
work=$(mktemp -d)
trap 'rm -rf "$work"; wineserver -k 2>/dev/null || true' EXIT
step() { echo "installer test: $*"; }

step "silent install for the current user, with a desktop shortcut"
wine "$setup" /S /CurrentUser /DesktopShortcut
wineserver -w
installed=$(find "$WINEPREFIX/drive_c" -name meresszim.exe -path '*Meresszim*' -print -quit)
[ -n "$installed" ] || { echo "FAILED: no meresszim.exe installed" >&2; exit 1; }
folder=$(dirname "$installed")
menu=$(find "$WINEPREFIX/drive_c" -path '*Start Menu*' -name 'Mérések szimulációja.lnk' -print -quit)
[ -n "$menu" ] || { echo "FAILED: no Start-menu entry" >&2; exit 1; }
desktop=$(find "$WINEPREFIX/drive_c" -path '*Desktop*' -name 'Mérések szimulációja.lnk' -print -quit)
[ -n "$desktop" ] || { echo "FAILED: no desktop shortcut after /DesktopShortcut" >&2; exit 1; }
# The current user's registry is user.reg; "Programs and Features" shows the size from here.
grep -q '^"EstimatedSize"=dword:' "$WINEPREFIX/user.reg" || {
  echo "FAILED: no EstimatedSize in the Uninstall key" >&2; exit 1; }
step "installed in ${folder#$WINEPREFIX/}, Start-menu entry ${menu#$WINEPREFIX/}, desktop shortcut"

step "the program starts from the installed folder and shows its main window"
# A real X server: the window is wine's own, as a student sees it.
Xvfb :77 -screen 0 1280x1024x24 >"$work/xvfb.log" 2>&1 &
xvfb=$!
export DISPLAY=:77
started=$(date +%s.%N)
(unset WINEQT_QPA_PLATFORM; wine "$installed" > "$work/program.log" 2>&1) &
program=$!
window=
for _ in $(seq 1 240); do
  window=$(xdotool search --name 'Mérések szimulációja' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  sleep 0.25
done
elapsed=$(echo "$(date +%s.%N) - $started" | bc)
[ -n "$window" ] && sleep 2 && import -window root "$out/installed-program.png" 2>/dev/null || true
kill "$program" 2>/dev/null || true
wineserver -k 2>/dev/null || true
kill "$xvfb" 2>/dev/null || true
[ -n "$window" ] || { cat "$work/xvfb.log" "$work/program.log" >&2; echo "FAILED: no main window" >&2; exit 1; }
step "main window after ${elapsed} s (screenshot: build-windows/installed-program.png)"

step "a sample design run with meresszim-series.exe, read back with statool.exe"
design=$(ls "$folder/Mintatervek/"*.sta 2>/dev/null | head -n1 || true)
[ -n "$design" ] || { echo "FAILED: no sample design in $folder/Mintatervek" >&2; exit 1; }
cp "$design" "$work/terv.sta"
wine "$folder/meresszim-series.exe" "$(winepath -w "$work/terv.sta")" > "$work/series.log" 2>&1 || {
  cat "$work/series.log" >&2; echo "FAILED: the series run" >&2; exit 1; }
wine "$folder/statool.exe" dump "$(winepath -w "$work/terv.sta")" > "$work/dump.csv" 2>&1 || {
  cat "$work/dump.csv" >&2; echo "FAILED: statool could not read the run's design back" >&2; exit 1; }
head -n1 "$work/dump.csv" | grep -q EREDMENY || { cat "$work/dump.csv" >&2; echo "FAILED: no EREDMENY" >&2; exit 1; }
rows=$(($(wc -l < "$work/dump.csv") - 1))
step "$rows runs measured"

step "silent uninstall leaves the user's data"
mkdir -p "$WINEPREFIX/drive_c/users/$(id -un)/Documents/Adatok"
echo keep > "$WINEPREFIX/drive_c/users/$(id -un)/Documents/Adatok/sajat.csv"
wine "$folder/Eltávolítás.exe" /S /CurrentUser
wineserver -w
sleep 2  # the uninstaller copies itself and goes on after its first process ends
wineserver -w
[ ! -e "$folder/meresszim.exe" ] || { echo "FAILED: the program is still installed" >&2; exit 1; }
[ ! -e "$menu" ] || { echo "FAILED: the Start-menu entry is still there" >&2; exit 1; }
[ ! -e "$desktop" ] || { echo "FAILED: the desktop shortcut is still there" >&2; exit 1; }
! grep -q '\\meresszim\]' "$WINEPREFIX/user.reg" || { echo "FAILED: the Uninstall key is still there" >&2; exit 1; }
[ -f "$WINEPREFIX/drive_c/users/$(id -un)/Documents/Adatok/sajat.csv" ] || {
  echo "FAILED: the uninstaller removed the user's data" >&2; exit 1; }
step "passed"
