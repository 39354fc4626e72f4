"""Normalised cross-correlation with one template and with a stack, and
OpenCV's template matching."""

from __future__ import annotations

from typing import Tuple

import numpy as np
import numpy.typing as npt

from . import _ocelo
from ._public import public
from ._types import Array, Image, Mask, Method, NccMode, Stack


@public
def ncc(image: Image, template: Image, mask: Mask = None, mode: NccMode = "same") -> npt.NDArray[np.float32]:
    """Normalised cross-correlation of a template at every position of an image.

    Parameters
    ----------
    image : ndarray (rows, cols)
        uint8, uint16, int16, float32, float64 or bool.
    template : ndarray (Tr, Tc)
        The same dtypes, no side larger than the image's.
    mask : None, bool or ndarray (Tr, Tc), default None
        None or False: every template pixel counts. True: template pixels of
        value 0 get weight 0 and stay out of the template's mean and norm,
        while the window's mean and spread cover the whole window. An array
        of the template's shape (any dtype above; nonzero elements count):
        the exact rule, the mask selecting the template pixels and the
        window pixels over which both means and norms are taken.
    mode : {"same", "valid"}, default "same"
        "same": a score for every image pixel, with the template's anchor
        pixel over it. "valid": only the positions where the template lies
        wholly inside the image.

    Returns
    -------
    ndarray of float32
        (rows, cols) with mode="same"; (rows - Tr + 1, cols - Tc + 1) with
        mode="valid", whose element (i, j) puts the template's top-left
        corner on image pixel (i, j): the "same" result's element
        (i + (Tr - 1) // 2, j + (Tc - 1) // 2).

    Raises
    ------
    TypeError
        For an array of another dtype (int32, complex64, ...), a 3-D array
        (a colour image) or a mask of another type.
    ValueError
        For a template larger than the image on either side (in every
        mode), a mask of another shape than the template's, a mode other
        than "same" or "valid", NaN or infinite values in a float operand,
        or a call that would need more than the memory limit.
    ocelo.Error
        For an empty image or template (the library's report).

    See Also
    --------
    mult_ncc : the best score over a stack of templates.
    find_matches : the matches in these scores, best first.
    Matcher : one template prepared for many scenes of one shape.
    match_template : OpenCV's template matching, all six methods.

    Notes
    -----
    Paths. Two uint8 operands take the library's 8-bit path. Any other mix
    takes the float path, which converts every operand to float32: uint16
    and int16 exactly, bool as 0 and 1, float64 rounded to the nearest
    float32 -- the scores are those of the rounded values. The float path
    is accurate for any offset and range of the data: within 1e-5 of a
    double-precision computation wherever the window's standard deviation
    is at least 1e-4 of the image's range.

    Score. The Pearson correlation of the template and the window under
    it, in [-1, 1]: 1 where the window is the template up to brightness and
    contrast, -1 where it is its negative. A window of constant value (on
    its counted pixels, under a mask array) scores 0. A template of norm 0
    (all pixels equal; with a mask, all counted pixels equal or none
    counted) scores NaN everywhere. The correlation comes from one
    transform-domain convolution and the window sums of two summed-area
    tables, so its cost hardly grows with the template's size [1]_.

    Geometry and border. In "same" mode the template's pixel
    ((Tr - 1) // 2, (Tc - 1) // 2) -- the centre for odd sides, the upper or
    left middle pixel for even ones -- lies over result pixel (i, j), and
    image pixels outside the image count as 0: the border band, where the
    template reaches past the image, is scored against those zeros.
    scikit-image's ``match_template(pad_input=True)`` pads with zeros too
    but puts the template's pixel (Tr // 2, Tc // 2) there, the same pixel
    for odd sides only. "valid" mode has the geometry of ``match_template``
    with ``pad_input=False`` and of ``cv2.matchTemplate``.

    Masks. A mask array gives OpenCV's masked ``TM_CCOEFF_NORMED``
    (``cv2.matchTemplate(image, template, cv2.TM_CCOEFF_NORMED, mask=m)``):
    a window equal to the template on the counted pixels, up to brightness
    and contrast, scores 1 whatever lies under the others. mask=True is the
    library's older rule (the template's zeros left out, the window taken
    whole), kept for the callers that rely on it; no peer computes it.

    References
    ----------
    .. [1] J. P. Lewis, "Fast normalized cross-correlation", Vision
       Interface, 120-123, 1995.

    Examples
    --------
    >>> import numpy as np, ocelo
    >>> scene = np.random.default_rng(0).random((64, 80))   # float64 in [0, 1]
    >>> scores = ocelo.ncc(scene, scene[20:31, 30:41], mode="valid")
    >>> scores.shape
    (54, 70)
    >>> divmod(int(np.argmax(scores)), scores.shape[1]), round(float(scores.max()), 4)
    ((20, 30), 1.0)

    In "same" mode the peak lies under the template's anchor pixel, here its
    centre (5, 5):

    >>> same = ocelo.ncc(scene, scene[20:31, 30:41])
    >>> same.shape, divmod(int(np.nanargmax(same)), same.shape[1])
    ((64, 80), (25, 35))
    >>> round(float(ocelo.ncc(scene, 1 - scene[20:31, 30:41])[25, 35]), 4)   # the negative
    -1.0
    """
    return _ocelo.ncc(image, template, mask, mode)


@public
def mult_ncc(
    image: Image, templates: Stack, absolute: bool = False, mask: Mask = None, mode: NccMode = "same"
) -> Tuple[npt.NDArray[np.float32], npt.NDArray[np.int16]]:
    """The best normalised cross-correlation over a stack of templates at every position.

    Parameters
    ----------
    image : ndarray (rows, cols)
        uint8, uint16, int16, float32, float64 or bool.
    templates : ndarray (K, Tr, Tc) or sequence of K ndarrays (Tr, Tc)
        The same dtypes (planes of a sequence may mix them), no side larger
        than the image's.
    absolute : bool, default False
        Compare and keep the modulus of each score, so that a
        contrast-inverted copy of a template counts as a match.
    mask : None, bool or ndarray (Tr, Tc), default None
        As ncc's, one mask for every template.
    mode : {"same", "valid"}, default "same"
        As ncc's; both results are cut the same way.

    Returns
    -------
    best : ndarray of float32
        Each position's best score over the templates, as ncc scores them
        (the modulus with absolute=True); -inf where every score is NaN.
    index : ndarray of int16
        The lowest template number that reached it (0 where every score is
        NaN).

    Raises
    ------
    TypeError
        As ncc, for any operand or plane.
    ValueError
        As ncc; also for templates that are not (K, Tr, Tc).
    ocelo.Error
        For an empty stack or image and for templates of mixed shapes.

    See Also
    --------
    ncc : one template.
    find_matches : the matches of a stack, each position's best template.

    Notes
    -----
    Each template is scored exactly as ncc scores it alone, with the same
    paths (two uint8 operands -- the image and every plane -- take the
    8-bit path, anything else the float path with float64 rounded to
    float32), geometry, border rule, flat-window rule (0), norm-0 rule
    (NaN) and mask rules; the image's transform and window sums are
    computed once for the stack [1]_. Ties keep the lowest template number.
    Neither OpenCV nor scikit-image has a stack form: the peer is a loop
    of ``cv2.matchTemplate`` or ``match_template`` and ``np.maximum``.

    References
    ----------
    .. [1] J. P. Lewis, "Fast normalized cross-correlation", Vision
       Interface, 120-123, 1995.

    Examples
    --------
    >>> import numpy as np, ocelo
    >>> scene = np.random.default_rng(1).integers(0, 4096, (48, 64)).astype(np.uint16)
    >>> best, index = ocelo.mult_ncc(scene, [scene[30:39, 40:47], scene[10:19, 20:27]], mode="valid")
    >>> best.shape, int(index[10, 20]), round(float(best[10, 20]), 4)
    ((40, 58), 1, 1.0)
    """
    return _ocelo.mult_ncc(image, templates, absolute, mask, mode)


@public
def match_template(image: Array, template: Array, method: Method = "ccoeff_normed") -> npt.NDArray[np.float32]:
    """OpenCV's template matching, ``cv2.matchTemplate``.

    Parameters
    ----------
    image, template : ndarray (rows, cols)
        Both uint8 or both float32.
    method : str or int, default "ccoeff_normed"
        "sqdiff", "sqdiff_normed", "ccorr", "ccorr_normed", "ccoeff" or
        "ccoeff_normed", or cv2's ``TM_`` number 0 ... 5 (in that order).

    Returns
    -------
    ndarray of float32 (Ir - Tr + 1, Ic - Tc + 1)
        Element (i, j) scores the template's top-left corner at image pixel
        (i, j).

    Raises
    ------
    TypeError
        For arrays of another dtype or of two different dtypes.
    ValueError
        For arrays that are not 2-D, float operands holding NaN or infinities (OpenCV correlates
        through transforms) or an unknown method.
    ocelo.Error
        With OpenCV's message, for a template larger than the image.

    See Also
    --------
    ncc : the library's own normalised cross-correlation, with masks, a
        "same" mode and more dtypes.

    Notes
    -----
    The scores are OpenCV's, computed by OpenCV on the library's behalf;
    "ccoeff_normed" has the geometry of ``ncc(mode="valid")``. The image
    and template are taken as they are: no mask, no other dtypes.

    Examples
    --------
    >>> import numpy as np, ocelo
    >>> scene = np.random.default_rng(3).integers(0, 256, (40, 50), dtype=np.uint8)
    >>> scores = ocelo.match_template(scene, scene[10:17, 20:29], "sqdiff")
    >>> scores.shape, divmod(int(np.argmin(scores)), scores.shape[1]), float(scores.min())
    ((34, 42), (10, 20), 0.0)
    """
    return _ocelo.match_template(image, template, method)
