"""ocelo.dask.ncc over a LocalCluster of worker processes against the
whole-image ocelo.ncc: the time of each and the peak memory of each worker
against the whole call's peak.

The image (uint8, --size squared, random) is made tile by tile where it is
used: on the workers, chunk by chunk, and whole in a process of its own for
the whole-image call, so that neither side holds the other's memory. Every
time is the median of --runs runs after a warm-up run; the chunked one
includes gathering the whole score map into this process (and, apart, only
computing it on the workers); with --reduce only the best position comes
back (da.argmax). Peaks are the processes' maximum resident sizes
(getrusage), read after all runs.

Run from the build tree, on the cores kept for measurements:
PYTHONPATH=<build>/python taskset -c 7-14 python3 dask_ncc.py
"""

import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np


def tile(block_id=None, chunk=2048, seed=7):
    rows, cols = block_id
    return np.random.default_rng([seed, rows, cols]).integers(0, 256, (chunk, chunk), dtype=np.uint8)


def whole_image(size, chunk):
    count = size // chunk
    return np.block([[tile((r, c), chunk) for c in range(count)] for r in range(count)])


def template_of(args):
    # Cut from tile (0, 1), so that the score map has its peak there.
    top, left = args.chunk // 4, args.chunk // 2
    return tile((0, 1), args.chunk)[top : top + args.template, left : left + args.template].copy()


def peak_mib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def whole_call(args):
    """The whole-image call, in this process alone: prints its times and peak."""
    import ocelo

    ocelo.set_num_threads(args.whole_threads)
    image = whole_image(args.size, args.chunk)
    template = template_of(args)
    before = peak_mib()
    times = []
    for _ in range(args.runs + 1):
        start = time.perf_counter()
        scores = ocelo.ncc(image, template)
        times.append(time.perf_counter() - start)
        if len(times) <= args.runs:
            del scores
    np.save(args.save, scores)
    print(json.dumps({"times": times[1:], "peak_mib": peak_mib(), "before_mib": before,
                      "threads": ocelo.get_num_threads()}))


def chunked_calls(args):
    import dask.array as da
    from distributed import Client, LocalCluster, wait

    import ocelo.dask

    grid = args.size // args.chunk
    with LocalCluster(n_workers=args.workers, threads_per_worker=args.worker_threads, processes=True,
                      host="127.0.0.1", dashboard_address=None) as cluster, Client(cluster) as client:
        image = da.map_blocks(tile, dtype=np.uint8, chunks=((args.chunk,) * grid,) * 2, chunk=args.chunk)
        image = image.persist()
        wait(image)
        template = template_of(args)
        before = client.run(peak_mib)

        def fresh(run, kind):
            # Keys of their own for every run: the scheduler would otherwise
            # hand back results of an earlier run still being released.
            return ocelo.dask.ncc(image.map_blocks(np.copy, name=f"image-{kind}-{run}"), template)

        gathered, on_workers = [], []
        if args.reduce:
            # Only the best position comes back: no worker holds more than
            # the chunks it is scoring.
            best = []
            for run in range(args.runs + 1):
                lazy = fresh(run, "reduced")
                start = time.perf_counter()
                found = int(da.argmax(lazy).compute())
                best.append(time.perf_counter() - start)
            return {"reduced": best[1:], "found": found, "peaks": client.run(peak_mib), "before": before,
                    "threads": client.run(__import__("ocelo").get_num_threads)}, None
        for run in range(args.runs + 1):
            lazy = fresh(run, "gathered")
            start = time.perf_counter()
            # The chunks come to this process and are joined here;
            # client.compute would join them on one worker first.
            scores = lazy.compute()
            gathered.append(time.perf_counter() - start)
            lazy = fresh(run, "kept")
            start = time.perf_counter()
            kept = lazy.persist()
            wait(kept)
            on_workers.append(time.perf_counter() - start)
            del kept
            if run < args.runs:
                del scores
        peaks = client.run(peak_mib)
        threads = client.run(__import__("ocelo").get_num_threads)
    return {"gathered": gathered[1:], "on_workers": on_workers[1:], "peaks": peaks, "before": before,
            "threads": threads}, scores


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", type=int, default=8192)
    parser.add_argument("--chunk", type=int, default=2048)
    parser.add_argument("--template", type=int, default=31)
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--worker-threads", type=int, default=2)
    parser.add_argument("--whole-threads", type=int, default=8)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--reduce", action="store_true",
                        help="bring back only the best position (da.argmax) instead of the score map")
    parser.add_argument("--whole", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--save", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.whole:
        whole_call(args)
        return

    with tempfile.TemporaryDirectory() as folder:
        saved = os.path.join(folder, "whole.npy")
        command = [sys.executable, __file__, "--whole", "--save", saved] + [
            f"--{name.replace('_', '-')}={value}" for name, value in vars(args).items()
            if name not in ("whole", "save", "reduce")
        ]
        whole = json.loads(subprocess.run(command, check=True, capture_output=True, text=True).stdout)
        chunked, scores = chunked_calls(args)
        whole_scores = np.load(saved)
        if scores is None:
            best = np.unravel_index(chunked["found"], whole_scores.shape)
            difference = float(abs(whole_scores[best] - np.nanmax(whole_scores)))
        else:
            difference = float(np.nanmax(np.abs(scores - whole_scores)))
        del whole_scores

    whole_time = statistics.median(whole["times"])
    print(f"{args.size} x {args.size} uint8, template {args.template} x {args.template}, chunks of "
          f"{args.chunk} x {args.chunk}; {args.workers} workers of {args.worker_threads} threads "
          f"(library threads on them: {sorted(set(chunked['threads'].values()))}) against one call on "
          f"{whole['threads']} threads")
    print(f"whole call:        {whole_time:.3f} s  (runs {', '.join(f'{t:.3f}' for t in whole['times'])})")
    for name, label in (("gathered", "gathered"), ("on_workers", "on the workers only"),
                        ("reduced", "its best position only")):
        if name in chunked:
            median = statistics.median(chunked[name])
            print(f"chunked, {label}: {median:.3f} s  (runs {', '.join(f'{t:.3f}' for t in chunked[name])}), "
                  f"{median / whole_time:.2f} x the whole call")
    print(f"whole call's peak: {whole['peak_mib']:.0f} MiB ({whole['before_mib']:.0f} MiB before the call)")
    for address, peak in sorted(chunked["peaks"].items()):
        print(f"worker {address}: peak {peak:.0f} MiB ({chunked['before'][address]:.0f} MiB before), "
              f"{peak / whole['peak_mib']:.3f} of the whole call's peak")
    print(f"largest difference from the whole call: {difference:.3g}")


if __name__ == "__main__":
    main()
