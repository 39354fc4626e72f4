"""The ocelo image library on NumPy arrays.

Arrays: uint8 (H, W) grey, uint8 (H, W, 3) colour in red, green, blue order,
float32, complex64 and int16 (H, W), bool (H, W) binary, and (K, H, W) for
stacks. Every function takes its arguments by keyword too. Non-contiguous
arrays are accepted (they are copied); a wrong dtype raises TypeError, and a
wrong shape, a value outside the range the ocelo command takes (radii,
step, spread, count, sigma, thresholds) or a path holding a NUL character
ValueError, all naming the argument. The library's own reports
raise ocelo.Error (a RuntimeError): an English sentence, then the library's
message in parentheses. A call or
read that would need more memory than ocelo.set_memory_limit allows raises
ValueError before it copies or decodes anything. The library works without
the GIL, so Python threads run calls side by side.
"""

import functools
from typing import Callable, List, NamedTuple, Optional, Sequence, Tuple, TypeVar, Union

import numpy as np

from . import _ocelo
from ._ocelo import Error, Matcher
from ._version import __version__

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
    "Match",
    "Matcher",
    "Motions",
    "canny",
    "circle_accumulator",
    "circles",
    "convolve",
    "convolve_stack",
    "eliminate_outliers",
    "find_matches",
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


class Match(NamedTuple):
    """A match found by find_matches: the image row and column under the
    template's anchor pixel ((Tr - 1) // 2, (Tc - 1) // 2) -- ints, or
    floats with subpixel=True -- the score there (signed, as ncc scores
    it) and the template's number in the stack (0 for a single template)."""

    row: Union[int, float]
    col: Union[int, float]
    score: float
    template: int


def find_matches(
    image: np.ndarray,
    templates: Union[np.ndarray, Sequence[np.ndarray]],
    *,
    min_score: Optional[float] = None,
    top: Optional[int] = None,
    min_distance: Optional[float] = None,
    absolute: bool = False,
    mask: Union[None, bool, np.ndarray] = None,
    border: bool = False,
    subpixel: bool = False,
) -> List[Match]:
    """The matches of one template or a stack of them in an image, best first.

    One template is scored by ncc, a stack by mult_ncc (each position's best
    template), and the matches are found in those scores by the library's
    search, the one the ocelo command's ncc and multncc use.

    Parameters
    ----------
    image : ndarray (rows, cols)
        uint8, uint16, int16, float32, float64 or bool, as ncc takes it.
    templates : ndarray (Tr, Tc) or (K, Tr, Tc), or a sequence of K arrays
        (Tr, Tc) of one shape, none larger than the image; the same dtypes.
    min_score : float, optional
        Positions scoring below it are not matches (with absolute, the
        modulus of the score is compared).
    top : int, optional
        At most this many matches (1 ... 2**31 - 1); all of them by default.
    min_distance : float, optional
        No two matches closer than this many pixels (0 ... 1000000).
    absolute : bool
        Rank by the modulus of the score, so that a contrast-inverted copy
        matches too; the score returned keeps its sign.
    mask : None, bool or ndarray (Tr, Tc)
        As ncc's, one mask for every template. An array of the templates'
        shape (nonzero elements count) is the exact rule, OpenCV's masked
        TM_CCOEFF_NORMED; True leaves the templates' pixels of value 0 out
        of their mean and norm while the window's statistics cover the
        whole window (ncc's older rule).
    border : bool
        Also positions where the template reaches past the image, scored
        against zeros outside it.
    subpixel : bool
        Positions to a fraction of a pixel (floats).

    Returns
    -------
    list of Match
        Best first: the greater score (or modulus) first; equal scores by
        the lower template number, then by row, then by column.

    Raises
    ------
    TypeError
        For arrays of another dtype (int32, complex64, ...), a 3-D image,
        or arguments of the wrong type.
    ValueError
        For a template larger than the image, templates of mixed shapes or
        none, a mask of another shape than the templates', NaN or infinite
        values in a float operand, an argument outside its range, or a call
        that would need more than the memory limit.

    Notes
    -----
    The rules, in order:

    1. Only positions where the template lies wholly inside the image are
       searched (as OpenCV and scikit-image score), unless border=True.
    2. A position is a candidate when its score (or modulus) is a number,
       at least min_score, and not below any of its 8 searched neighbours
       (a local maximum). NaN never matches: a template whose pixels are
       all equal has no match.
    3. Candidates are taken best first; one whose Tr x Tc window overlaps
       the window of a match already kept -- of any template -- by more
       than half of its area is dropped, and so is one closer than
       min_distance to a match kept.
    4. With subpixel=True, a quadratic surface is fitted by least squares
       to the scores of the 3 x 3 positions around each match, and its
       vertex is the position when it lies less than half a pixel away on
       both axes; otherwise each axis is fitted alone, and keeps its whole
       number at the edge of the positions searched or where the scores
       along it are not concave.

    The score map itself is ncc(image, template, mask=mask) (or
    mult_ncc's best) in its "same" mode; a match's row and column index
    it, anchored as ncc anchors the template, so a match at (row, col) has
    the template's top-left corner at (row - (Tr - 1) // 2,
    col - (Tc - 1) // 2). Two uint8 operands are scored on the 8-bit path,
    any other mix on the float path (float64 rounded to float32), as ncc
    scores them. With absolute=True and a stack, each match's sign is that
    of its own template's score at its place, under the same mask rule.
    ``np.nanargmax`` over that map would also look at the border band,
    where a template scored against the zeros outside the image can beat
    its true place (contrast-inverted and rotated templates often do).

    Examples
    --------
    >>> import numpy as np, ocelo
    >>> scene = np.random.default_rng(0).integers(0, 256, (64, 80), dtype=np.uint8)
    >>> ocelo.find_matches(scene, scene[20:31, 30:41], top=1)[0][:2]
    (25, 35)
    """
    found = _ocelo._find_matches(image, templates, min_score, top, min_distance, absolute, mask, border, subpixel)
    return [Match(*m) for m in found]


class Circle(NamedTuple):
    """A circle found by circles: centre row and column, radius in pixels,
    the votes of its accumulator cell, and its kind: "bright" for a bright
    disc on a darker ground, "dark" for a dark one."""

    row: int
    col: int
    radius: int
    votes: float
    kind: str = "bright"


def circles(
    image: np.ndarray,
    rmin: int,
    rmax: int,
    step: int = 1,
    spread: int = 1,
    thresholds: Tuple[float, float] = (50.0, 150.0),
    aperture: int = 3,
    count: int = 5,
    polarity: str = "bright",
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
    rmin, rmax : int
        1 ... 100000, rmin <= rmax.
    step : int
        1 ... 100000.
    spread : int
        0 ... 100.
    thresholds : (float, float)
        Finite numbers.
    count : int
        1 ... 1000000.
    polarity : str
        "bright", "dark" or "both".
    nested : bool
        Keep circles whose centres lie inside stronger ones.
    min_votes : float
        0 or more, finite.

    Returns
    -------
    list of Circle

    Raises
    ------
    ValueError
        For an argument outside its range (as the ocelo command refuses
        it), or a search that would need more than the memory limit.
    ocelo.Error
        For an aperture that OpenCV refuses.
    """
    found = _ocelo._circles(
        image, rmin, rmax, step, spread, tuple(thresholds), aperture, count, polarity, nested, min_votes
    )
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
