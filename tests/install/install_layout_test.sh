#!/usr/bin/env bash
# install_layout_test.sh BUILD_DIR EXPECTED_LAYOUT MODEL_TABLE CHECK_MODEL_HIDDEN
# (CHECK_MODEL_HIDDEN empty: a build that does not ship, whose model text is not checked)
# Installs the build into a staging folder with the prefix /usr and checks it: exactly the
# expected files, links that resolve inside the tree, a desktop entry and metainfo that their
# validators accept, no readable text of the model, and installed tools that work from there.
set -euo pipefail
build=$1 expected=$2 model=$3 check_hidden=$4
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
root=$stage/usr

# The layout.
actual=$(cd "$root" && find . -mindepth 1 \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort | while read -r path; do
  if [ -L "$path" ]; then echo "l $path -> $(readlink "$path")"
  elif [ -x "$path" ]; then echo "x $path"
  else echo "f $path"; fi
done)
if ! diff -u <(grep -v '^#' "$expected" | LC_ALL=C sort -k2) <(echo "$actual" | LC_ALL=C sort -k2); then
  fail "the installed files differ from $expected (- expected, + installed)"
fi
for link in $(cd "$root" && find . -type l -printf '%P\n'); do
  [ -e "$root/$link" ] || fail "$link points nowhere"
done

# The program finds its samples relative to its own folder.
[ -d "$root/libexec/meresszim/../../share/meresszim/Adatok" ] || fail "no samples relative to the program"

# Desktop integration, where the validators are installed.
if command -v desktop-file-validate >/dev/null; then
  # Its hints too (two main categories put the program twice into some menus).
  report=$(desktop-file-validate "$root"/share/applications/*.desktop) || fail "desktop-file-validate: $report"
  [ -z "$report" ] || fail "desktop-file-validate: $report"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root"/share/metainfo/*.metainfo.xml || fail "appstreamcli validate"
fi
for page in "$root"/share/man/man1/*.1.gz; do
  gzip -t "$page" || fail "$page is not gzip"
  zcat "$page" | grep -q '^\.TH ' || fail "$page has no .TH line"
done

# No text of the model in anything installed.
[ -z "$check_hidden" ] || "$check_hidden" "$model" "$root"

# The installed tools work from the staging folder: a sample design to CSV and back, and a series run.
work=$stage/work
mkdir "$work"
cp "$root/share/meresszim/Adatok/teljes_faktoros.sta" "$work/terv.sta"
"$root/bin/statool" dump "$work/terv.sta" >"$work/terv.csv"
"$root/bin/statool" import "$work/terv.csv" "$work/masolat.sta"
"$root/bin/meresszim-series" "$work/terv.sta" >/dev/null 2>&1 || fail "meresszim-series on a sample design"
"$root/bin/statool" dump "$work/terv.sta" | head -1 | grep -q 'EREDMENY' || fail "the series run wrote no EREDMENY"
# The installed program makes the user's own "Adatok", with the sample designs, at its first
# start (it runs until it is stopped).
home=$stage/home
mkdir -p "$home" "$home/run"
chmod 700 "$home/run"  # a runtime folder of its own: a program running elsewhere does not count
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/run QT_QPA_PLATFORM=offscreen "$root/bin/meresszim" >/dev/null 2>&1 &
program=$!
for _ in $(seq 200); do
  [ -f "$home/Documents/Adatok/teljes_faktoros.sta" ] && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$program" 2>/dev/null || fail "the installed program ended by itself"
kill "$program"
wait "$program" 2>/dev/null || true
[ -f "$home/Documents/Adatok/teljes_faktoros.sta" ] || fail "no Adatok with the samples after the first start"
echo "Installed layout as expected"
