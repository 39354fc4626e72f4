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
