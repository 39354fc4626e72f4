"""Python threads calling the module at once get what serial calls get."""

from concurrent.futures import ThreadPoolExecutor

import numpy as np

import ocelo
from conftest import random_grey


def test_eight_threads_calling_ncc_at_once_give_the_serial_results():
    images = [random_grey((96, 128), seed) for seed in range(8)]
    templates = [image[20 + seed : 31 + seed, 30:39].copy() for seed, image in enumerate(images)]
    serial = [ocelo.ncc(image, template) for image, template in zip(images, templates)]
    with ThreadPoolExecutor(max_workers=8) as pool:
        for _ in range(5):
            parallel = list(pool.map(ocelo.ncc, images, templates))
            for got, expected in zip(parallel, serial):
                np.testing.assert_array_equal(got, expected)


def test_reports_in_many_threads_stay_with_their_own_calls():
    good = random_grey((40, 40), 1)
    template = good[5:12, 5:12].copy()

    def call(k):
        if k % 2:
            try:
                ocelo.ncc(good[:0], template)
            except ocelo.Error as error:
                return str(error)
            return "no report"
        return ocelo.ncc(good, template)

    with ThreadPoolExecutor(max_workers=8) as pool:
        results = list(pool.map(call, range(64)))
    expected = ocelo.ncc(good, template)
    for k, result in enumerate(results):
        if k % 2:
            assert result == "An input image has no pixels. (Erro zkConv: matriz vazia)"
        else:
            np.testing.assert_array_equal(result, expected)


def test_the_gil_is_free_while_the_library_works():
    # With an endless switch interval a thread that holds the GIL keeps it
    # until it waits or gives it up: the main thread runs during the call
    # only if the call gave the GIL up.
    import sys
    import threading

    image = random_grey((2048, 2048), 9)
    template = image[100:163, 200:263].copy()
    entered = threading.Event()
    done = []

    def work():
        entered.set()
        ocelo.ncc(image, template)
        done.append(True)

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    try:
        worker = threading.Thread(target=work)
        worker.start()
        entered.wait()
        ran_during_the_call = not done
        worker.join()
    finally:
        sys.setswitchinterval(interval)
    assert ran_during_the_call


def test_the_float_and_masked_paths_give_the_same_results_at_1_2_and_8_threads():
    # The module shares OpenCV's library, and so its thread count, with cv2.
    cv2 = __import__("cv2")
    rng = np.random.default_rng(3)
    image = (5e6 + rng.uniform(-1e4, 1e4, (300, 340))).astype(np.float32)
    photo = rng.integers(0, 65536, (300, 340), dtype=np.uint16)
    template = image[40:71, 50:79].copy()
    stack = [photo[100:131, 30:59], photo[200:231, 250:279], 65535 - photo[10:41, 10:39]]
    mask = rng.random(template.shape) > 0.3

    def results():
        return [
            ocelo.ncc(image, template),
            ocelo.ncc(image, template, mask=mask, mode="valid"),
            ocelo.ncc(image.astype(np.uint8), template.astype(np.uint8), mask=mask),
            *ocelo.mult_ncc(photo, stack, absolute=True),
            *ocelo.mult_ncc(photo, stack, mask=mask),
            np.array(ocelo.find_matches(photo, stack, absolute=True, mask=mask, min_score=0.5)),
        ]

    before = cv2.getNumThreads()
    try:
        runs = {}
        for threads in (1, 2, 8):
            cv2.setNumThreads(threads)
            runs[threads] = results()
    finally:
        cv2.setNumThreads(before)
    for threads in (2, 8):
        for got, expected in zip(runs[threads], runs[1]):
            np.testing.assert_array_equal(got, expected)
    assert len(runs[1][-1]) >= 3
