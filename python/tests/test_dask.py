"""ocelo.dask against the whole-image calls on many chunkings, the library's
thread count (set, read, and set for Dask's workers), and both on a
two-process LocalCluster."""

import numpy as np
import pytest

import ocelo
from conftest import random_grey, structured_grey

dask = pytest.importorskip("dask")
da = pytest.importorskip("dask.array")
odask = pytest.importorskip("ocelo.dask")

SHAPE = (151, 133)

# Whole, even, uneven (a chunk of one row among them), smaller than every
# template and kernel below, and whole rows.
CHUNKINGS = [
    SHAPE,
    (40, 40),
    ((10, 50, 1, 90), (64, 1, 68)),
    (5, 3),
    (1, SHAPE[1]),
]


def chunked(image, chunks):
    return da.from_array(image, chunks=chunks)


def computed(*arrays):
    return dask.compute(*arrays, scheduler="sync")


@pytest.fixture(scope="module")
def grey():
    return random_grey(SHAPE, 21)


@pytest.fixture(scope="module")
def photo():
    # A 16-bit photograph's range, far from 0, where the float path earns
    # its accuracy.
    rng = np.random.default_rng(22)
    return (5e6 + rng.uniform(-1e4, 1e4, SHAPE)).astype(np.float64)


# --- Cross-correlations -----------------------------------------------------


@pytest.mark.parametrize("chunks", CHUNKINGS, ids=str)
@pytest.mark.parametrize(
    "case",
    [
        # dtype of the image, template corner and shape, mask
        ("uint8", (30, 40, 15, 9), None),
        ("uint8", (70, 20, 8, 10), None),  # even sides: the anchor sits above the middle
        ("uint8", (30, 40, 15, 9), "exact"),
        ("uint8", (30, 40, 15, 9), True),
        ("float64", (50, 60, 11, 12), None),
        ("float64", (50, 60, 11, 12), "exact"),
        ("uint16", (90, 100, 9, 9), None),
    ],
    ids=lambda c: f"{c[0]}-{c[1][2]}x{c[1][3]}-{c[2]}",
)
@pytest.mark.parametrize("mode", ["same", "valid"])
def test_ncc_equals_the_whole_image_call(grey, photo, chunks, case, mode):
    dtype, (row, col, tr, tc), mask_kind = case
    image = {"uint8": grey, "float64": photo, "uint16": (grey.astype(np.uint16) * 257)}[dtype]
    template = image[row : row + tr, col : col + tc].copy()
    mask = np.random.default_rng(5).random((tr, tc)) > 0.3 if mask_kind == "exact" else mask_kind
    result = odask.ncc(chunked(image, chunks), template, mask=mask, mode=mode)
    expected = ocelo.ncc(image, template, mask=mask, mode=mode)
    (got,) = computed(result)
    assert got.dtype == expected.dtype == np.float32 and got.shape == expected.shape
    np.testing.assert_allclose(got, expected, rtol=0, atol=2e-6)


@pytest.mark.parametrize("chunks", CHUNKINGS, ids=str)
@pytest.mark.parametrize("absolute", [False, True])
@pytest.mark.parametrize("mode", ["same", "valid"])
def test_mult_ncc_equals_the_whole_image_call(grey, chunks, absolute, mode):
    stack = [grey[10:23, 20:31], 255 - grey[100:113, 60:71], grey[50:63, 5:16][::-1]]
    best, index = odask.mult_ncc(chunked(grey, chunks), stack, absolute=absolute, mode=mode)
    got_best, got_index = computed(best, index)
    want_best, want_index = ocelo.mult_ncc(grey, stack, absolute=absolute, mode=mode)
    assert got_index.dtype == np.int16 and got_best.dtype == np.float32
    np.testing.assert_allclose(got_best, want_best, rtol=0, atol=2e-6)
    # The template may differ only where two templates score within rounding.
    scores = np.stack([ocelo.ncc(grey, t, mode=mode) for t in stack])
    if absolute:
        scores = np.abs(scores)
    ranked = np.sort(scores, axis=0)
    differ = got_index != want_index
    assert np.all(ranked[-1][differ] - ranked[-2][differ] < 2e-6)
    assert differ.sum() <= 2


def test_float64_chunks_take_the_float_path_as_the_whole_call(photo):
    # The same values in float32 give the same scores: both round to it.
    template = photo[20:31, 30:41]
    (as_float64,) = computed(odask.ncc(chunked(photo, (32, 32)), template))
    np.testing.assert_array_equal(as_float64, ocelo.ncc(photo.astype(np.float32), template.astype(np.float32)))


# --- Convolution and smoothing --------------------------------------------


def random_kernel(shape, dtype, seed):
    rng = np.random.default_rng(seed)
    kernel = rng.standard_normal(shape) + (1j * rng.standard_normal(shape) if dtype == np.complex64 else 0)
    return kernel.astype(dtype)


@pytest.mark.parametrize("chunks", CHUNKINGS, ids=str)
@pytest.mark.parametrize("dtype", [np.float32, np.complex64], ids=["float32", "complex64"])
@pytest.mark.parametrize("kernel_shape", [(7, 4), (1, 9), (2, 2)], ids=str)
@pytest.mark.parametrize("mode", ["full", "same", "valid"])
def test_convolve_equals_the_whole_image_call(grey, chunks, dtype, kernel_shape, mode):
    image = grey.astype(dtype)
    kernel = random_kernel(kernel_shape, dtype, 3)
    (got,) = computed(odask.convolve(chunked(image, chunks), kernel, mode))
    expected = ocelo.convolve(image, kernel, mode)
    assert got.dtype == expected.dtype and got.shape == expected.shape
    np.testing.assert_allclose(got, expected, rtol=0, atol=2e-6 * np.abs(expected).max())


@pytest.mark.parametrize("method", ["direct", "auto"])
def test_convolve_methods_and_a_kernel_larger_than_the_image(grey, method):
    small = grey[:20, :17].astype(np.float32)
    for kernel_shape, mode in [((25, 30), "full"), ((25, 30), "same"), ((5, 3), "valid")]:
        kernel = random_kernel(kernel_shape, np.float32, 4)
        (got,) = computed(odask.convolve(chunked(small, (6, 4)), kernel, mode, method=method))
        expected = ocelo.convolve(small, kernel, mode, method=method)
        np.testing.assert_allclose(got, expected, rtol=0, atol=2e-6 * np.abs(expected).max())


@pytest.mark.parametrize("chunks", CHUNKINGS, ids=str)
@pytest.mark.parametrize("sigma", [0.6, 2.5, 40.0])  # the last one's kernel is wider than the image
def test_gaussian_equals_the_whole_image_call(chunks, sigma):
    image = structured_grey(SHAPE)
    (got,) = computed(odask.gaussian(chunked(image, chunks), sigma))
    np.testing.assert_array_equal(got, ocelo.gaussian(image, sigma))
    values = image.astype(np.float32) / 7
    (got,) = computed(odask.gaussian(chunked(values, chunks), sigma))
    np.testing.assert_allclose(got, ocelo.gaussian(values, sigma), rtol=1e-6, atol=0)


# --- Edges ----------------------------------------------------------------


def long_weak_edges():
    """Edges of little contrast that run across many chunks, with one short
    stretch of strong contrast each: a straight step, a staircase that
    passes chunks at their corners, and a ring. A chunk far from the strong
    stretch sees only weak pixels, which Canny keeps for the chain alone."""
    image = np.full((160, 160), 100, np.uint8)
    image[:, 40:] = 112  # weak everywhere along column 40
    image[150:, 40:] = 220  # strong at its bottom only
    rows, cols = np.mgrid[0:160, 0:160]
    image[(rows + cols > 200) & (cols > 60)] = 90  # the staircase
    image[(rows + cols > 200) & (cols > 60) & (rows > 150)] = 10
    ring = (rows - 60) ** 2 + (cols - 100) ** 2
    image[(ring < 35**2) & (ring > 30**2)] = 125
    image[(ring < 35**2) & (ring > 30**2) & (rows < 30)] = 250
    return image


@pytest.mark.parametrize(
    "chunks", [(40, 40), ((10, 50, 1, 99), (64, 1, 95)), (5, 3), (1, 160), (16, 16), (7, 160)], ids=str
)
def test_canny_follows_weak_chains_across_every_chunk(chunks):
    image = long_weak_edges()
    expected = ocelo.canny(image, 20, 100)
    assert expected[:140, 39].all()  # the weak step is an edge from top to bottom
    # The thresholds in either order, as OpenCV takes them.
    thresholds = (100, 20) if chunks == (16, 16) else (20, 100)
    (got,) = computed(odask.canny(chunked(image, chunks), *thresholds))
    np.testing.assert_array_equal(got, expected)


def test_the_edge_fixture_defeats_any_local_overlap():
    # Canny chunk by chunk with a generous overlap loses the weak chains far
    # from their strong stretch: the fixture above tells the joined
    # hysteresis from a local one.
    image = long_weak_edges()
    local = chunked(image, 16).map_overlap(lambda block: ocelo.canny(block, 20, 100), depth=24,
                                            boundary="nearest", dtype=bool)
    (got,) = computed(local)
    expected = ocelo.canny(image, 20, 100)
    assert not got[:80, 39].any() and (got != expected).sum() > 150


@pytest.mark.parametrize("chunks", CHUNKINGS, ids=str)
@pytest.mark.parametrize("aperture", [3, 5, 7])
def test_canny_equals_the_whole_image_call(grey, chunks, aperture):
    image = ocelo.gaussian(grey, 1.0)
    low, high = np.array([80, 240]) * {3: 1, 5: 8, 7: 60}[aperture]
    (got,) = computed(odask.canny(chunked(image, chunks), low, high, aperture))
    expected = ocelo.canny(image, low, high, aperture)
    # The hysteresis decides here: weak pixels both kept and dropped.
    weak, strong = ocelo.canny(image, low, low, aperture), ocelo.canny(image, high, high, aperture)
    assert (expected & ~strong).any() and (weak & ~expected).any()
    np.testing.assert_array_equal(got, expected)


# --- Arguments ------------------------------------------------------------


def raised(call):
    with pytest.raises(Exception) as caught:
        call()
    return type(caught.value), str(caught.value)


IMAGE64 = np.zeros((30, 40))
GREY = random_grey((30, 40), 8)


@pytest.mark.parametrize(
    "name, args",
    [
        ("convolve", (IMAGE64, np.ones((3, 3)))),  # float64 refused as the whole call refuses it
        ("convolve", (IMAGE64.astype(np.float32), np.ones((3, 3)))),
        ("convolve", (IMAGE64.astype(np.float32), np.ones((31, 3), np.float32), "valid")),
        ("convolve", (IMAGE64.astype(np.complex64), np.ones((3, 3), np.complex64), "same", "direct")),
        ("convolve", (IMAGE64.astype(np.float32), np.full((3, 3), np.nan, np.float32))),
        ("gaussian", (IMAGE64, 1.0)),
        ("gaussian", (GREY, 0.0)),
        ("gaussian", (GREY, 1001.0)),
        ("canny", (IMAGE64, 10, 20)),
        ("canny", (GREY, float("nan"), 20)),
        ("canny", (GREY, 10, 20, 4)),
        ("ncc", (GREY[None], GREY[:5, :5])),
        ("ncc", (GREY.astype(np.int32), GREY[:5, :5])),
        ("ncc", (GREY, GREY[:5, :5], np.ones((4, 4), bool))),
        ("mult_ncc", (GREY, [])),
        ("mult_ncc", (GREY, [GREY[:5, :5], GREY[:6, :6]])),
    ],
)
def test_arguments_are_refused_when_the_array_is_built_as_the_whole_call_refuses_them(name, args):
    whole = raised(lambda: getattr(ocelo, name)(*args))
    lazy = raised(lambda: getattr(odask, name)(da.from_array(args[0], chunks=7), *args[1:]))
    assert lazy == whole


def test_a_template_larger_than_the_image_and_bad_thread_counts_are_refused_at_once():
    image = da.zeros((30, 40), np.uint8, chunks=10)
    for call in (lambda: odask.ncc(image, np.ones((31, 5), np.uint8)),
                 lambda: odask.mult_ncc(image, [np.ones((5, 41), np.uint8)], mode="valid")):
        with pytest.raises(ValueError, match=r"larger than the image \(30 x 40\)"):
            call()
    with pytest.raises(ValueError, match=r"^gaussian: threads must lie in 1 \.\.\. 1024, not 0$"):
        odask.gaussian(image, 1.0, threads=0)
    with pytest.raises(TypeError, match=r"^ncc: threads must be an int or None, not float$"):
        odask.ncc(image, np.ones((3, 3), np.uint8), threads=2.0)


def test_a_nan_in_one_chunk_raises_when_that_chunk_is_computed():
    values = np.ones((40, 40), np.float32)
    values[35, 2] = np.nan
    lazy = odask.ncc(chunked(values, 10), values[:5, :5])
    with pytest.raises(ValueError) as lazily:
        lazy.compute(scheduler="sync")
    with pytest.raises(ValueError) as whole:
        ocelo.ncc(values, values[:5, :5])
    assert str(lazily.value) == str(whole.value)


def outcome(call):
    """What a call gives: its exception's type and message, or its result's
    dtype and shape."""
    try:
        value = call()
    except Exception as error:  # noqa: BLE001 - the kind of failure is what is compared
        return type(error), str(error)
    value = value.compute(scheduler="sync") if isinstance(value, da.Array) else value
    return value.dtype, value.shape


@pytest.mark.parametrize(
    "name, args",
    [
        ("gaussian", (np.zeros((0, 12), np.float32), 1.0)),
        ("canny", (np.zeros((0, 12), np.uint8), 10, 20)),
        ("ncc", (np.zeros((12, 0), np.uint8), np.ones((0, 0), np.uint8))),
        ("convolve", (np.zeros((0, 12), np.float32), np.ones((3, 3), np.float32))),
    ],
)
def test_empty_images_give_what_the_whole_call_gives(name, args):
    lazy = outcome(lambda: getattr(odask, name)(da.from_array(args[0]), *args[1:]))
    assert lazy == outcome(lambda: getattr(ocelo, name)(*args))


# --- Threads ----------------------------------------------------------------


@pytest.fixture
def restored_threads():
    yield
    ocelo.set_num_threads(None)


def test_set_num_threads_is_opencvs_own_count_and_none_brings_back_the_default(restored_threads):
    cv2 = pytest.importorskip("cv2")
    ocelo.set_num_threads(None)
    default = ocelo.get_num_threads()
    for count in (1, 3, 16):
        ocelo.set_num_threads(count)
        assert ocelo.get_num_threads() == count == cv2.getNumThreads()
    cv2.setNumThreads(5)
    assert ocelo.get_num_threads() == 5
    ocelo.set_num_threads(None)
    assert ocelo.get_num_threads() == default == cv2.getNumThreads()


@pytest.mark.parametrize(
    "count, error, message",
    [
        (0, ValueError, r"^set_num_threads: n must lie in 1 \.\.\. 1024, not 0$"),
        (-1, ValueError, r"not -1$"),
        (1025, ValueError, r"not 1025$"),
        (2**64, ValueError, r"not 18446744073709551616$"),
        (2.0, TypeError, r"^set_num_threads: n must be an int or None, not float$"),
        (True, TypeError, r"not bool$"),
        ("4", TypeError, r"not str$"),
    ],
)
def test_a_bad_thread_count_is_refused_and_changes_nothing(restored_threads, count, error, message):
    ocelo.set_num_threads(3)
    with pytest.raises(error, match=message):
        ocelo.set_num_threads(count)
    assert ocelo.get_num_threads() == 3


def test_results_are_the_same_to_the_bit_at_1_and_4_threads(restored_threads):
    image = random_grey((700, 600), 30)
    values = image.astype(np.float32) * 3.5
    template = image[300:341, 200:231]

    def results():
        lazy = odask.ncc(chunked(image, 256), template, mode="valid")
        return [
            ocelo.ncc(image, template),
            ocelo.ncc(values, values[300:341, 200:231], mask=template > 100),
            *ocelo.mult_ncc(image, [template, 255 - template], absolute=True),
            ocelo.convolve(values, values[:9, :12], "same"),
            ocelo.gaussian(image, 3.0),
            ocelo.gaussian(values, 1.5),
            ocelo.canny(image, 100, 300),
            *computed(lazy),
        ]

    ocelo.set_num_threads(1)
    serial = results()
    ocelo.set_num_threads(4)
    for got, expected in zip(results(), serial):
        np.testing.assert_array_equal(got, expected)


def test_the_thread_rule_in_this_process(restored_threads):
    # Dask's thread pool sets its size; the synchronous scheduler nothing;
    # a count chosen with set_num_threads wins over the pool's, and the
    # call's own threads over both.
    image = chunked(random_grey((96, 96), 31), 32)
    template = random_grey((9, 9), 32)

    def count_after(**options):
        odask.ncc(image, template, threads=options.pop("threads", None)).compute(**options)
        return ocelo.get_num_threads()

    ocelo._ocelo._use_threads(5)
    assert count_after(scheduler="sync") == 5
    assert count_after(scheduler="threads", num_workers=3) == 3
    ocelo.set_num_threads(2)
    assert count_after(scheduler="threads", num_workers=3) == 2
    assert count_after(scheduler="threads", num_workers=3, threads=1) == 1
    assert count_after(scheduler="sync") == 2
    ocelo.set_num_threads(None)
    assert count_after(scheduler="threads", num_workers=4) == 4


# --- A cluster of two worker processes -----------------------------------


@pytest.fixture(scope="module")
def client():
    distributed = pytest.importorskip("distributed")
    cluster = distributed.LocalCluster(
        n_workers=2, threads_per_worker=2, processes=True, host="127.0.0.1", dashboard_address=None,
        worker_dashboard_address=None,
    )
    with distributed.Client(cluster, timeout=60) as dask_client:
        yield dask_client
    cluster.close(timeout=30)


@pytest.mark.timeout(300)
def test_on_the_cluster_every_function_equals_the_whole_image_call(client, grey):
    image = chunked(grey, (37, (50, 3, 80)))
    values = grey.astype(np.float32)
    stack = [grey[10:23, 20:31], 255 - grey[100:113, 60:71]]
    kernel = random_kernel((5, 8), np.float32, 6)
    lazy = [
        odask.ncc(image.astype(np.float64), grey[30:45, 40:49], mode="valid"),
        *odask.mult_ncc(image, stack, absolute=True),
        odask.convolve(image.astype(np.float32), kernel, "full"),
        odask.gaussian(image, 4.0),
        odask.canny(image, 50, 150),
    ]
    expected = [
        ocelo.ncc(grey.astype(np.float64), grey[30:45, 40:49], mode="valid"),
        *ocelo.mult_ncc(grey, stack, absolute=True),
        ocelo.convolve(values, kernel, "full"),
        ocelo.gaussian(grey, 4.0),
        ocelo.canny(grey, 50, 150),
    ]
    got = client.gather(client.compute(lazy))
    for result, whole in zip(got, expected):
        assert result.dtype == whole.dtype
        np.testing.assert_allclose(result, whole, rtol=0, atol=2e-6 * max(1.0, np.abs(whole).max()))
    np.testing.assert_array_equal(got[2], expected[2])  # the best templates
    np.testing.assert_array_equal(got[-1], expected[-1])  # the edges


@pytest.mark.timeout(300)
def test_each_worker_runs_the_library_on_its_own_thread_count_unless_told_otherwise(client):
    image = chunked(random_grey((128, 128), 33), 32)
    template = random_grey((11, 11), 34)
    workers = sorted(client.scheduler_info()["workers"])
    assert len(workers) == 2

    def counts(**options):
        """The count each worker's tasks see after it computed the chunks."""
        found = []
        for worker in workers:
            client.compute(odask.ncc(image, template, **options), workers=[worker]).result()
            found.append(client.submit(ocelo.get_num_threads, workers=[worker], pure=False).result())
        return found

    # A count of OpenCV's own that nobody chose, as a fresh worker has one.
    client.run(lambda: ocelo._ocelo._use_threads(5))
    assert set(client.run(ocelo.get_num_threads).values()) == {5}
    try:
        assert counts() == [2, 2]
        client.run(ocelo.set_num_threads, 3)
        assert counts() == [3, 3]
        assert counts(threads=1) == [1, 1]
        assert counts() == [3, 3]
    finally:
        client.run(ocelo.set_num_threads, None)
    assert counts() == [2, 2]


def test_the_docstring_examples_run():
    import doctest

    failures, tried = doctest.testmod(odask, report=False)[:2]
    assert tried > 0 and failures == 0
