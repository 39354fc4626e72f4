"""Gradients, smoothing and edges."""

from __future__ import annotations

import numpy as np
import numpy.typing as npt

from . import _ocelo
from ._public import public
from ._types import Array


@public
def gradient(image: npt.NDArray[np.uint8], aperture: int = 3) -> npt.NDArray[np.complex64]:
    """The Sobel gradient of a grey image as complex numbers.

    Parameters
    ----------
    image : ndarray of uint8 (rows, cols)
    aperture : int, default 3
        OpenCV's Sobel aperture: 1, 3, 5 or 7.

    Returns
    -------
    ndarray of complex64 (rows, cols)
        ``Gx - 1j * Gy``: Gx the derivative across the columns, Gy the one
        down the rows, so the real axis runs along the columns and the
        imaginary axis up the image.

    Raises
    ------
    TypeError
        For an image of another dtype.
    ValueError
        For an image that is not (rows, cols), or a call that would need
        more than the memory limit.
    ocelo.Error
        With OpenCV's message, for an aperture that OpenCV refuses.

    See Also
    --------
    canny : edges from the same derivatives.
    circle_accumulator : votes along this gradient's direction.

    Notes
    -----
    Borders are replicated: ``cv2.Sobel(image, cv2.CV_32F, 1, 0,
    ksize=aperture, borderType=cv2.BORDER_REPLICATE)`` is the real part and
    the same call with ``0, 1`` minus the imaginary part. Neither
    ``scipy.ndimage.sobel`` (one axis at a time, borders reflected) nor
    ``skimage.filters.sobel`` (the magnitude, scaled) gives both
    derivatives as one complex number.

    Examples
    --------
    >>> import numpy as np, ocelo
    >>> ramp = np.tile(np.arange(0, 80, 10, dtype=np.uint8), (6, 1))   # brighter to the right
    >>> g = ocelo.gradient(ramp)
    >>> g.dtype, g.shape
    (dtype('complex64'), (6, 8))
    >>> complex(g[3, 4])   # Sobel's weights sum to 8 across a step of 10 per pixel
    (80+0j)
    """
    return _ocelo.gradient(image, aperture)


@public
def gaussian(image: Array, sigma: float) -> Array:
    """Gaussian smoothing with standard deviation sigma in both directions.

    Parameters
    ----------
    image : ndarray (rows, cols)
        uint8 or float32.
    sigma : float
        Above 0, at most 1000 (OpenCV's kernel grows with sigma, about 8
        sigma taps).

    Returns
    -------
    ndarray
        The image's dtype and shape; uint8 values are rounded.

    Raises
    ------
    TypeError
        For an image of another dtype.
    ValueError
        For an image that is not (rows, cols), a sigma outside 0 ... 1000
        (NaN included), or a call that would need more than the memory
        limit.

    See Also
    --------
    pyrdown : smoothing and halving in one.

    Notes
    -----
    The kernel size is OpenCV's choice for sigma and borders are
    replicated: the result is ``cv2.GaussianBlur(image, (0, 0), sigma,
    borderType=cv2.BORDER_REPLICATE)``. ``scipy.ndimage.gaussian_filter``
    truncates its kernel at 4 sigma and reflects the borders by default;
    ``skimage.filters.gaussian`` returns floats; so the three differ near
    the borders and in the kernel's tails.

    Examples
    --------
    >>> import numpy as np, ocelo
    >>> image = np.zeros((9, 9), np.float32)
    >>> image[4, 4] = 1
    >>> smooth = ocelo.gaussian(image, 1.0)
    >>> round(float(smooth.sum()), 4), divmod(int(np.argmax(smooth)), 9)   # the weight kept, centred
    (1.0, (4, 4))
    >>> bool(np.allclose(smooth, smooth.T))
    True
    """
    return _ocelo.gaussian(image, sigma)


@public
def canny(
    image: npt.NDArray[np.uint8], threshold1: float, threshold2: float, aperture: int = 3
) -> npt.NDArray[np.bool_]:
    """Canny edges, as ``cv2.Canny`` with the same thresholds and Sobel aperture.

    Parameters
    ----------
    image : ndarray of uint8 (rows, cols)
    threshold1, threshold2 : float
        The hysteresis thresholds on the gradient's L1 magnitude, in either
        order (the lower one continues edges, the higher one starts them).
        Thresholds beyond +-2**30 are clipped to it (cv2.Canny's integer
        conversion would overflow; no gradient comes near).
    aperture : int, default 3
        The Sobel aperture: 3, 5 or 7.

    Returns
    -------
    ndarray of bool (rows, cols)
        True on edges.

    Raises
    ------
    TypeError
        For an image of another dtype.
    ValueError
        For an image that is not (rows, cols), a threshold that is not
        finite, or a call that would need more than the memory limit.
    ocelo.Error
        With OpenCV's message, for an aperture other than 3, 5 or 7.

    See Also
    --------
    gradient : the Sobel derivatives themselves.
    circles : circles found on these edges.

    Notes
    -----
    The edges are Canny's [1]_, computed by OpenCV: ``cv2.Canny(image,
    threshold1, threshold2, apertureSize=aperture) > 0``. No smoothing first (smooth with gaussian
    if the image is noisy), the L1 magnitude |Gx| + |Gy|.
    ``skimage.feature.canny`` smooths with a Gaussian of its own sigma
    first and thresholds the L2 magnitude, so its thresholds are on
    another scale.

    References
    ----------
    .. [1] J. Canny, "A computational approach to edge detection", IEEE
       Transactions on Pattern Analysis and Machine Intelligence 8(6),
       679-698, 1986.

    Examples
    --------
    >>> import numpy as np, ocelo
    >>> image = np.zeros((8, 10), np.uint8)
    >>> image[:, 5:] = 200                    # a vertical step after column 4
    >>> edges = ocelo.canny(image, 50, 150)
    >>> edges.dtype, sorted({int(c) for c in np.nonzero(edges)[1]})   # as cv2.Canny marks it
    (dtype('bool'), [4])
    """
    return _ocelo.canny(image, threshold1, threshold2, aperture)
