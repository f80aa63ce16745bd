#!/usr/bin/env bash
# check-model-hidden.sh [--also TABLE]... [--absent NAME]... TABLE FILE|FOLDER...
# Looks through the files the way `strings` does (runs of at least three printable characters)
# for any text of the model table: a text of four or more characters must not appear inside a
# run, a three-character text must not stand as a run of its own. Shorter texts ("2", "-5")
# occur in any file by chance and say nothing about the model. In a compiled help file (.chm),
# whose pages are LZX-compressed, three-character runs turn up by chance too: there only texts of
# four or more characters count (the pages' sources are ours, in helpsrc/). Folders are searched
# whole.
# --also adds the texts of another table: the table as compiled in (build folder's
# model-table-as-built.path), with the per-student spreads and the secret the build drew.
# --absent NAME: no file of that name may be among the files (the teacher's tool).
set -euo pipefail
source "$(dirname "$0")/lib/require.sh"
require strings objcopy
tables=()
absent=()
while [ $# -gt 0 ]; do
  case $1 in
    --also) tables+=("$2"); shift 2 ;;
    --absent) absent+=("$2"); shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] || { echo "Usage: $0 [--also TABLE]... [--absent NAME]... TABLE FILE|FOLDER..." >&2; exit 2; }
tables+=("$1")
shift

for name in ${absent[@]+"${absent[@]}"}; do
  if [ -n "$(find "$@" -name "$name" -print -quit)" ]; then
    echo "$(find "$@" -name "$name" -print -quit): must not be here" >&2
    exit 1
  fi
done

# The texts: each entry's line without its comment, key and surrounding blanks.
mapfile -t texts < <(sed -e 's/#.*//' -e 's/^[[:blank:]]*[0-9][0-9]*[[:blank:]][[:blank:]]*//' \
  -e 's/[[:blank:]\r]*$//' -e '/^[[:blank:]]*$/d' "${tables[@]}" | awk 'length($0) >= 3' | sort -u)
[ ${#texts[@]} -gt 0 ] || { echo "${tables[*]} hold no text of three or more characters" >&2; exit 2; }

runs=$(mktemp)
stripped=$(mktemp)
trap 'rm -f "$runs" "$stripped"' EXIT
found=0
checked=0
while IFS= read -r -d '' file; do
  # A program's debugging information (of a build, not of the package) is addresses and line
  # numbers, where three digits in a row turn up by chance; what is loaded is what counts.
  scanned=$file
  if [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] && objcopy --strip-debug "$file" "$stripped" 2>/dev/null; then
    scanned=$stripped
  fi
  strings -a -n 3 "$scanned" >"$runs"
  checked=$((checked + 1))
  compressed=0
  case $file in *.chm) compressed=1 ;; esac
  for text in "${texts[@]}"; do
    if [ ${#text} -eq 3 ] && [ $compressed = 1 ]; then continue; fi
    if [ ${#text} -eq 3 ]; then match=(-x); else match=(); fi
    if grep -q -F "${match[@]}" -e "$text" "$runs"; then
      echo "$file: \"$text\" is readable" >&2
      found=1
    fi
  done
done < <(find "$@" -type f -print0)
[ $found -eq 0 ] || exit 1
echo "None of ${#texts[@]} model texts readable in $checked files"
