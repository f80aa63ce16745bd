#!/usr/bin/env python3
"""The shipped model simulated with numpy, a block of measurements at a time: the peer that
simulation_bench's ns per measurement is read beside.

Coded scaling of the three factors, y0 = s*P + C11, and the additive error
sigma * (sum of 50 float32 uniforms - 25) / sqrt(5). Factor 3 is scaled but no term uses it.
Prints the best of a few runs as "numpy_peer ns_per_measurement=<value>".
"""
import argparse
import time

import numpy as np

RANGES = [(0.0, 240.0, -4.0, 4.0), (210.0, 490.0, -2.0, 2.0), (0.0, 100.0, -2.0, 2.0)]
C = [12, 4.3, 2.3, -5, 6, 4.3, -5, 4, 4.3, 21, -5, -50]
SIGN = 1.0
SIGMA = 2.0
DRAWS = 50
BLOCK = 100_000  # 50 float32 draws each: 20 MB per block


def coded(x, lo, hi, coded_lo, coded_hi):
    return coded_lo + (coded_hi - coded_lo) * (x - lo) / (hi - lo)


def simulate(factors, rng):
    xa, xb, _ = (coded(f, *r) for f, r in zip(factors, RANGES))
    p = (C[0] * (xa - C[1]) ** 2 + C[2] * (xb - C[3]) ** 2 + C[4] * (xa - C[5]) * (xb - C[6])
         + C[7] * (xa - C[8]) + C[9] * (xb - C[10]))
    y0 = SIGN * p + C[11]
    draws = rng.random((len(xa), DRAWS), dtype=np.float32).sum(axis=1, dtype=np.float32)
    return y0 + SIGMA * (draws - np.float32(25)) / np.sqrt(5.0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--measurements", type=int, default=1_000_000)
    parser.add_argument("--repetitions", type=int, default=3)
    args = parser.parse_args()

    rng = np.random.default_rng()
    factors = [rng.uniform(lo, hi, args.measurements) for lo, hi, _, _ in RANGES]
    best = float("inf")
    for _ in range(args.repetitions):
        start = time.perf_counter()
        for first in range(0, args.measurements, BLOCK):
            simulate([f[first:first + BLOCK] for f in factors], rng)
        best = min(best, time.perf_counter() - start)
    print(f"numpy_peer ns_per_measurement={best / args.measurements * 1e9:.2f}")


if __name__ == "__main__":
    main()
