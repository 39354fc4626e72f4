"""The package's exception for the library's own reports."""

from ._ocelo import Error
from ._public import public

# The extension makes the class; the package gives it its name in tracebacks
# and its documentation.
public(Error)
Error.__doc__ = """A report of the library, or of OpenCV on its behalf.

    A RuntimeError; str() is an English sentence, then the report itself
    in parentheses (the library's message, or OpenCV's words after
    "OpenCV: "). Bad arguments that the package checks itself raise
    TypeError or ValueError instead, and so does a call that would need
    more than the memory limit.

    See Also
    --------
    set_memory_limit : the limit whose refusals are ValueError.

    Examples
    --------
    >>> import numpy as np, ocelo
    >>> try:
    ...     ocelo.convolve(np.zeros((0, 4), np.float32), np.ones((1, 1), np.float32))
    ... except ocelo.Error as error:
    ...     print(type(error).__name__, isinstance(error, RuntimeError))
    ...     print(error)
    Error True
    An input image has no pixels. (Erro zkConv: matriz vazia)
    """
