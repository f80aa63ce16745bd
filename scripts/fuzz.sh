#!/usr/bin/env bash
# Builds the fuzzers with clang and runs them one after the other, splitting the given number of
# seconds (default 40) evenly: statfile_fuzz for the data-file reader, helpviewer_fuzz for the
# help viewer's readers. Exits non-zero when one finds a crash, a hang or a sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(statfile helpviewer)
seconds=$(( ${1:-40} / ${#targets[@]} ))
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DMERESSZIM_BUILD_FUZZERS=ON \
  -DMERESSZIM_SANITIZE=ON -DMERESSZIM_BUILD_TESTS=OFF -DMERESSZIM_BUILD_BENCHMARKS=OFF
cmake --build build-fuzz -j"$(nproc)" \
  --target statfile_fuzz statfile_fuzz_corpus helpviewer_fuzz helpviewer_fuzz_corpus
for target in "${targets[@]}"; do
  mkdir -p build-fuzz/fuzz/${target}_work
  build-fuzz/fuzz/${target}_fuzz -max_total_time="$seconds" -timeout=5 -dict=fuzz/${target}.dict \
    -artifact_prefix=build-fuzz/fuzz/ build-fuzz/fuzz/${target}_work build-fuzz/fuzz/${target}_corpus
done
