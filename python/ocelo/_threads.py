"""The number of threads the library's parallel work uses."""

from __future__ import annotations

from typing import Optional

from . import _ocelo
from ._public import public


@public
def set_num_threads(n: Optional[int] = None) -> None:
    """Sets the number of threads that the library's parallel work uses.

    Parameters
    ----------
    n : int or None, default None
        The count, 1 ... 1024 (1 runs every call on the calling thread
        alone); None (or no argument) brings back OpenCV's default, one
        thread per core that the process may run on.

    Raises
    ------
    ValueError
        For a count outside 1 ... 1024.
    TypeError
        For anything but an int or None.

    See Also
    --------
    get_num_threads

    Notes
    -----
    The count is OpenCV's own (``cv::setNumThreads``), so it is shared with
    ``cv2`` in the same process and governs every thread that the library
    starts. The results are the same, to the bit, whatever the count. A
    count set here is the user's choice: the functions of ``ocelo.dask``
    keep to it on a Dask worker instead of the worker's thread count (and
    come back to it after a call given another ``threads``), until
    ``set_num_threads(None)``. Changing the count while other threads of the
    process are inside the library's parallel work is not safe (OpenCV
    rebuilds its pool); set it before the work starts.

    Examples
    --------
    >>> import ocelo
    >>> ocelo.set_num_threads(2)
    >>> ocelo.get_num_threads()
    2
    >>> ocelo.set_num_threads(None)
    """
    _ocelo.set_num_threads(n)


@public
def get_num_threads() -> int:
    """The number of threads that the library's parallel work uses.

    Returns
    -------
    int
        The count set by set_num_threads (or by cv2.setNumThreads, which is
        the same setting), or OpenCV's default.

    See Also
    --------
    set_num_threads

    Examples
    --------
    >>> import ocelo
    >>> ocelo.set_num_threads(3)
    >>> ocelo.get_num_threads()
    3
    >>> ocelo.set_num_threads(None)
    """
    return _ocelo.get_num_threads()
