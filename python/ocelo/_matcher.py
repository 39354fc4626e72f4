"""Matcher: a template prepared once for the scenes of one shape."""

from __future__ import annotations

from typing import List, Optional, Tuple

import numpy as np
import numpy.typing as npt

from . import _ocelo
from ._records import Match
from ._public import public
from ._types import Image, Mask, NccMode

_Prepared = _ocelo.Matcher


@public
class Matcher(_Prepared):
    """A template prepared for scenes of one shape.

    The template's spectrum at the scenes' transform size, its weights and
    the transform buffers are made once; each scene is then scored exactly
    as ``ncc(scene, template, mask=mask)`` scores it, to the bit, for less
    work: the frames of a video, a batch of images of one size.

    Parameters
    ----------
    template : ndarray (Tr, Tc)
        uint8, uint16, int16, float32, float64 or bool, as ncc takes it.
    shape : (int, int)
        The scenes' (rows, cols), at least the template's on both sides.
    mask : None, bool or ndarray (Tr, Tc), default None
        As ncc's: True leaves the template's pixels of value 0 out of its
        mean and norm; an array of the template's shape is the exact rule.

    Attributes
    ----------
    shape : (int, int)
        The scenes' (rows, cols).
    template_shape : (int, int)
        The template's (rows, cols).

    Raises
    ------
    TypeError
        For a template or mask of another dtype or kind, or a 3-D template.
    ValueError
        For a shape that is not two sides of 1 or more, a template larger
        than it, a mask of another shape, NaN or infinite template values,
        or a template that would need more than the memory limit.

    See Also
    --------
    ncc, find_matches : the calls that a Matcher repeats for one template.

    Notes
    -----
    Two uint8 operands (template and scene) are scored on the 8-bit path,
    any other mix on the float path, as ncc chooses: a uint8 template
    prepares its float form at its first scene of another dtype. One
    Matcher may score scenes from several Python threads at once; each call
    works without the GIL, in the kept buffers or, while another call holds
    them, in its own. A Matcher is not picklable: send the template and
    make one on each worker.

    Examples
    --------
    >>> import numpy as np, ocelo
    >>> rng = np.random.default_rng(0)
    >>> frames = rng.integers(0, 256, (3, 64, 80), dtype=np.uint8)
    >>> matcher = ocelo.Matcher(frames[0, 20:31, 30:41], frames.shape[1:])
    >>> matcher.shape, matcher.template_shape
    ((64, 80), (11, 11))
    >>> bool(np.array_equal(matcher.ncc(frames[1]), ocelo.ncc(frames[1], frames[0, 20:31, 30:41])))
    True
    >>> matcher.find(frames[0], top=1)[0][:2]
    (25, 35)
    """

    def __init__(self, template: Image, shape: Tuple[int, int], mask: Mask = None) -> None:
        _Prepared.__init__(self, template, shape, mask)

    def ncc(self, image: Image, mode: NccMode = "same") -> npt.NDArray[np.float32]:
        """The scores of the prepared template over a scene:
        ``ncc(scene, template, mask=mask, mode=mode)``, to the bit.

        Parameters
        ----------
        image : ndarray (rows, cols)
            The scene, of the prepared shape; uint8, uint16, int16, float32,
            float64 or bool.
        mode : {"same", "valid"}, default "same"
            As ncc's.

        Returns
        -------
        ndarray of float32
            (rows, cols) for "same"; (rows - Tr + 1, cols - Tc + 1) for
            "valid".

        Raises
        ------
        TypeError
            For a scene of another dtype or a 3-D one.
        ValueError
            For a scene of another shape, NaN or infinite values in a float
            scene, another mode, or a call that would need more than the
            memory limit.

        See Also
        --------
        ncc

        Examples
        --------
        >>> import numpy as np, ocelo
        >>> scene = np.random.default_rng(1).random((40, 50), dtype=np.float32)
        >>> matcher = ocelo.Matcher(scene[5:14, 6:13], scene.shape)
        >>> matcher.ncc(scene, mode="valid").shape
        (32, 44)
        """
        return _Prepared.ncc(self, image, mode)

    def find(
        self,
        image: Image,
        *,
        min_score: Optional[float] = None,
        top: Optional[int] = None,
        min_distance: Optional[float] = None,
        absolute: bool = False,
        border: bool = False,
        subpixel: bool = False,
    ) -> List[Match]:
        """The matches of the prepared template in a scene, best first: what
        ``find_matches(scene, template, mask=mask, ...)`` finds, by its rules.

        Parameters
        ----------
        image : ndarray (rows, cols)
            The scene, of the prepared shape, as ncc takes it.
        min_score, top, min_distance, absolute, border, subpixel
            As find_matches's.

        Returns
        -------
        list of Match

        Raises
        ------
        TypeError, ValueError
            As ncc and find_matches raise them.

        See Also
        --------
        find_matches

        Examples
        --------
        >>> import numpy as np, ocelo
        >>> scene = np.random.default_rng(2).integers(0, 256, (48, 60), dtype=np.uint8)
        >>> ocelo.Matcher(scene[10:19, 12:21], scene.shape).find(scene, top=1)[0][:2]
        (14, 16)
        """
        return _Prepared.find(
            self,
            image,
            min_score=min_score,
            top=top,
            min_distance=min_distance,
            absolute=absolute,
            border=border,
            subpixel=subpixel,
        )
