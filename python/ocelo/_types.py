"""Annotations shared by the package's modules; the extension's stub
(_ocelo.pyi) declares the same ones for the compiled functions."""

from os import PathLike
from typing import Literal, Sequence, Union

import numpy as np
import numpy.typing as npt

Array = npt.NDArray[np.generic]
# uint8, uint16, int16, float32, float64 or bool, (rows, cols)
Image = npt.NDArray[np.generic]
Stack = Union[npt.NDArray[np.generic], Sequence[npt.NDArray[np.generic]]]
Mask = Union[None, bool, npt.NDArray[np.generic]]
Path = Union[str, "PathLike[str]"]
Mode = Literal["full", "same", "valid"]
NccMode = Literal["same", "valid"]
ConvMethod = Literal["fft", "direct", "auto"]
Method = Union[Literal["sqdiff", "sqdiff_normed", "ccorr", "ccorr_normed", "ccoeff", "ccoeff_normed"], int]
