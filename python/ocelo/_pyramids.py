"""Gaussian halving and pyramids laid out in one image."""

from __future__ import annotations

from typing import Optional, Tuple

import numpy as np
import numpy.typing as npt

from . import _ocelo
from ._public import public

@public
def pyrdown(image: npt.NDArray[np.uint8]) -> npt.NDArray[np.uint8]:
    """OpenCV's Gaussian halving: ``cv2.pyrDown`` to (rows // 2, cols // 2).

    Parameters
    ----------
    image : ndarray of uint8 (rows, cols) grey or (rows, cols, 3) colour

    Returns
    -------
    ndarray of uint8
        The same kind of image, (rows // 2, cols // 2); fewer than 2 rows or
        columns give an empty (0, 0) image.

    Raises
    ------
    TypeError
        For an image of another dtype.
    ValueError
        For an image that is neither (rows, cols) nor (rows, cols, 3).

    See Also
    --------
    pyramid : every level, laid out in one image.

    Notes
    -----
    The 5 x 5 kernel of Burt and Adelson's reduce step [1]_, with OpenCV's
    border rule (``BORDER_REFLECT_101``), then every second row and column.
    ``cv2.pyrDown``'s default size is ((rows + 1) // 2, (cols + 1) // 2):
    for odd sides this result is that one without its last row or column.
    ``skimage.transform.pyramid_reduce`` smooths with a Gaussian of its own
    sigma and returns floats.

    References
    ----------
    .. [1] P. J. Burt and E. H. Adelson, "The Laplacian pyramid as a compact
       image code", IEEE Transactions on Communications 31(4), 532-540,
       1983.

    Examples
    --------
    >>> import numpy as np, ocelo
    >>> image = np.full((7, 10), 90, np.uint8)
    >>> half = ocelo.pyrdown(image)
    >>> half.shape, int(half.min()), int(half.max())   # a flat image stays flat
    ((3, 5), 90, 90)
    >>> ocelo.pyrdown(np.zeros((8, 6, 3), np.uint8)).shape
    (4, 3, 3)
    """
    return _ocelo.pyrdown(image)


@public
def pyramid(image: npt.NDArray[np.uint8]) -> Tuple[npt.NDArray[np.uint8], npt.NDArray[np.int32]]:
    """The Gaussian pyramid laid out in one image.

    Parameters
    ----------
    image : ndarray of uint8 (R, C) grey or (R, C, 3) colour
        At least 2 x 2.

    Returns
    -------
    layout : ndarray of uint8 (R, C + C // 2), with the image's channels
        On a background of 255: level 0 at the top left and levels 1, 2, ...
        (each the pyrdown of the one before, while it has at least 2 rows
        and 2 columns) stacked downwards from row 0 in the columns from C
        on.
    boxes : ndarray of int32 (levels, 4)
        One row (row0, col0, row1, col1) per level, bounds inclusive.

    Raises
    ------
    TypeError
        For an image of another dtype.
    ValueError
        For an image that is neither (R, C) nor (R, C, 3), one smaller than
        2 x 2, or a call that would need more than the memory limit.

    See Also
    --------
    pyrdown : one level.
    pyramid_to_image : a point of the layout back in the full-size image.

    Notes
    -----
    One image holds every level, so that a search over the layout (ncc,
    find_matches) covers all scales at once, and pyramid_to_image maps its
    matches back. The levels are those of Burt and Adelson's reduce step [1]_.
    ``skimage.transform.pyramid_gaussian`` yields the levels
    one by one instead.

    References
    ----------
    .. [1] P. J. Burt and E. H. Adelson, "The Laplacian pyramid as a compact
       image code", IEEE Transactions on Communications 31(4), 532-540,
       1983.

    Examples
    --------
    >>> import numpy as np, ocelo
    >>> layout, boxes = ocelo.pyramid(np.zeros((8, 12), np.uint8))
    >>> layout.shape
    (8, 18)
    >>> boxes.tolist()
    [[0, 0, 7, 11], [0, 12, 3, 17], [4, 12, 5, 14]]
    """
    return _ocelo.pyramid(image)


@public
def pyramid_to_image(boxes: npt.NDArray[np.int32], row: int, col: int) -> Optional[Tuple[int, int, int]]:
    """Maps a point of a pyramid layout back to the full-size image.

    Parameters
    ----------
    boxes : ndarray of int32 (levels, 4)
        As pyramid gives them.
    row, col : int
        A point of the layout.

    Returns
    -------
    (full_row, full_col, level) or None
        For the first level whose box holds (row, col): the last full-size
        pixel of the 2**level x 2**level block that the point covers. None
        when no box holds it.

    Raises
    ------
    ValueError
        For boxes that are not (levels, 4).

    See Also
    --------
    pyramid

    Examples
    --------
    >>> import numpy as np, ocelo
    >>> layout, boxes = ocelo.pyramid(np.zeros((8, 12), np.uint8))
    >>> ocelo.pyramid_to_image(boxes, 1, 13)   # level 1's pixel (1, 1)
    (3, 3, 1)
    >>> ocelo.pyramid_to_image(boxes, 7, 17) is None   # the background
    True
    """
    return _ocelo.pyramid_to_image(boxes, row, col)

