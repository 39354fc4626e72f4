# Type stubs of the extension module; the docstrings hold shapes and conventions.
from os import PathLike
from typing import List, Literal, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

from ._records import Match

Mode = Literal["full", "same", "valid"]
ConvMethod = Literal["fft", "direct", "auto"]
Method = Union[
    Literal["sqdiff", "sqdiff_normed", "ccorr", "ccorr_normed", "ccoeff", "ccoeff_normed"], int
]
Stack = Union[npt.NDArray[np.generic], Sequence[npt.NDArray[np.generic]]]
Path = Union[str, "PathLike[str]"]
Image = npt.NDArray[np.generic]  # uint8, uint16, int16, float32, float64 or bool, (rows, cols)
Mask = Union[None, bool, npt.NDArray[np.generic]]
NccMode = Literal["same", "valid"]

class Error(RuntimeError): ...

class Matcher:
    def __init__(self, template: Image, shape: Tuple[int, int], mask: Mask = None) -> None: ...
    def ncc(self, image: Image, mode: NccMode = "same") -> npt.NDArray[np.float32]: ...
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
    ) -> List[Match]: ...
    @property
    def shape(self) -> Tuple[int, int]: ...
    @property
    def template_shape(self) -> Tuple[int, int]: ...

def convolve(
    a: npt.NDArray[np.generic], b: npt.NDArray[np.generic], mode: Mode = "full", method: ConvMethod = "fft"
) -> npt.NDArray[np.generic]: ...
def _convolve_method(a_shape: Tuple[int, int], b_shape: Tuple[int, int], mode: Mode = "full") -> str: ...
def convolve_stack(
    image: npt.NDArray[np.complex64], kernels: Stack, mode: Mode = "full"
) -> npt.NDArray[np.complex64]: ...
def phase_only_filter(
    a: npt.NDArray[np.complex64], b: npt.NDArray[np.complex64], mode: Mode = "full"
) -> npt.NDArray[np.complex64]: ...
def ncc(image: Image, template: Image, mask: Mask = None, mode: NccMode = "same") -> npt.NDArray[np.float32]: ...
def mult_ncc(
    image: Image, templates: Stack, absolute: bool = False, mask: Mask = None, mode: NccMode = "same"
) -> Tuple[npt.NDArray[np.float32], npt.NDArray[np.int16]]: ...
def match_template(
    image: npt.NDArray[np.generic], template: npt.NDArray[np.generic], method: Method = "ccoeff_normed"
) -> npt.NDArray[np.float32]: ...
def gradient(image: npt.NDArray[np.uint8], aperture: int = 3) -> npt.NDArray[np.complex64]: ...
def gaussian(image: npt.NDArray[np.generic], sigma: float) -> npt.NDArray[np.generic]: ...
def canny(
    image: npt.NDArray[np.uint8], threshold1: float, threshold2: float, aperture: int = 3
) -> npt.NDArray[np.bool_]: ...
def pyrdown(image: npt.NDArray[np.uint8]) -> npt.NDArray[np.uint8]: ...
def pyramid(image: npt.NDArray[np.uint8]) -> Tuple[npt.NDArray[np.uint8], npt.NDArray[np.int32]]: ...
def pyramid_to_image(boxes: npt.NDArray[np.int32], row: int, col: int) -> Optional[Tuple[int, int, int]]: ...
def circle_accumulator(
    image: npt.NDArray[np.uint8],
    mask: npt.NDArray[np.bool_],
    rmin: int,
    rmax: int,
    step: int = 1,
    spread: int = 1,
    aperture: int = 3,
) -> npt.NDArray[np.float32]: ...
def _circles(
    image: npt.NDArray[np.uint8],
    rmin: int,
    rmax: int,
    step: int,
    spread: int,
    thresholds: Tuple[float, float],
    aperture: int,
    count: int,
    polarity: Literal["bright", "dark", "both"],
    nested: bool,
    min_votes: float,
) -> List[Tuple[int, int, int, float, str]]: ...
def _find_matches(
    image: Image,
    templates: Union[Image, Sequence[Image]],
    min_score: Optional[float],
    top: Optional[int],
    min_distance: Optional[float],
    absolute: bool,
    mask: Mask,
    border: bool,
    subpixel: bool,
) -> List[Tuple[Union[int, float], Union[int, float], float, int]]: ...
def _eliminate_outliers(
    points0: npt.ArrayLike,
    points1: npt.ArrayLike,
    status: Optional[npt.ArrayLike],
    errors: Optional[npt.ArrayLike],
    minimum: int,
    max_error: float,
    min_distance: int,
    rel_tol: float,
    abs_tol: float,
) -> Tuple[npt.NDArray[np.int32], npt.NDArray[np.float32], Tuple[float, float]]: ...
def is_outlier(dx: float, dy: float, median_dx: float, median_dy: float, rel_tol: float, abs_tol: float) -> bool: ...
def median(values: Sequence[float]) -> float: ...
def read(path: Path, kind: Literal["grey", "colour", "binary", "float"] = "grey") -> npt.NDArray[np.generic]: ...
def write(path: Path, image: npt.NDArray[np.generic]) -> None: ...
def set_memory_limit(nbytes: Optional[int] = None) -> None: ...
def get_memory_limit() -> int: ...
