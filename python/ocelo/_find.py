"""The matches of one template or a stack of them: the library's search
over the scores of ncc or mult_ncc."""

from __future__ import annotations

from typing import List, Optional, Sequence, Union

from . import _ocelo
from ._public import public
from ._records import Match
from ._types import Image, Mask


@public
def find_matches(
    image: Image,
    templates: Union[Image, Sequence[Image]],
    *,
    min_score: Optional[float] = None,
    top: Optional[int] = None,
    min_distance: Optional[float] = None,
    absolute: bool = False,
    mask: Mask = None,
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
    absolute : bool, default False
        Rank by the modulus of the score, so that a contrast-inverted copy
        matches too; the score returned keeps its sign.
    mask : None, bool or ndarray (Tr, Tc), default None
        As ncc's, one mask for every template. An array of the templates'
        shape (nonzero elements count) is the exact rule, OpenCV's masked
        TM_CCOEFF_NORMED; True leaves the templates' pixels of value 0 out
        of their mean and norm while the window's statistics cover the
        whole window (ncc's older rule).
    border : bool, default False
        Also positions where the template reaches past the image, scored
        against zeros outside it.
    subpixel : bool, default False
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

    See Also
    --------
    ncc, mult_ncc : the scores searched.
    Matcher.find : the same search for many scenes of one shape.
    Match : what each match holds.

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

    A contrast-inverted copy matches with absolute=True, its score keeping
    its sign:

    >>> template = scene[20:31, 30:41]
    >>> match = ocelo.find_matches(scene, [255 - template], absolute=True, top=1)[0]
    >>> match.row, match.col, round(match.score, 4), match.template
    (25, 35, -1.0, 0)
    """
    found = _ocelo._find_matches(image, templates, min_score, top, min_distance, absolute, mask, border, subpixel)
    return [Match(*m) for m in found]
