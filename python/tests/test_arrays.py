"""Arguments of any layout give what their C-contiguous copies give, and
results are arrays of their own."""

import numpy as np
import pytest

import ocelo
from conftest import random_grey, random_real

GREY = random_grey((40, 50), 1)
TEMPLATE = GREY[10:17, 20:29].copy()
REAL = random_real((30, 36), 2)
KERNEL = random_real((5, 3), 3)


def read_only(array):
    view = array.view()
    view.flags.writeable = False
    return view


LAYOUTS = {
    "fortran": np.asfortranarray,
    "strided": lambda a: np.repeat(np.repeat(a, 2, axis=0), 3, axis=1)[::2, ::3],
    "reversed": lambda a: a[::-1, ::-1].copy()[::-1, ::-1],
    "read_only": read_only,
    "big_endian": lambda a: a.astype(a.dtype.newbyteorder(">")),
}


@pytest.mark.parametrize("layout", LAYOUTS)
def test_every_layout_gives_the_contiguous_result(layout):
    make = LAYOUTS[layout]
    assert np.array_equal(make(GREY), GREY)
    np.testing.assert_array_equal(ocelo.ncc(make(GREY), make(TEMPLATE)), ocelo.ncc(GREY, TEMPLATE))
    np.testing.assert_array_equal(ocelo.convolve(make(REAL), make(KERNEL)), ocelo.convolve(REAL, KERNEL))
    colour = np.dstack([GREY, 255 - GREY, GREY // 2])
    np.testing.assert_array_equal(ocelo.pyrdown(make(colour)), ocelo.pyrdown(colour))


def test_results_own_their_memory_and_outlive_the_call():
    scores = ocelo.ncc(GREY, TEMPLATE)
    assert scores.flags.c_contiguous and scores.flags.writeable
    scores[0, 0] = 5.0  # the result is the caller's to change
    again = ocelo.ncc(GREY, TEMPLATE)
    assert again[0, 0] != 5.0
    del again
    views = [scores[3:9, 4:12] for _ in range(3)]
    del scores
    assert all(np.isfinite(v).any() for v in views)


def test_colour_results_are_rows_cols_three_in_red_green_blue():
    colour = np.zeros((8, 8, 3), np.uint8)
    colour[..., 0] = 200  # red
    half = ocelo.pyrdown(colour)
    assert half.shape == (4, 4, 3)
    assert (half[..., 0] == 200).all() and (half[..., 1:] == 0).all()
