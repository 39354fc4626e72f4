"""ocelo.convolve(method="auto") against cv2.filter2D and
scipy.signal.convolve(method="auto") on one float32 image, in one run.

The three compute the same convolution: filter2D correlates, so it gets the
kernel turned by 180 degrees and a zero border (BORDER_CONSTANT), and with
odd kernel sides its centred anchor gives the window of mode "same", the
shape of the image. Each round times one call of each peer, in an order
that turns from round to round, so that the machine's drift and whatever a
call leaves behind meet all of them alike; the figures are medians over
rounds. Every call makes a new result, as a caller's does. The values are
checked against SciPy's direct sums in float64 (the worst difference of
each peer, relative to the largest magnitude of the result).

cv2.setNumThreads governs OpenCV's pool, which ocelo's work shares. Run
pinned, e.g. on eight cores and on one:
    PYTHONPATH=<build>/python taskset -c 7-14 python3 convolve_auto.py --threads 8
    PYTHONPATH=<build>/python taskset -c 14 python3 convolve_auto.py --threads 1
"""

import argparse
import statistics
import time

import cv2
import numpy as np
from scipy import signal

import ocelo
from ocelo import _ocelo


def seconds(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def peers(image, kernel, mode):
    """The calls compared, by name; each returns a new float32 array."""
    turned = cv2.flip(kernel, -1)
    return {
        "ocelo": lambda: ocelo.convolve(image, kernel, mode, method="auto"),
        "filter2D": lambda: cv2.filter2D(image, cv2.CV_32F, turned, borderType=cv2.BORDER_CONSTANT),
        "scipy": lambda: signal.convolve(image, kernel, mode=mode, method="auto"),
    }


def worst_difference(got, exact):
    """Largest difference from the float64 reference, over the largest
    magnitude of the reference."""
    return float(np.abs(got.astype(np.float64) - exact).max() / np.abs(exact).max())


def measure(image, side, mode, rounds, rng):
    kernel = rng.standard_normal((side, side)).astype(np.float32)
    calls = peers(image, kernel, mode)
    exact = signal.convolve(image.astype(np.float64), kernel.astype(np.float64), mode=mode, method="direct")
    errors = {}
    for name, call in calls.items():
        result = call()
        if result.shape != exact.shape:
            raise SystemExit(f"{name}: shape {result.shape}, expected {exact.shape}")
        errors[name] = worst_difference(result, exact)
    times = {name: [] for name in calls}
    names = list(calls)
    for round_number in range(rounds):
        shift = round_number % len(names)
        for name in names[shift:] + names[:shift]:
            times[name].append(seconds(calls[name]))
    medians = {name: statistics.median(values) * 1e3 for name, values in times.items()}
    return medians, errors


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", type=int, default=1024)
    parser.add_argument("--kernel", type=int, nargs="+", default=[3, 7, 15])
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--rounds", type=int, default=200)
    parser.add_argument("--mode", default="same", choices=["same"])
    args = parser.parse_args()

    cv2.setNumThreads(args.threads)
    rng = np.random.default_rng(1)
    image = rng.standard_normal((args.size, args.size)).astype(np.float32)
    print(f"image {args.size}², mode {args.mode}, {args.rounds} rounds, OpenCV threads {cv2.getNumThreads()}")
    print(f"{'kernel':>6} {'method':>7} {'ocelo ms':>9} {'filter2D ms':>12} {'ratio':>6} {'scipy ms':>9} "
          f"{'ratio':>6}  worst difference (ocelo, filter2D, scipy)")
    for side in args.kernel:
        chosen = _ocelo._convolve_method(image.shape, (side, side), args.mode)
        medians, errors = measure(image, side, args.mode, args.rounds, rng)
        ours = medians["ocelo"]
        print(f"{f'{side}²':>6} {chosen:>7} {ours:9.3f} {medians['filter2D']:12.3f} "
              f"{ours / medians['filter2D']:6.2f} {medians['scipy']:9.3f} {ours / medians['scipy']:6.3f}  "
              f"{errors['ocelo']:.1e}, {errors['filter2D']:.1e}, {errors['scipy']:.1e}")


if __name__ == "__main__":
    main()
