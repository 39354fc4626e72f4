"""The Hough transform for circles: the accumulator of votes and the
library's search over it."""

from __future__ import annotations

from typing import List, Literal, Tuple

import numpy as np
import numpy.typing as npt

from . import _ocelo
from ._public import public
from ._records import Circle

@public
def circle_accumulator(
    image: npt.NDArray[np.uint8],
    mask: npt.NDArray[np.bool_],
    rmin: int,
    rmax: int,
    step: int = 1,
    spread: int = 1,
    aperture: int = 3,
) -> npt.NDArray[np.float32]:
    """Hough votes for circles of the radii rmin, rmin + step, ..., rmax.

    Every set pixel of the mask votes along its unit gradient (ux, uy) --
    gradient with aperture, towards the brighter side -- for the centre of
    a circle of each radius: for the plane of radius r, at the cell
    (round((i - r uy) / step), round((j + r ux) / step)), adding 2.0 to each
    cell of the (2 spread + 1)^2 square around it.

    Parameters
    ----------
    image : ndarray of uint8 (R, C)
    mask : ndarray of bool, at least (R, C)
        Only its first R x C pixels are read; usually canny's edges.
    rmin, rmax : int
        1 ... 100000, rmin <= rmax.
    step : int, default 1
        1 ... 100000: the radii's step and the cells' side in pixels.
    spread : int, default 1
        0 ... 100.
    aperture : int, default 3
        The Sobel aperture of the gradient.

    Returns
    -------
    ndarray of float32 ((rmax - rmin) // step + 1, R // step, C // step)
        Plane k holds the votes for radius rmin + step k.

    Raises
    ------
    TypeError
        For an image or mask of another dtype.
    ValueError
        For an image or mask that is not 2-D, radii, step or spread outside their ranges (as the ocelo
        command refuses them), or an accumulator that would need more than
        the memory limit.
    ocelo.Error
        For a mask smaller than the image or an aperture that OpenCV
        refuses.

    See Also
    --------
    circles : the search over these votes.
    gradient : the direction each pixel votes along.

    Notes
    -----
    Voting along the gradient only, as Kimme, Ballard and Sklansky proposed
    [1]_, costs one vote per edge pixel and radius instead of a whole
    circle's. ``skimage.transform.hough_circle`` votes over the whole circle
    around every edge pixel, without the gradient; ``cv2.HoughCircles``
    (``HOUGH_GRADIENT``) votes along the gradient too, but into one plane of
    centres, and picks each centre's radius afterwards.

    References
    ----------
    .. [1] C. Kimme, D. Ballard and J. Sklansky, "Finding circles by an
       array of accumulators", Communications of the ACM 18(2), 120-122,
       1975.

    Examples
    --------
    >>> import numpy as np, ocelo
    >>> rows, cols = np.mgrid[0:40, 0:40]
    >>> disc = np.where((rows - 20) ** 2 + (cols - 18) ** 2 <= 10 ** 2, 220, 30).astype(np.uint8)
    >>> votes = ocelo.circle_accumulator(disc, ocelo.canny(disc, 50, 150), 6, 14, step=2, spread=0)
    >>> votes.shape                                      # radii 6, 8, ..., 14 over 2 x 2 cells
    (5, 20, 20)
    >>> plane, row, col = np.unravel_index(int(np.argmax(votes)), votes.shape)
    >>> 6 + 2 * int(plane), 2 * int(row), 2 * int(col)   # radius and centre in pixels
    (10, 20, 18)
    """
    return _ocelo.circle_accumulator(image, mask, rmin, rmax, step, spread, aperture)


@public
def circles(
    image: npt.NDArray[np.uint8],
    rmin: int,
    rmax: int,
    step: int = 1,
    spread: int = 1,
    thresholds: Tuple[float, float] = (50.0, 150.0),
    aperture: int = 3,
    count: int = 5,
    polarity: Literal["bright", "dark", "both"] = "bright",
    nested: bool = False,
    min_votes: float = 0.0,
) -> List[Circle]:
    """Circles of radius rmin ... rmax in a grey image, strongest first.

    The rules are those of the ocelo command's `circles`, which calls the
    same search of the library, in this order:

    1. The image's Canny edges (thresholds, aperture) are the mask of
       circle_accumulator over the radii rmin, rmin + step, ... (step,
       spread, aperture). Each edge pixel votes along its gradient, towards
       the brighter side: polarity "bright" finds bright discs on a darker
       ground, "dark" votes on the image's negative (255 - pixel) for dark
       discs on a brighter ground, "both" fills both accumulators.
    2. Every accumulator cell with at least one vote (2.0) and at least
       min_votes is a candidate; candidates are taken by votes, equal votes
       bright before dark, then by radius, row and column.
    3. A candidate is dropped when its centre and radius both lie within
       max(1, max(2, rmin // 2) // step) cells and planes of a circle kept
       (a near duplicate), and, unless nested, when its centre lies within
       the radius of a circle kept (the rings and inner details of a coin).
    4. The list ends after `count` circles.

    Centres and radii are in pixels (cells and planes times step). Unlike
    the command, which lowers rmax to half the image's larger side, the
    radii are searched as given.

    Parameters
    ----------
    image : ndarray of uint8 (R, C)
    rmin, rmax : int
        1 ... 100000, rmin <= rmax.
    step : int, default 1
        1 ... 100000: the radii's step and the cells' side in pixels.
    spread : int, default 1
        0 ... 100: each vote fills the (2 spread + 1)^2 cells around its own.
    thresholds : (float, float), default (50.0, 150.0)
        Canny's two thresholds; finite numbers.
    aperture : int, default 3
        The Sobel aperture of the edges and the gradient: 3, 5 or 7.
    count : int, default 5
        1 ... 1000000.
    polarity : {"bright", "dark", "both"}, default "bright"
    nested : bool, default False
        Keep circles whose centres lie inside stronger ones.
    min_votes : float, default 0.0
        0 or more, finite.

    Returns
    -------
    list of Circle
        Strongest first, by the order of rule 2.

    Raises
    ------
    TypeError
        For an image of another dtype.
    ValueError
        For an image that is not (rows, cols), an argument outside its range (as the ocelo command refuses
        it), or a search that would need more than the memory limit.
    ocelo.Error
        For an aperture that OpenCV refuses.

    See Also
    --------
    circle_accumulator : the votes themselves.
    canny : the edges that vote.

    Notes
    -----
    The transform votes along each edge pixel's gradient, as Kimme, Ballard
    and Sklansky proposed [1]_. ``cv2.HoughCircles(image,
    cv2.HOUGH_GRADIENT, ...)`` also votes along the gradient, in both
    directions, into one plane of centres and picks radii afterwards;
    ``skimage.transform.hough_circle`` with ``hough_circle_peaks`` votes
    over whole circles and knows no polarity.

    References
    ----------
    .. [1] C. Kimme, D. Ballard and J. Sklansky, "Finding circles by an
       array of accumulators", Communications of the ACM 18(2), 120-122,
       1975.

    Examples
    --------
    >>> import numpy as np, ocelo
    >>> rows, cols = np.mgrid[0:60, 0:60]
    >>> disc = np.where(np.hypot(rows - 30, cols - 25) < 12.5, 220, 30).astype(np.uint8)   # radius 12
    >>> found = ocelo.circles(disc, 8, 16, count=1)
    >>> found[0][:3], found[0].kind
    ((30, 25, 12), 'bright')
    >>> ocelo.circles(255 - disc, 8, 16, count=1, polarity="dark")[0][:3]
    (30, 25, 12)
    """
    found = _ocelo._circles(
        image, rmin, rmax, step, spread, tuple(thresholds), aperture, count, polarity, nested, min_votes
    )
    return [Circle(*c) for c in found]
