"""The memory limit that every call and read is checked against."""

from __future__ import annotations

from typing import Optional

from . import _ocelo
from ._public import public


@public
def set_memory_limit(nbytes: Optional[int] = None) -> None:
    """Sets the memory limit, in bytes, that every call and read is checked against.

    Parameters
    ----------
    nbytes : int or None, default None
        The limit; None (or no argument) brings back the default, a quarter
        of the machine's physical memory or of its control group's limit
        when that is lower. The limit is the whole process's, shared by its
        threads.

    Raises
    ------
    ValueError
        For a limit that is not positive.
    TypeError
        For anything but an int or None.

    See Also
    --------
    get_memory_limit

    Notes
    -----
    A call whose estimate (the transform buffers, stacks, accumulators and
    results it would hold, from its arrays' shapes) passes the limit raises
    ValueError before any array is copied, e.g. "mult_ncc: the stack would
    need 27204 MiB, more than the memory limit of 12000 MiB
    (ocelo.set_memory_limit) (Erro zkMultNCC: memoria insuficiente: ...)".
    read checks the file's header claim before decoding, as Pillow refuses
    a decompression bomb.

    Examples
    --------
    >>> import numpy as np, ocelo
    >>> ocelo.set_memory_limit(1 << 20)
    >>> ocelo.get_memory_limit()
    1048576
    >>> try:
    ...     ocelo.ncc(np.zeros((2000, 2000), np.uint8), np.zeros((9, 9), np.uint8))
    ... except ValueError:
    ...     print("refused before any work")
    refused before any work
    >>> ocelo.set_memory_limit()          # back to the default
    >>> ocelo.get_memory_limit() > 1 << 20
    True
    """
    _ocelo.set_memory_limit(nbytes)


@public
def get_memory_limit() -> int:
    """The memory limit in force, in bytes.

    Returns
    -------
    int
        The limit set by set_memory_limit, or the default.

    See Also
    --------
    set_memory_limit

    Examples
    --------
    >>> import ocelo
    >>> ocelo.get_memory_limit() > 0
    True
    """
    return _ocelo.get_memory_limit()
