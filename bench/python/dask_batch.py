"""The Dask batch (ocelo.batch.ncc_files) over many images with 1, 2 and 4
worker processes of a LocalCluster on the loopback interface: images per
second, after a warm-up run that starts the workers' imports.

Run from the build tree: PYTHONPATH=<build>/python python3 dask_batch.py
"""

import argparse
import statistics
import tempfile
import time
from pathlib import Path

import numpy as np
from distributed import Client, LocalCluster

import ocelo
from ocelo import batch


def write_scenes(folder, count, size):
    rng = np.random.default_rng(2)
    names = []
    for k in range(count):
        name = folder / f"scene{k:03d}.pgm"
        ocelo.write(name, rng.integers(0, 256, size=(size, size), dtype=np.uint8))
        names.append(str(name))
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--images", type=int, default=200)
    parser.add_argument("--size", type=int, default=512)
    parser.add_argument("--template", type=int, default=31)
    parser.add_argument("--workers", type=int, nargs="+", default=[1, 2, 4])
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        names = write_scenes(Path(folder), args.images, args.size)
        template = ocelo.read(names[0])[50 : 50 + args.template, 80 : 80 + args.template].copy()
        start = time.perf_counter()
        serial = [batch.best_match(name, template) for name in names]
        serial_rate = len(names) / (time.perf_counter() - start)
        print(f"{args.images} images of {args.size} x {args.size}, template {args.template} x {args.template}")
        print(f"serial loop in this process: {serial_rate:.1f} images/s")
        print(f"{'workers':>7} {'images/s':>9} {'vs 1 worker':>12}")
        first = None
        for workers in args.workers:
            with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                              dashboard_address=None) as cluster, Client(cluster) as client:
                batch.ncc_files(client, names[: 2 * workers], template)  # warm-up
                rates = []
                for _ in range(args.runs):
                    start = time.perf_counter()
                    results = batch.ncc_files(client, names, template)
                    rates.append(len(names) / (time.perf_counter() - start))
                    assert results == serial
                rate = statistics.median(rates)
                first = first or rate
                print(f"{workers:>7} {rate:9.1f} {rate / first:12.2f}")


if __name__ == "__main__":
    main()
