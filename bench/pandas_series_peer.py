#!/usr/bin/env python3
"""A series run of a CSV design done with pandas: the peer that csv_series_bench times beside
meresszim-series.

Reads the design with read_csv in its dialect, checks that the three factors are numbers and
present in every case, simulates every case with the shipped model as numpy_peer has it, and
writes the design back with "EREDMENY" appended, in the same dialect, with to_csv. Only the
job is timed, not the interpreter's start or the imports; prints "pandas_series_peer ms=<value>".
"""
import argparse
import time

import numpy as np
import pandas as pd

from numpy_peer import BLOCK, simulate

DIALECTS = {"comma": {"sep": ",", "decimal": "."}, "hungarian": {"sep": ";", "decimal": ","}}


def run(path, dialect, rng):
    frame = pd.read_csv(path, **dialect)
    factors = [frame[name].to_numpy(dtype=np.float64) for name in frame.columns[:3]]
    if len(frame.columns) != 3 or not all(np.isfinite(f).all() for f in factors):
        raise SystemExit(f"{path}: not a design of three factors given in every case")
    result = np.empty(len(frame))
    for first in range(0, len(frame), BLOCK):
        result[first:first + BLOCK] = simulate([f[first:first + BLOCK] for f in factors], rng)
    frame["EREDMENY"] = result
    frame.to_csv(path, index=False, **dialect)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dialect", choices=sorted(DIALECTS))
    parser.add_argument("path")
    args = parser.parse_args()

    rng = np.random.default_rng()
    start = time.perf_counter()
    run(args.path, DIALECTS[args.dialect], rng)
    print(f"pandas_series_peer ms={(time.perf_counter() - start) * 1e3:.1f}")


if __name__ == "__main__":
    main()
