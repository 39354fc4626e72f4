"""The named tuples that the package's searches return. Their annotations
stay evaluated (no postponed annotations here): a named tuple's signature
shows them as written only then."""

from typing import NamedTuple, Tuple, Union

import numpy as np

from ._public import public


@public
class Match(NamedTuple):
    """A match found by find_matches or Matcher.find.

    Attributes
    ----------
    row, col : int or float
        The image pixel under the template's anchor pixel
        ((Tr - 1) // 2, (Tc - 1) // 2): ints, or floats with subpixel=True.
    score : float
        The score there, signed, as ncc scores it.
    template : int
        The template's number in the stack (0 for a single template).

    See Also
    --------
    find_matches

    Examples
    --------
    >>> import numpy as np, ocelo
    >>> scene = np.random.default_rng(0).integers(0, 256, (40, 50), dtype=np.uint8)
    >>> match = ocelo.find_matches(scene, scene[10:19, 20:27], top=1)[0]
    >>> match.row, match.col, match.template      # the template's anchor (4, 3) at (14, 23)
    (14, 23, 0)
    """

    row: Union[int, float]
    col: Union[int, float]
    score: float
    template: int


@public
class Circle(NamedTuple):
    """A circle found by circles.

    Attributes
    ----------
    row, col : int
        The centre, in pixels.
    radius : int
        In pixels.
    votes : float
        The votes of its accumulator cell.
    kind : str, default "bright"
        "bright" for a bright disc on a darker ground, "dark" for a dark
        one.

    See Also
    --------
    circles

    Examples
    --------
    >>> import ocelo
    >>> circle = ocelo.Circle(30, 25, 12, 96.0)
    >>> circle.radius, circle.kind
    (12, 'bright')
    """

    row: int
    col: int
    radius: int
    votes: float
    kind: str = "bright"


@public
class Motions(NamedTuple):
    """The points kept by eliminate_outliers, in their given order.

    Attributes
    ----------
    positions : ndarray of int32 (n, 2)
        x, y: the first positions, rounded half to even.
    motions : ndarray of float32 (n, 2)
        dx, dy.
    median : (float, float)
        The median motion (dx, dy) of the points before outliers were
        removed.

    See Also
    --------
    eliminate_outliers

    Examples
    --------
    >>> import numpy as np, ocelo
    >>> start = np.array([[2.5, 4.0], [3.5, 6.0]], np.float32)
    >>> kept = ocelo.eliminate_outliers(start, start + 1, minimum=1, rel_tol=0.0, abs_tol=1.0)
    >>> kept.positions.tolist(), kept.motions.tolist(), kept.median   # 2.5 and 3.5 round to even
    ([[2, 4], [4, 6]], [[1.0, 1.0], [1.0, 1.0]], (1.0, 1.0))
    """

    positions: np.ndarray
    motions: np.ndarray
    median: Tuple[float, float]
