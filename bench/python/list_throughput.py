"""The command's ncc over a list of scenes against OpenCV over a pool of
threads: images per second for both, alternating runs, and their ratio
(ours / OpenCV's, above 1 when the command is faster).

The scenes are smooth random images of one size written as PNG, each a
shifted copy of the first, with a template cut from it. The peer reads
each scene with cv2.imread and scores it with cv2.matchTemplate on one
OpenCV thread, over a ThreadPoolExecutor of as many threads as the
command is given (--threads).

Several commands (builds before and after a change) are measured in the
same runs, each against the same peer.

Run: python3 list_throughput.py <build>/apps/ocelo [<other build>/apps/ocelo ...] [--images 200]
"""

import argparse
import statistics
import subprocess
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import cv2
import numpy as np


def write_scenes(folder, count, rows, cols, side):
    rng = np.random.default_rng(0)
    base = cv2.GaussianBlur(rng.integers(0, 256, (rows, cols)).astype(np.float32), (0, 0), 3)
    base = cv2.normalize(base, None, 0, 255, cv2.NORM_MINMAX).astype(np.uint8)
    template = folder / "template.png"
    cv2.imwrite(str(template), base[rows // 2:rows // 2 + side, cols // 2:cols // 2 + side])
    names = []
    for k in range(count):
        name = folder / f"scene{k:03d}.png"
        cv2.imwrite(str(name), np.roll(base, (7 * k, 13 * k), (0, 1)))
        names.append(str(name))
    listing = folder / "scenes.txt"
    listing.write_text("\n".join(names) + "\n")
    return listing, template, names


def run_command(command, listing, template, threads):
    start = time.perf_counter()
    subprocess.run([command, "ncc", "--list", str(listing), str(template), "--top", "1",
                    "--threads", str(threads)], check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def run_opencv(names, template, threads):
    cv2.setNumThreads(1)
    patch = cv2.imread(str(template), cv2.IMREAD_GRAYSCALE)

    def best(name):
        scores = cv2.matchTemplate(cv2.imread(name, cv2.IMREAD_GRAYSCALE), patch, cv2.TM_CCOEFF_NORMED)
        return cv2.minMaxLoc(scores)[3]

    start = time.perf_counter()
    with ThreadPoolExecutor(threads) as pool:
        list(pool.map(best, names))
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("commands", nargs="+", help="the ocelo command (or several builds of it)")
    parser.add_argument("--images", type=int, default=200)
    parser.add_argument("--rows", type=int, default=1080)
    parser.add_argument("--cols", type=int, default=1920)
    parser.add_argument("--template", type=int, default=31)
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        listing, template, names = write_scenes(Path(folder), args.images, args.rows, args.cols, args.template)
        ours = {command: [] for command in args.commands}
        peer = []
        for _ in range(args.runs):
            for command in args.commands:
                ours[command].append(args.images / run_command(command, listing, template, args.threads))
            peer.append(args.images / run_opencv(names, template, args.threads))
        b = statistics.median(peer)
        print(f"{args.images} scenes of {args.rows} x {args.cols}, template {args.template}², "
              f"{args.threads} threads, medians of {args.runs} runs")
        for command in args.commands:
            a = statistics.median(ours[command])
            print(f"{command}: ncc --list {a:.1f} images/s; OpenCV pool: {b:.1f} images/s; ratio {a / b:.2f}")


if __name__ == "__main__":
    main()
