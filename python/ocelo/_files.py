"""Reading and writing image files."""

from __future__ import annotations

from typing import Literal

from . import _ocelo
from ._public import public
from ._types import Array, Path


@public
def read(path: Path, kind: Literal["grey", "colour", "binary", "float"] = "grey") -> Array:
    """Reads an image file through OpenCV or the image library, whichever reads it.

    Parameters
    ----------
    path : str or os.PathLike
        The file's name.
    kind : {"grey", "colour", "binary", "float"}, default "grey"
        "grey" gives uint8 (rows, cols); "colour" uint8 (rows, cols, 3) in
        red, green, blue order; "float" float32 (rows, cols), the stored
        values for the library's img, txt and mat files; "binary" bool
        (rows, cols), the file's bits for binary files, else grey values of
        128 or more.

    Returns
    -------
    ndarray
        Of the kind's dtype and shape.

    Raises
    ------
    ValueError
        For a path holding a NUL character or a kind not listed, and,
        before decoding, for a file whose header claims more than
        ocelo.set_memory_limit allows.
    TypeError
        For a path that is not a str path.
    ocelo.Error
        With the library's message, ending with the file's name, for a file
        that neither reader can read.

    See Also
    --------
    write

    Notes
    -----
    Colour comes in red, green, blue order, as Pillow and scikit-image's
    ``imread`` give it; ``cv2.imread`` gives blue, green, red.

    Examples
    --------
    >>> import os, tempfile, numpy as np, ocelo
    >>> image = np.arange(12, dtype=np.uint8).reshape(3, 4) * 20
    >>> with tempfile.TemporaryDirectory() as folder:
    ...     name = os.path.join(folder, "ramp.png")
    ...     ocelo.write(name, image)
    ...     back = ocelo.read(name)
    ...     colour = ocelo.read(name, kind="colour")
    >>> bool(np.array_equal(back, image)), colour.shape
    (True, (3, 4, 3))
    """
    return _ocelo.read(path, kind)


@public
def write(path: Path, image: Array) -> None:
    """Writes an image file; the name's suffix chooses the format and the writer.

    Parameters
    ----------
    path : str or os.PathLike
        The file's name. The library's own suffixes (tga, txt, mat, img,
        jpg, pgm/ppm, and bmp/pbm for binary images) go to the image
        library, float data kept exactly in img, txt and mat; any other
        suffix goes to OpenCV (float data as grey, rounded and saturated).
        The name "tela" shows the image in a window instead and waits for a
        key.
    image : ndarray
        uint8 (rows, cols) grey, uint8 (rows, cols, 3) colour (red, green,
        blue), float32 (rows, cols), or bool (rows, cols).

    Raises
    ------
    ValueError
        For a path holding a NUL character.
    TypeError
        For a path that is not a str path or an image of another dtype.
    ocelo.Error
        For a file that cannot be written.

    See Also
    --------
    read

    Examples
    --------
    >>> import os, tempfile, numpy as np, ocelo
    >>> values = np.array([[0.25, -1.5], [1e6, 3.0]], np.float32)
    >>> with tempfile.TemporaryDirectory() as folder:
    ...     name = os.path.join(folder, "values.img")    # the library's format keeps floats
    ...     ocelo.write(name, values)
    ...     back = ocelo.read(name, kind="float")
    >>> back.tolist()
    [[0.25, -1.5], [1000000.0, 3.0]]
    """
    _ocelo.write(path, image)
