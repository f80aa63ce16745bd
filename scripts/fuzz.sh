#!/usr/bin/env bash
# scripts/fuzz.sh [SECONDS [TARGET...]]
# Builds the fuzzers with clang and runs them one after the other, splitting SECONDS (default 40)
# evenly: statfile_fuzz for what the data-file library reads out of a database, csv_fuzz,
# readstat_fuzz and xlsx_fuzz for its CSV, SPSS, Stata and workbook readers, helpviewer_fuzz for the help viewer's
# readers, registry_fuzz for the registry file's parser; TARGETs (statfile, csv, ...) choose some.
# A target's dictionary (fuzz/NAME.dict) and seed corpus (target NAME_fuzz_corpus) are used where
# they exist. Exits non-zero when one finds a crash, a hang or a sanitizer report.
# MERESSZIM_FUZZ_SEED fixes the random seed, so that a run from a clean tree tries the same
# inputs in the same order every time (CI does; what a fixed-seed run reaches can be checked
# beforehand by running it longer).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/require.sh
require cmake clang++
targets=(statfile csv readstat xlsx helpviewer registry)
[ $# -ge 2 ] && targets=("${@:2}")
seconds=$(( ${1:-40} / ${#targets[@]} ))
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DMERESSZIM_BUILD_FUZZERS=ON \
  -DMERESSZIM_SANITIZE=ON -DMERESSZIM_BUILD_TESTS=OFF -DMERESSZIM_BUILD_BENCHMARKS=OFF
available=$(cmake --build build-fuzz --target help)
build_targets=()
for target in "${targets[@]}"; do
  grep -qw -- "${target}_fuzz" <<<"$available" || { echo "No fuzz target ${target}_fuzz" >&2; exit 2; }
  build_targets+=("${target}_fuzz")
  grep -qw -- "${target}_fuzz_corpus" <<<"$available" && build_targets+=("${target}_fuzz_corpus")
done
cmake --build build-fuzz -j"$(nproc)" --target "${build_targets[@]}"
for target in "${targets[@]}"; do
  work=build-fuzz/fuzz/${target}_work
  mkdir -p "$work"
  options=(-max_total_time="$seconds" -timeout=5 -artifact_prefix=build-fuzz/fuzz/)
  [ -n "${MERESSZIM_FUZZ_SEED:-}" ] && options+=(-seed="$MERESSZIM_FUZZ_SEED")
  [ -f "fuzz/${target}.dict" ] && options+=(-dict="fuzz/${target}.dict")
  folders=("$work")
  [ -d "build-fuzz/fuzz/${target}_corpus" ] && folders+=("build-fuzz/fuzz/${target}_corpus")
  "build-fuzz/fuzz/${target}_fuzz" "${options[@]}" "${folders[@]}"
done
