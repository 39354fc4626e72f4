"""Python call overhead of ocelo.ncc against the C++ call on the same arrays,
and ocelo.ncc against scikit-image's and OpenCV's template matching from
Python, in one run. Each round times one call of each, in turn (the C++ and
Python calls in alternating order), so that the machine's drift meets all of
them alike; the figures are medians over rounds.

Run from the build tree: PYTHONPATH=<build>/python python3 call_overhead.py
"""

import argparse
import statistics
import time

import cv2
import numpy as np
from skimage.feature import match_template

import ocelo
import _ncc_timer


def seconds(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", type=int, default=512)
    parser.add_argument("--template", type=int, nargs="+", default=[15, 31, 63])
    parser.add_argument("--rounds", type=int, default=60)
    args = parser.parse_args()

    rng = np.random.default_rng(1)
    image = rng.integers(0, 256, size=(args.size, args.size), dtype=np.uint8)
    print(f"image {args.size} x {args.size}, {args.rounds} rounds, OpenCV threads {cv2.getNumThreads()}")
    print(f"{'template':>9} {'C++ ms':>8} {'Python ms':>10} {'Py/C++':>7} {'skimage ms':>11} "
          f"{'skimage/ocelo':>14} {'cv2 ms':>7} {'cv2/ocelo':>10}")
    for side in args.template:
        top, left = (args.size - side) // 3, (args.size - side) // 2
        template = image[top : top + side, left : left + side].copy()
        floats = image.astype(np.float32), template.astype(np.float32)
        # One warm-up of each: transform plans, page faults, imports.
        ocelo.ncc(image, template)
        _ncc_timer.ncc_seconds(image, template, repeats=1)
        match_template(image, template, pad_input=True)
        cv2.matchTemplate(image, template, cv2.TM_CCOEFF_NORMED)
        cpp, python, skimage, opencv = [], [], [], []
        for round_number in range(args.rounds):
            # The pair in alternating order, so that whatever the call before
            # leaves behind meets both alike.
            if round_number % 2:
                python.append(seconds(lambda: ocelo.ncc(image, template)))
                cpp.append(_ncc_timer.ncc_seconds(image, template, repeats=1)[0])
            else:
                cpp.append(_ncc_timer.ncc_seconds(image, template, repeats=1)[0])
                python.append(seconds(lambda: ocelo.ncc(image, template)))
            skimage.append(seconds(lambda: match_template(*floats, pad_input=True)))
            opencv.append(seconds(lambda: cv2.matchTemplate(image, template, cv2.TM_CCOEFF_NORMED)))
            # OpenCV's pool threads spin for a while after parallel work.
            time.sleep(0.02)
        overhead = statistics.median(p / c for p, c in zip(python, cpp))
        vs_skimage = statistics.median(s / p for s, p in zip(skimage, python))
        vs_opencv = statistics.median(o / p for o, p in zip(opencv, python))
        ms = lambda values: 1000 * statistics.median(values)  # noqa: E731
        print(f"{side:>4} x {side:<3} {ms(cpp):8.3f} {ms(python):10.3f} {overhead:7.3f} {ms(skimage):11.3f} "
              f"{vs_skimage:14.2f} {ms(opencv):7.3f} {vs_opencv:10.2f}")


if __name__ == "__main__":
    main()
