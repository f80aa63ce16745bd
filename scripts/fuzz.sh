#!/usr/bin/env bash
# Builds the data-file reader's fuzzer with clang and runs it for the given number of seconds
# (default 30). Exits non-zero when it finds a crash.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DMERESSZIM_BUILD_FUZZERS=ON \
  -DMERESSZIM_SANITIZE=ON -DMERESSZIM_BUILD_TESTS=OFF -DMERESSZIM_BUILD_BENCHMARKS=OFF
cmake --build build-fuzz --target statfile_fuzz statfile_fuzz_corpus -j"$(nproc)"
mkdir -p build-fuzz/fuzz/statfile_work
build-fuzz/fuzz/statfile_fuzz -max_total_time="$seconds" -dict=fuzz/statfile.dict \
  -artifact_prefix=build-fuzz/fuzz/ build-fuzz/fuzz/statfile_work build-fuzz/fuzz/statfile_corpus
