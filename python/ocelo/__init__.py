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

Every function shows its parameters (``inspect.signature``, ``help``) and
documents its shapes, dtypes, errors and conventions in its docstring;
``ocelo.batch`` runs a template over many files on Dask's workers.

Examples
--------
>>> import numpy as np, ocelo
>>> scene = np.random.default_rng(0).integers(0, 256, (48, 64), dtype=np.uint8)
>>> best = ocelo.find_matches(scene, scene[10:19, 20:29], top=1)[0]
>>> best.row, best.col, round(best.score, 4)
(14, 24, 1.0)
"""

from ._circles import circle_accumulator, circles
from ._errors import Error
from ._files import read, write
from ._filters import canny, gaussian, gradient
from ._find import find_matches
from ._freq import convolve, convolve_stack, phase_only_filter
from ._match import match_template, mult_ncc, ncc
from ._matcher import Matcher
from ._memory import get_memory_limit, set_memory_limit
from ._pyramids import pyramid, pyramid_to_image, pyrdown
from ._records import Circle, Match, Motions
from ._threads import get_num_threads, set_num_threads
from ._track import eliminate_outliers, is_outlier, median
from ._version import __version__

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
    "get_num_threads",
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
    "set_num_threads",
    "write",
]
