"""Convolution, its kernel-stack form and phase-only filtering against SciPy
and NumPy's transforms."""

import cv2
import numpy as np
import pytest
from scipy import signal

import ocelo
from conftest import random_complex, random_real

SHAPES = [
    # (a, b): odd and even kernels, a kernel as large as the image, a 1 x 1
    # kernel, a kernel wider than tall.
    ((17, 23), (5, 3)),
    ((32, 48), (4, 4)),
    ((9, 9), (9, 9)),
    ((12, 7), (1, 1)),
    ((20, 31), (3, 8)),
]


def scipy_reference(a, b, mode):
    """SciPy's convolution cut to the library's windows. 'same' starts at
    (Br // 2, Bc // 2) of the full result, where SciPy starts at
    ((Br - 1) // 2, (Bc - 1) // 2): the two differ for even kernel sides."""
    wide = np.complex128 if a.dtype.kind == "c" else np.float64
    if mode != "same":
        return signal.convolve2d(a.astype(wide), b, mode=mode)
    full = signal.convolve2d(a.astype(wide), b, mode="full")
    r0, c0 = b.shape[0] // 2, b.shape[1] // 2
    return full[r0 : r0 + a.shape[0], c0 : c0 + a.shape[1]]


def tolerance(a, b):
    """Single-precision transforms: the error grows with the sum of the
    magnitudes that meet in an element."""
    return 2e-5 * float(np.abs(a).sum()) * float(np.abs(b).max()) + 1e-5


@pytest.mark.parametrize("a_shape,b_shape", SHAPES)
@pytest.mark.parametrize("mode", ["full", "same", "valid"])
@pytest.mark.parametrize("make", [random_real, random_complex], ids=["float32", "complex64"])
def test_convolve_matches_scipy(a_shape, b_shape, mode, make):
    a = make(a_shape, 1)
    b = make(b_shape, 2)
    got = ocelo.convolve(a, b, mode=mode)
    expected = scipy_reference(a, b, mode)
    assert got.dtype == a.dtype
    assert got.shape == expected.shape
    np.testing.assert_allclose(got, expected, rtol=0, atol=tolerance(a, b))


def test_convolve_same_window_of_an_even_kernel_starts_at_half_its_side():
    # An impulse kernel at (1, 1) of a 4 x 4 kernel shifts by one; the 'same'
    # window starts at (2, 2) of the full result, so the image moves up-left.
    a = random_real((8, 10), 3)
    b = np.zeros((4, 4), np.float32)
    b[1, 1] = 1
    got = ocelo.convolve(a, b, mode="same")
    np.testing.assert_allclose(got[:-1, :-1], a[1:, 1:], atol=1e-5)
    # SciPy's 'same' window starts one element earlier for an even side.
    np.testing.assert_allclose(got[:-1, :-1], signal.fftconvolve(a, b, mode="same")[1:, 1:], atol=1e-5)


def test_convolve_structured_operands_match_fftconvolve():
    y, x = np.mgrid[0:40, 0:50]
    a = ((x // 5 + y // 7) % 2 * 100).astype(np.float32)
    b = np.outer(np.hanning(7), np.hanning(5)).astype(np.float32)
    for mode in ("full", "same", "valid"):
        np.testing.assert_allclose(ocelo.convolve(a, b, mode=mode), signal.fftconvolve(a, b, mode=mode), atol=1e-3)
        np.testing.assert_allclose(ocelo.convolve(a, b, mode=mode), scipy_reference(a, b, mode), atol=1e-3)


def test_convolve_keeps_the_callers_arrays_and_takes_strided_views():
    base = random_real((30, 40), 4)
    a = base[::2, ::3]  # not contiguous
    b = random_real((3, 3), 5)
    before = base.copy()
    got = ocelo.convolve(a, b.T, mode="same")  # a transposed view too
    np.testing.assert_allclose(got, signal.convolve2d(a, b.T, mode="same"), atol=tolerance(a, b))
    np.testing.assert_array_equal(base, before)


@pytest.mark.parametrize("mode", ["full", "same", "valid"])
def test_convolve_stack_is_convolve_per_kernel(mode):
    image = random_complex((32, 48), 6)
    kernels = random_complex((3, 5, 5), 7)
    got = ocelo.convolve_stack(image, kernels, mode=mode)
    expected = np.stack([scipy_reference(image, k, mode) for k in kernels])
    assert got.shape == expected.shape
    assert got.dtype == np.complex64
    np.testing.assert_allclose(got, expected, atol=tolerance(image, kernels))
    # A list of planes is the same stack.
    np.testing.assert_array_equal(ocelo.convolve_stack(image, list(kernels), mode=mode), got)


def test_convolve_stack_without_kernels_gives_no_planes():
    got = ocelo.convolve_stack(random_complex((8, 8), 8), np.zeros((0, 3, 3), np.complex64))
    assert got.shape[0] == 0


def phase_only_reference(a, b, mode):
    """The filter from NumPy's transforms at OpenCV's transform sizes: the
    zero padding changes the phases, so the sizes must be the same."""
    rows = cv2.getOptimalDFTSize(a.shape[0] + b.shape[0] - 1)
    cols = cv2.getOptimalDFTSize(a.shape[1] + b.shape[1] - 1)
    fa = np.fft.fft2(a.astype(np.complex128), (rows, cols))
    fb = np.fft.fft2(b.astype(np.complex128), (rows, cols))
    full = np.fft.ifft2(np.exp(1j * (np.angle(fa) + np.angle(fb))))
    if mode == "full":
        return full[: a.shape[0] + b.shape[0] - 1, : a.shape[1] + b.shape[1] - 1]
    if mode == "same":
        r0, c0 = b.shape[0] // 2, b.shape[1] // 2
        return full[r0 : r0 + a.shape[0], c0 : c0 + a.shape[1]]
    r0, c0 = min(a.shape[0], b.shape[0]) - 1, min(a.shape[1], b.shape[1]) - 1
    return full[r0 : r0 + abs(a.shape[0] - b.shape[0]) + 1, c0 : c0 + abs(a.shape[1] - b.shape[1]) + 1]


@pytest.mark.parametrize("a_shape,b_shape", [((16, 20), (5, 3)), ((7, 9), (12, 14)), ((10, 10), (10, 10))])
@pytest.mark.parametrize("mode", ["full", "same", "valid"])
def test_phase_only_filter_matches_numpy(a_shape, b_shape, mode):
    a = random_complex(a_shape, 9)
    b = random_complex(b_shape, 10)
    got = ocelo.phase_only_filter(a, b, mode=mode)
    expected = phase_only_reference(a, b, mode)
    assert got.shape == expected.shape
    np.testing.assert_allclose(got, expected, atol=2e-5)
    # Only phases matter.
    np.testing.assert_allclose(ocelo.phase_only_filter(a * 7.5, b * 0.01, mode=mode), got, atol=2e-5)
