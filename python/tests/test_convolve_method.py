"""convolve's methods: the direct sums and the automatic choice against
SciPy's direct convolution in float64, the choice for small and large
kernels, and the arguments each method refuses."""

import numpy as np
import pytest
from scipy import signal

import ocelo
from ocelo import _ocelo
from conftest import random_complex, random_real

MiB = 1 << 20
SHAPE = (90, 110)


def direct_reference(a, b, mode):
    """SciPy's direct convolution in float64, and the same of the operands'
    magnitudes: the sum of |a| |b| that meets in each element. The kernels
    here have odd sides, where SciPy's "same" window is the library's."""
    wide_a, wide_b = a.astype(np.float64), b.astype(np.float64)
    exact = signal.convolve(wide_a, wide_b, mode=mode, method="direct")
    magnitude = signal.convolve(np.abs(wide_a), np.abs(wide_b), mode=mode, method="direct")
    return exact, magnitude


def float_sum_bound(magnitude, terms):
    """A float32 sum of `terms` products, in any order, lies within
    terms * 2^-24 of the sum of their magnitudes."""
    return (terms + 1) * 2.0**-24 * magnitude + 1e-30


def transform_bound(a, b):
    """The transforms' rounding spreads over the whole result: a small part
    of sum |a| * max |b| (as for method="fft" in test_freq)."""
    return 2e-5 * float(np.abs(a).sum()) * float(np.abs(b).max()) + 1e-5


@pytest.mark.parametrize("side", [3, 7, 15, 31])
@pytest.mark.parametrize("mode", ["full", "same", "valid"])
@pytest.mark.parametrize("method", ["direct", "auto", "fft"])
def test_every_method_matches_scipys_direct_convolution(side, mode, method):
    a = random_real(SHAPE, side)
    b = random_real((side, side), side + 100)
    got = ocelo.convolve(a, b, mode=mode, method=method)
    exact, magnitude = direct_reference(a, b, mode)
    assert got.dtype == np.float32
    assert got.shape == exact.shape
    direct = method == "direct" or (method == "auto" and _ocelo._convolve_method(a.shape, b.shape, mode) == "direct")
    bound = float_sum_bound(magnitude, side * side) if direct else transform_bound(a, b)
    error = np.abs(got.astype(np.float64) - exact)
    worst = np.unravel_index(np.argmax(error - bound), error.shape)
    assert np.all(error <= bound), f"element {worst}: error {error[worst]}, bound {np.broadcast_to(bound, error.shape)[worst]}"


@pytest.mark.parametrize("mode", ["full", "same", "valid"])
def test_auto_gives_the_values_of_the_method_it_reports(mode):
    a = random_real((130, 120), 1)
    for side in (3, 8, 45, 101):
        b = random_real((side, side), side)
        chosen = _ocelo._convolve_method(a.shape, b.shape, mode)
        assert chosen in ("direct", "fft")
        np.testing.assert_array_equal(
            ocelo.convolve(a, b, mode, method="auto"), ocelo.convolve(a, b, mode, method=chosen)
        )


@pytest.mark.parametrize("side", [3, 7, 15])
@pytest.mark.parametrize("mode", ["full", "same", "valid"])
def test_auto_takes_the_direct_sums_for_small_kernels(side, mode):
    assert _ocelo._convolve_method((1024, 1024), (side, side), mode) == "direct"


@pytest.mark.parametrize("shapes", [((1024, 1024), (101, 101)), ((2048, 2048), (63, 63)), ((512, 512), (129, 129))])
def test_auto_takes_the_transforms_for_large_kernels(shapes):
    assert _ocelo._convolve_method(*shapes, "same") == "fft"


def test_complex_arrays_take_the_transforms():
    a = random_complex((40, 50), 1)
    b = random_complex((3, 3), 2)
    np.testing.assert_array_equal(ocelo.convolve(a, b, method="auto"), ocelo.convolve(a, b, method="fft"))
    with pytest.raises(ValueError, match='convolve: method "direct" takes float32 arrays'):
        ocelo.convolve(a, b, method="direct")


@pytest.mark.parametrize("method", ["FFT", "", "overlap-add"])
def test_unknown_methods_are_refused(method):
    with pytest.raises(ValueError, match=r'convolve: method must be "fft", "direct" or "auto", not "'):
        ocelo.convolve(random_real((9, 9), 1), random_real((3, 3), 2), method=method)


@pytest.mark.parametrize("method", ["direct", "auto"])
def test_the_direct_sums_refuse_what_the_transforms_refuse(method):
    a, b = random_real((8, 8), 1), random_real((3, 3), 2)
    with pytest.raises(ocelo.Error, match="Erro zkConvV: A menor que B"):
        ocelo.convolve(b, a, "valid", method=method)
    with pytest.raises(ocelo.Error, match="Erro zkConv: matriz vazia"):
        ocelo.convolve(np.zeros((0, 4), np.float32), b, method=method)
    bad = a.copy()
    bad[2, 3] = np.nan
    with pytest.raises(ValueError):
        ocelo.convolve(bad, b, method=method)


def test_the_direct_sums_are_checked_against_their_own_estimate():
    a, b = random_real((600, 700), 1), random_real((5, 5), 2)
    try:
        # Enough for the direct sums' result, not for the transforms' buffers.
        ocelo.set_memory_limit(3 * MiB)
        assert ocelo.convolve(a, b, "same", method="direct").shape == a.shape
        with pytest.raises(ValueError, match=r"^convolve: the convolution would need .*\(Erro zkConv: memoria insuf"):
            ocelo.convolve(a, b, "same", method="fft")
        ocelo.set_memory_limit(64 * 1024)
        with pytest.raises(ValueError, match=r"^convolve: the convolution would need .*\(Erro zkConv: memoria insuf"):
            ocelo.convolve(a, b, "same", method="direct")
    finally:
        ocelo.set_memory_limit()


def layouts(values):
    """The same float32 values in the layouts an argument may come in: the
    direct sums read a C-contiguous array in place and copy the others."""
    big_endian = values.astype(">f4")
    unaligned = np.frombuffer(b"\0" + values.tobytes(), np.float32, count=values.size, offset=1)
    padded = np.zeros((values.shape[0] + 4, values.shape[1] + 6), np.float32)
    padded[2:-2, 3:-3] = values
    every_other = np.zeros((values.shape[0], 2 * values.shape[1]), np.float32)
    every_other[:, ::2] = values
    read_only = values.copy()
    read_only.flags.writeable = False
    return {
        "C order": values.copy(),
        "Fortran order": np.asfortranarray(values),
        "view into a larger array": padded[2:-2, 3:-3],
        "every other column": every_other[:, ::2],
        "big-endian": big_endian,
        "unaligned": unaligned.reshape(values.shape),
        "read-only": read_only,
    }


@pytest.mark.parametrize("mode", ["full", "same", "valid"])
@pytest.mark.parametrize("method", ["direct", "auto"])
def test_every_layout_of_the_operands_gives_the_same_result(mode, method):
    a, b = random_real((70, 90), 3), random_real((5, 7), 4)
    expected = ocelo.convolve(a, b, mode, method=method)
    for layout_a, view_a in layouts(a).items():
        for layout_b, view_b in layouts(b).items():
            kept_a, kept_b = view_a.copy(), view_b.copy()
            got = ocelo.convolve(view_a, view_b, mode, method=method)
            np.testing.assert_array_equal(got, expected, err_msg=f"a {layout_a}, b {layout_b}")
            # A new array of its own: the operands untouched and not shared.
            assert got.dtype == np.float32 and got.flags.c_contiguous and got.flags.writeable
            assert not np.shares_memory(got, view_a) and not np.shares_memory(got, view_b)
            np.testing.assert_array_equal(view_a, kept_a)
            np.testing.assert_array_equal(view_b, kept_b)


def test_results_of_successive_calls_are_separate_arrays():
    a, b = random_real((40, 40), 5), random_real((3, 3), 6)
    first = ocelo.convolve(a, b, "same", method="direct")
    kept = first.copy()
    second = ocelo.convolve(a * 2, b, "same", method="direct")
    np.testing.assert_array_equal(first, kept)
    np.testing.assert_array_equal(second, 2 * kept)


# Positions around the finite check's blocks of 4096 floats (a complex
# element is two of them), and values at the edges of the finite range.
BAD_POSITIONS = [0, 4095, 4096, 4096 + 5, 150 * 130 - 1]
BAD_VALUES = [np.nan, np.inf, -np.inf]


@pytest.mark.parametrize("method", ["direct", "fft"])
def test_a_value_that_is_not_finite_is_found_anywhere(method):
    a, b = random_real((150, 130), 7), random_real((3, 3), 8)
    for position in BAD_POSITIONS:
        for value in BAD_VALUES:
            bad = a.copy()
            bad.flat[position] = value
            with pytest.raises(ValueError, match="convolve: a holds NaN or infinite values"):
                ocelo.convolve(bad, b, "same", method=method)
    bad_kernel = b.copy()
    bad_kernel[2, 2] = -np.inf
    with pytest.raises(ValueError, match="convolve: b holds NaN or infinite values"):
        ocelo.convolve(a, bad_kernel, "same", method=method)


def test_a_complex_value_that_is_not_finite_is_found_in_either_part():
    a, b = random_complex((150, 130), 9), random_complex((3, 3), 10)
    for position in BAD_POSITIONS[:-1] + [150 * 130 // 2 - 1, 150 * 130 - 1]:
        for value in (complex(np.nan, 0.5), complex(0.5, np.inf)):
            bad = a.copy()
            bad.flat[position] = value
            with pytest.raises(ValueError, match="convolve: a holds NaN or infinite values"):
                ocelo.convolve(bad, b, "same")


def test_finite_extremes_pass_the_check():
    """The largest float, the smallest normal and subnormal ones, negative
    zero: every exponent short of all ones is finite."""
    info = np.finfo(np.float32)
    edges = np.array([info.max, -info.max, info.tiny, info.smallest_subnormal, -0.0, 1.0], np.float32)
    a = np.resize(edges, (60, 70)).astype(np.float32)
    b = np.zeros((3, 3), np.float32)
    b[1, 1] = 1.0
    for method in ("direct", "fft"):
        got = ocelo.convolve(a, b, "same", method=method)
        assert got.shape == a.shape
    # The identity kernel gives the operand back through the direct sums.
    np.testing.assert_array_equal(ocelo.convolve(a, b, "same", method="direct"), a)
