#!/usr/bin/env bash
# Builds the benchmarks, runs them and the numpy peer, and prints our ns per measurement beside
# the peer's with each benchmark's ratio against its goal; the CSV series run is timed beside its
# pandas peer inside csv_series_bench, the workbook series run beside the same run in CSV. Arguments go to every benchmark,
# e.g. scripts/bench.sh --benchmark_repetitions=3
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
source scripts/lib/require.sh
require cmake python3
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERESSZIM_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build --target statfile_bench simulation_bench series_bench csv_series_bench xlsx_series_bench -j"$(nproc)"

# The Debian interpreter is the one python3-numpy and python3-pandas are installed for.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
export MERESSZIM_PYTHON="$python"

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
for name in statfile simulation series csv_series xlsx_series; do
  "build/bench/${name}_bench" --benchmark_out="$results/$name.json" --benchmark_out_format=json "$@"
done
"$python" bench/numpy_peer.py | tee "$results/peer.txt"

"$python" - "$results" <<'EOF'
import json, sys

folder = sys.argv[1]

def figures(name, benchmark):
    """The median over repetitions when there are some, the single run otherwise."""
    runs = [b for b in json.load(open(f"{folder}/{name}.json"))["benchmarks"]
            if b["run_name"] == benchmark or b["run_name"].startswith(benchmark + "/")]
    medians = [b for b in runs if b.get("aggregate_name") == "median"]
    return (medians or runs)[0]

peer = float(open(f"{folder}/peer.txt").read().split("=")[1])
simulation = figures("simulation", "BM_SimulateResponse")
series = figures("series", "BM_SeriesRun")
statfile = figures("statfile", "BM_DurableMeasurement")

print()
print(f"{'':34}{'ns/measurement':>16}{'ratio':>8}  goal")
print(f"{'SimulateResponse':34}{simulation['ns_per_measurement']:16.1f}{simulation['ratio']:8.2f}"
      f"  <= 1.2 x 50 clock reads + 50 draws ({simulation['floor_ns']:.1f} ns)")
print(f"{'numpy peer (same model)':34}{peer:16.1f}{simulation['ns_per_measurement'] / peer:8.2f}"
      f"  ours / peer")
print(f"{'series run, per case':34}{series['ns_per_case']:16.1f}{series['ratio']:8.2f}"
      f"  <= 1.5 x bare SimulateResponse loop ({series['loop_ns']:.1f} ns)")
print(f"{'durable measurement (median ms)':34}{statfile['median_ms']:16.2f}{statfile['ratio']:8.2f}"
      f"  against one write + fdatasync ({statfile['floor_ms']:.2f} ms)")
print()
print(f"{'1,000,000-case CSV series run':34}{'ours ms':>10}{'pandas ms':>11}{'ratio':>8}  goal")
for dialect, label in (("0", "\",\" and \".\""), ("1", "\";\" and \",\"")):
    run = figures("csv_series", f"BM_CsvSeriesRun/dialect:{dialect}/iterations:3/manual_time")
    print(f"{'  ' + label:34}{run['ours_ms']:10.0f}{run['peer_ms']:11.0f}{run['ratio']:8.2f}"
          f"  < 1: ours / pandas (read_csv, numpy model, to_csv)")
for name, floor in (("BM_CsvRead", "the bytes read alone"), ("BM_CsvWrite", "the bytes written durably alone")):
    for dialect in ("0", "1"):
        run = figures("csv_series", f"{name}/dialect:{dialect}/iterations:5/manual_time")
        print(f"{'  ' + name[6:].lower() + ' alone, ' + run['label']:34}{run['real_time']:10.0f}{'':11}"
              f"{run['ratio']:8.2f}  against {floor} ({run['floor_ms']:.0f} ms)")
print()
run = figures("xlsx_series", "BM_XlsxSeriesRun/iterations:5/manual_time")
print(f"{'100,000-case .xlsx series run':34}{run['xlsx_ms']:10.0f}{run['csv_ms']:11.0f}{run['ratio']:8.2f}"
      f"  <= 3: the same run in CSV (ms)")
memory = figures("xlsx_series", "BM_XlsxSeriesMemory/iterations:3")
print(f"{'  its peak memory (MB)':34}{memory['run_peak_mb']:10.1f}{memory['unpacked_mb']:11.1f}"
      f"{memory['ratio']:8.2f}  <= 3: the workbook unpacked (MB)")
EOF
