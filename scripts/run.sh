#!/usr/bin/env bash
# Installs what is missing, builds the program (without tests) and starts it.
# Set MERESSZIM_SERIES_MODE=ON to build the variant that shows series mode.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
source scripts/lib/require.sh
require cmake
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DMERESSZIM_BUILD_TESTS=OFF \
  -DMERESSZIM_BUILD_BENCHMARKS=OFF -DMERESSZIM_SERIES_MODE="${MERESSZIM_SERIES_MODE:-OFF}"
cmake --build build-release -j"$(nproc)"
exec ./build-release/bin/meresszim "$@"
