"""Convolution through the discrete Fourier transform, its kernel-stack form
and symmetric phase-only filtering."""

from __future__ import annotations

import numpy as np
import numpy.typing as npt

from . import _ocelo
from ._public import public
from ._types import Array, ConvMethod, Mode, Stack


@public
def convolve(a: Array, b: Array, mode: Mode = "full", method: ConvMethod = "fft") -> Array:
    """Linear convolution of two 2-D arrays, by the discrete Fourier transform or by direct sums.

    ``C[i, j] = sum over (m, n) of a[m, n] * b[i - m, j - n]``, zero outside
    both operands: b is neither flipped nor conjugated and nothing is
    normalised, as ``scipy.signal.convolve2d`` computes it (to single
    precision).

    Parameters
    ----------
    a, b : ndarray (rows, cols)
        Both float32 or both complex64.
    mode : {"full", "same", "valid"}, default "full"
        "full" gives (Ar + Br - 1, Ac + Bc - 1); "same" gives a's shape, the
        window starting at (Br // 2, Bc // 2) of the full result; "valid"
        gives (Ar - Br + 1, Ac - Bc + 1), with transforms sized by a alone,
        and needs a at least as large as b.
    method : {"fft", "direct", "auto"}, default "fft"
        "fft" the transforms; "direct" the sums themselves, float32 only
        (much faster for kernels of a few pixels); "auto" whichever a cost
        model measured on this library expects to be faster for the shapes
        and the mode (direct for small kernels; complex64 always takes the
        transforms), as ``scipy.signal.convolve(method="auto")`` chooses.
        The methods agree to float32 rounding.

    Returns
    -------
    ndarray
        Of a's dtype, with the shape of the mode.

    Raises
    ------
    TypeError
        For operands of another dtype (float64, uint8, ...) or of two
        different dtypes.
    ValueError
        For an operand that is not 2-D, an operand holding NaN or infinities (a transform would spread
        them over the whole result), an unknown mode or method, "direct"
        with complex64 arrays, or a call that would need more than the
        memory limit.
    ocelo.Error
        With the library's message, for an empty operand or, in "valid", a
        smaller than b.

    See Also
    --------
    convolve_stack : one image with every kernel of a stack.
    phase_only_filter : the same product with every bin's modulus dropped.

    Notes
    -----
    The "same" window starts where SciPy's ``convolve2d`` and ``fftconvolve``
    start theirs, ((Br - 1) // 2, (Bc - 1) // 2), for odd sides of b and one
    element further for even ones. ``cv2.filter2D`` computes a correlation
    (b not turned), of a's size only, with the pixels outside a extrapolated
    (``BORDER_REFLECT_101``) rather than taken as 0.

    Examples
    --------
    >>> import numpy as np, ocelo
    >>> a = np.arange(12, dtype=np.float32).reshape(3, 4)
    >>> difference = np.array([[1, -1]], dtype=np.float32)
    >>> ocelo.convolve(a, difference).shape
    (3, 5)
    >>> ocelo.convolve(a, difference, mode="valid", method="direct")
    array([[1., 1., 1.],
           [1., 1., 1.],
           [1., 1., 1.]], dtype=float32)
    >>> row = ocelo.convolve(a[:1], np.ones((1, 3), np.float32))
    >>> np.round(row, 3).tolist() == [np.convolve(a[0], np.ones(3)).tolist()]
    True
    """
    return _ocelo.convolve(a, b, mode, method)


@public
def convolve_stack(image: npt.NDArray[np.complex64], kernels: Stack, mode: Mode = "full") -> npt.NDArray[np.complex64]:
    """Convolves one complex image with every kernel of a stack, transforming the image once.

    Parameters
    ----------
    image : ndarray of complex64 (rows, cols)
    kernels : ndarray of complex64 (K, kr, kc), or sequence of K complex64 ndarrays (kr, kc)
        All of one shape.
    mode : {"full", "same", "valid"}, default "full"
        As in convolve.

    Returns
    -------
    ndarray of complex64 (K, rows', cols')
        Plane k is ``convolve(image, kernels[k], mode)``; (rows', cols') is
        the mode's shape.

    Raises
    ------
    TypeError
        For arrays of another dtype.
    ValueError
        For NaN or infinities in either argument, an unknown mode, or a
        call that would need more than the memory limit.
    ocelo.Error
        For an empty image or kernel, kernels of mixed shapes, or in
        "valid" kernels larger than the image.

    See Also
    --------
    convolve : one kernel, float32 or complex64.

    Notes
    -----
    The image's spectrum is computed once and multiplied by each kernel's;
    a loop of ``scipy.signal.fftconvolve`` transforms the image again for
    every kernel.

    Examples
    --------
    >>> import numpy as np, ocelo
    >>> image = np.arange(16, dtype=np.complex64).reshape(4, 4)
    >>> kernels = np.zeros((2, 3, 3), np.complex64)
    >>> kernels[0, 1, 1] = 1      # the identity in "same" mode
    >>> kernels[1, 1, 1] = 1j     # a quarter turn of every value
    >>> results = ocelo.convolve_stack(image, kernels, mode="same")
    >>> results.shape, results.dtype
    ((2, 4, 4), dtype('complex64'))
    >>> bool(np.allclose(results[0], image, atol=1e-4)), bool(np.allclose(results[1], 1j * image, atol=1e-4))
    (True, True)
    """
    return _ocelo.convolve_stack(image, kernels, mode)


@public
def phase_only_filter(
    a: npt.NDArray[np.complex64], b: npt.NDArray[np.complex64], mode: Mode = "full"
) -> npt.NDArray[np.complex64]:
    """Symmetric phase-only filtering of two complex arrays.

    Both operands are transformed as in convolve; every bin of the product
    becomes ``exp(i (phase of A + phase of B))`` (a zero bin has phase 0),
    and the result is transformed back and cut to the window of the mode.

    Parameters
    ----------
    a, b : ndarray of complex64 (rows, cols)
    mode : {"full", "same", "valid"}, default "full"
        The windows of convolve; in "valid" either operand may be the
        larger.

    Returns
    -------
    ndarray of complex64
        With the shape of the mode.

    Raises
    ------
    TypeError
        For arrays of another dtype.
    ValueError
        For NaN or infinities in either operand, an unknown mode, or a call
        that would need more than the memory limit.
    ocelo.Error
        For an empty operand.

    See Also
    --------
    convolve : the same product with the moduli kept.

    Notes
    -----
    The filter of Chen, Defrise and Deconinck [1]_. Positive scaling of
    either operand leaves the result unchanged: only the phases count, so a sharp peak marks where the operands line up
    whatever their brightness and contrast. This is the convolution form
    (phases added); ``skimage.registration.phase_cross_correlation`` and
    ``cv2.phaseCorrelate`` correlate (phases subtracted) and return only the
    peak's shift. Passing b turned by 180 degrees and conjugated,
    ``np.conj(b[::-1, ::-1])``, gives the correlation surface here.

    References
    ----------
    .. [1] Q. Chen, M. Defrise and F. Deconinck, "Symmetric phase-only
       matched filtering of Fourier-Mellin transforms for image
       registration and recognition", IEEE Transactions on Pattern Analysis
       and Machine Intelligence 16(12), 1156-1168, 1994.

    Examples
    --------
    >>> import numpy as np, ocelo
    >>> a = np.zeros((8, 8), np.complex64)
    >>> a[2, 3] = 5                     # a point, of any positive weight
    >>> b = np.zeros((8, 8), np.complex64)
    >>> b[0, 0] = 0.5
    >>> result = ocelo.phase_only_filter(a, b)
    >>> result.shape
    (15, 15)
    >>> peak = np.unravel_index(np.argmax(np.abs(result)), result.shape)
    >>> tuple(int(i) for i in peak), round(float(np.abs(result).max()), 3)
    ((2, 3), 1.0)
    """
    return _ocelo.phase_only_filter(a, b, mode)
