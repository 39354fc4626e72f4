"""The ocelo image library on NumPy arrays.

Arrays: uint8 (H, W) grey, uint8 (H, W, 3) colour in red, green, blue order,
float32, complex64 and int16 (H, W), bool (H, W) binary, and (K, H, W) for
stacks. Every function takes its arguments by keyword too. Non-contiguous
arrays are accepted (they are copied); a wrong dtype raises TypeError, and a
wrong shape, a value outside the range the ocelo command takes (radii,
step, spread, count, sigma, thresholds) or a path holding a NUL character
ValueError, all naming the argument. The library's own reports
raise ocelo.Error (a RuntimeError) with the library's message. A call or
read that would need more memory than ocelo.set_memory_limit allows raises
ValueError before it copies or decodes anything. The library works without
the GIL, so Python threads run calls side by side.
"""

import functools
from typing import Callable, List, NamedTuple, Optional, Tuple, TypeVar

import numpy as np

from . import _ocelo
from ._ocelo import Error

_F = TypeVar("_F", bound=Callable)


def _picklable(function: _F) -> _F:
    """The extension's function as a function of this package: the
    extension's own cannot be pickled, and Dask and multiprocessing pickle
    what they send to their workers (ocelo.ncc goes by name this way)."""

    @functools.wraps(function)
    def call(*args, **kwargs):
        return function(*args, **kwargs)

    call.__module__ = __name__
    call.__qualname__ = function.__name__
    return call  # type: ignore[return-value]


canny = _picklable(_ocelo.canny)
circle_accumulator = _picklable(_ocelo.circle_accumulator)
convolve = _picklable(_ocelo.convolve)
convolve_stack = _picklable(_ocelo.convolve_stack)
gaussian = _picklable(_ocelo.gaussian)
get_memory_limit = _picklable(_ocelo.get_memory_limit)
gradient = _picklable(_ocelo.gradient)
is_outlier = _picklable(_ocelo.is_outlier)
match_template = _picklable(_ocelo.match_template)
median = _picklable(_ocelo.median)
mult_ncc = _picklable(_ocelo.mult_ncc)
ncc = _picklable(_ocelo.ncc)
phase_only_filter = _picklable(_ocelo.phase_only_filter)
pyramid = _picklable(_ocelo.pyramid)
pyramid_to_image = _picklable(_ocelo.pyramid_to_image)
pyrdown = _picklable(_ocelo.pyrdown)
read = _picklable(_ocelo.read)
set_memory_limit = _picklable(_ocelo.set_memory_limit)
write = _picklable(_ocelo.write)

__all__ = [
    "Circle",
    "Error",
    "Motions",
    "canny",
    "circle_accumulator",
    "circles",
    "convolve",
    "convolve_stack",
    "eliminate_outliers",
    "gaussian",
    "get_memory_limit",
    "gradient",
    "is_outlier",
    "match_template",
    "median",
    "mult_ncc",
    "ncc",
    "phase_only_filter",
    "pyramid",
    "pyramid_to_image",
    "pyrdown",
    "read",
    "set_memory_limit",
    "write",
]


class Circle(NamedTuple):
    """A circle found by circles: centre row and column, radius in pixels,
    and the votes of its accumulator cell."""

    row: int
    col: int
    radius: int
    votes: float


def circles(
    image: np.ndarray,
    rmin: int,
    rmax: int,
    step: int = 1,
    spread: int = 1,
    thresholds: Tuple[float, float] = (50.0, 150.0),
    aperture: int = 3,
    count: int = 5,
) -> List[Circle]:
    """Circles of radius rmin ... rmax in a grey image, strongest first.

    The image's Canny edges (thresholds, aperture) are the mask of
    circle_accumulator (step, spread, aperture), and up to `count` of its
    peaks with at least one vote are returned, as the ocelo command's
    `circles` finds them: a peak whose centre and radius both lie within
    max(2, rmin // 2) pixels of a stronger one is dropped. Each edge pixel
    votes along its gradient, so bright discs on a darker ground are found.
    Centres and radii are in pixels (cells times step).

    rmin, rmax: 1 ... 100000, rmin <= rmax; step: 1 ... 100000; spread:
    0 ... 100; count: 1 ... 1000000; thresholds: finite numbers.

    Raises ValueError for an argument outside its range (as the ocelo
    command refuses it), and ocelo.Error for an aperture that OpenCV
    refuses.
    """
    found = _ocelo._circles(image, rmin, rmax, step, spread, tuple(thresholds), aperture, count)
    return [Circle(*c) for c in found]


class Motions(NamedTuple):
    """Points kept by eliminate_outliers: positions int32 (n, 2) x, y (the
    first positions, rounded half to even), motions float32 (n, 2) dx, dy,
    and the median motion (dx, dy) of the points before outliers were
    removed."""

    positions: np.ndarray
    motions: np.ndarray
    median: Tuple[float, float]


def eliminate_outliers(
    points0: np.ndarray,
    points1: np.ndarray,
    *,
    minimum: int,
    rel_tol: float,
    abs_tol: float,
    status: Optional[np.ndarray] = None,
    errors: Optional[np.ndarray] = None,
    max_error: float = float("inf"),
    min_distance: int = 0,
) -> Motions:
    """The tracker's outlier elimination over tracked points.

    points0, points1: (n, 2) x, y positions in two frames (x along the
    columns). status: (n,) truth values, False for points not tracked (all
    tracked by default); errors: (n,) tracking errors (0 by default).
    A point is kept when it was tracked, its error is not above max_error,
    and its rounded positions lie more than min_distance apart in city-block
    distance; then every point whose motion is_outlier against the median
    motion (rel_tol, abs_tol) is removed. Fewer than `minimum` points (given
    or left) give no points; the median is then (0, 0) when none were given.
    """
    positions, motions, median_motion = _ocelo._eliminate_outliers(
        points0, points1, status, errors, minimum, max_error, min_distance, rel_tol, abs_tol
    )
    return Motions(positions, motions, median_motion)
