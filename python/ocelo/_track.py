"""The feature tracker's outlier elimination, its test and its median."""

from __future__ import annotations

from typing import Optional, Sequence

import numpy.typing as npt

from . import _ocelo
from ._public import public
from ._records import Motions


@public
def eliminate_outliers(
    points0: npt.ArrayLike,
    points1: npt.ArrayLike,
    *,
    minimum: int,
    rel_tol: float,
    abs_tol: float,
    status: Optional[npt.ArrayLike] = None,
    errors: Optional[npt.ArrayLike] = None,
    max_error: float = float("inf"),
    min_distance: int = 0,
) -> Motions:
    """The tracker's outlier elimination over tracked points.

    A point is kept when it was tracked, its error is not above max_error,
    and its rounded positions lie more than min_distance apart in
    city-block distance; then every point whose motion is_outlier against
    the median motion (rel_tol, abs_tol) is removed.

    Parameters
    ----------
    points0, points1 : array_like (n, 2)
        x, y positions in two frames (x along the columns).
    minimum : int
        Fewer points than this, given or left, give no points.
    rel_tol, abs_tol : float
        As is_outlier takes them.
    status : array_like (n,), optional
        Truth values, False for points not tracked; all tracked by default.
    errors : array_like (n,), optional
        Tracking errors; 0 by default.
    max_error : float, default inf
        Points of a larger error are dropped (equal ones stay).
    min_distance : int, default 0
        Points that moved no more than this (city-block, on the rounded
        positions) are dropped.

    Returns
    -------
    Motions
        The points kept, in their given order; none when fewer than
        minimum are given or left, with the median (0, 0) when none were
        given.

    Raises
    ------
    TypeError
        For numbers of the wrong type (minimum, rel_tol, ...).
    ValueError
        For point arrays that are not (n, 2) or of different lengths, or
        status and errors that are not (n,).

    See Also
    --------
    is_outlier : the test against the median motion.
    median : the tracker's median (the lower middle value).

    Notes
    -----
    The median motion is taken per axis over the points that entered, by
    the tracker's median: the lower middle value for an even count, where
    ``np.median`` would average. OpenCV's ``cv2.calcOpticalFlowPyrLK`` gives
    the points, status and errors that this takes.

    Examples
    --------
    >>> import numpy as np, ocelo
    >>> start = np.array([[0, 20], [10, 20], [20, 20], [30, 20]], np.float32)
    >>> moved = start + np.array([[1, 0], [1, 0], [1, 0], [9, 0]], np.float32)
    >>> kept = ocelo.eliminate_outliers(start, moved, minimum=1, rel_tol=0.0, abs_tol=2.0)
    >>> kept.positions.tolist(), kept.median
    ([[0, 20], [10, 20], [20, 20]], (1.0, 0.0))
    """
    positions, motions, median_motion = _ocelo._eliminate_outliers(
        points0, points1, status, errors, minimum, max_error, min_distance, rel_tol, abs_tol
    )
    return Motions(positions, motions, median_motion)


@public
def is_outlier(dx: float, dy: float, median_dx: float, median_dy: float, rel_tol: float, abs_tol: float) -> bool:
    """Whether a motion lies too far from the median motion.

    Parameters
    ----------
    dx, dy : float
        The motion, x along the columns.
    median_dx, median_dy : float
        The median motion.
    rel_tol, abs_tol : float
        The tolerance relative to the median's component and the absolute
        one.

    Returns
    -------
    bool
        True when ``|dx - median_dx| > abs_tol + rel_tol |median_dx|``, or the
        same for y. A motion exactly at the limit, or one compared with NaN,
        is not an outlier.

    See Also
    --------
    eliminate_outliers : the test over every tracked point.

    Notes
    -----
    Unlike ``math.isclose``, the relative tolerance scales with the median
    alone, not with the larger of the two values, so the test is the same
    for every point of one frame.

    Examples
    --------
    >>> import ocelo
    >>> ocelo.is_outlier(3.0, 0.0, 2.0, 0.0, rel_tol=0.25, abs_tol=0.5)   # 1 > 0.5 + 0.5
    False
    >>> ocelo.is_outlier(3.1, 0.0, 2.0, 0.0, rel_tol=0.25, abs_tol=0.5)
    True
    """
    return _ocelo.is_outlier(dx, dy, median_dx, median_dy, rel_tol, abs_tol)


@public
def median(values: Sequence[float]) -> float:
    """The median of the tracker: the value of rank (n - 1) // 2 in ascending order.

    Parameters
    ----------
    values : sequence of float
        Not changed.

    Returns
    -------
    float
        The middle value, the lower middle one for an even count, 0.0 for
        none.

    See Also
    --------
    eliminate_outliers : where the tracker takes the median motion.

    Notes
    -----
    ``np.median`` and ``statistics.median`` average the two middle values of
    an even count and refuse an empty one; ``statistics.median_low`` is
    this one but for the empty case. The values are float32 in the library,
    so the result is a float32 value.

    Examples
    --------
    >>> import ocelo
    >>> ocelo.median([4.0, 1.0, 3.0, 2.0]), ocelo.median([5.0]), ocelo.median([])
    (2.0, 5.0, 0.0)
    """
    return _ocelo.median(values)
