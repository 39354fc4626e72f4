"""The cross-correlations' float path (every operand but two uint8 ones)
against scikit-image's match_template in double precision and a direct
double-precision sum: data far from 0 with a tiny range, values in [0, 1],
16-bit photographs, signed 16-bit data and binary images.

Scores are compared where the window's standard deviation is at least 1e-4
of the image's range; below that a score is mostly the rounding of the
data (and both sides may call such a window flat)."""

import numpy as np
import pytest
from numpy.lib.stride_tricks import sliding_window_view
from skimage import data
from skimage.feature import match_template

import ocelo


def offset_float32(rng):
    # 5e6 +- 1e4 in float32: steps of 0.5 on values of 5e6.
    ramp = np.add.outer(np.arange(90), np.arange(110)) * 40.0
    return (5e6 - 4e3 + ramp + rng.uniform(-6e3, 6e3, (90, 110))).astype(np.float32)


def unit_float64(rng):
    return rng.random((80, 96))


def photo_uint16(rng):
    photo = data.camera()[150:300, 180:360].astype(np.uint16) * 257
    return photo + rng.integers(0, 64, photo.shape, dtype=np.uint16)


def signed_int16(rng):
    photo = data.camera()[40:160, 200:330].astype(np.int32) * 100 - 12800
    return (photo + rng.integers(-50, 50, photo.shape)).astype(np.int16)


def binary(rng):
    # Blocks of 4 x 4 pixels, a few single pixels flipped.
    blocks = np.kron(rng.random((23, 25)) > 0.5, np.ones((4, 4), bool))
    return blocks ^ (rng.random(blocks.shape) > 0.97)


KINDS = {
    "float32 of 5e6 +- 1e4": offset_float32,
    "float64 in [0, 1]": unit_float64,
    "uint16 photograph": photo_uint16,
    "int16 with negative values": signed_int16,
    "bool": binary,
}

# Template (top, left, rows, cols), cut from the image; odd and even sides.
CUTS = [(12, 20, 11, 9), (30, 41, 8, 14), (5, 60, 1, 7), (40, 10, 25, 25)]


def as_float32_values(array):
    """The values the float path scores: float32 roundings, in double."""
    return np.asarray(array).astype(np.float32).astype(np.float64)


def varied_windows(image, tr, tc):
    """Valid positions whose window's standard deviation is at least 1e-4 of
    the image's range."""
    values = as_float32_values(image)
    spread = sliding_window_view(values, (tr, tc)).std(axis=(-2, -1))
    return spread >= 1e-4 * (values.max() - values.min())


def template_of(image, cut, rng):
    top, left, tr, tc = cut
    template = np.array(image[top : top + tr, left : left + tc])
    if template.dtype == bool:
        template[0, :] = ~template[0, :]  # a binary cut may well be flat
    elif template.size > 1:
        template.flat[::5] = template.flat[::-5]  # not the image's own window
    return template


@pytest.mark.parametrize("cut", CUTS, ids=[f"{c[2]}x{c[3]}" for c in CUTS])
@pytest.mark.parametrize("kind", KINDS)
def test_valid_mode_is_skimage_match_template_without_padding(kind, cut):
    rng = np.random.default_rng(7)
    image = KINDS[kind](rng)
    template = template_of(image, cut, rng)
    got = ocelo.ncc(image, template, mode="valid")
    expected = match_template(as_float32_values(image), as_float32_values(template), pad_input=False)
    assert got.dtype == np.float32 and got.shape == expected.shape
    varied = varied_windows(image, *template.shape)
    assert varied.mean() > 0.5
    np.testing.assert_allclose(got[varied], expected[varied], rtol=0, atol=1e-5)


@pytest.mark.parametrize("kind", KINDS)
def test_same_mode_is_skimage_with_zero_padding_for_odd_sides(kind):
    rng = np.random.default_rng(8)
    image = KINDS[kind](rng)
    template = template_of(image, (12, 20, 11, 9), rng)
    tr, tc = template.shape
    got = ocelo.ncc(image, template)
    expected = match_template(as_float32_values(image), as_float32_values(template), pad_input=True)
    assert got.shape == image.shape
    padded = np.pad(as_float32_values(image), ((tr // 2, tr // 2), (tc // 2, tc // 2)))
    spread = sliding_window_view(padded, (tr, tc)).std(axis=(-2, -1))
    varied = spread >= 1e-4 * (padded.max() - padded.min())
    np.testing.assert_allclose(got[varied], expected[varied], rtol=0, atol=1e-5)


def direct_score(image, template, i, j):
    """The score at result pixel (i, j) of "same" mode, by its definition in
    double precision: the template's anchor pixel over (i, j), pixels
    outside the image counting as 0; a flat window scores 0."""
    tr, tc = template.shape
    t = as_float32_values(template)
    padded = np.pad(as_float32_values(image), ((tr, tr), (tc, tc)))
    r0, c0 = i - (tr - 1) // 2 + tr, j - (tc - 1) // 2 + tc
    w = padded[r0 : r0 + tr, c0 : c0 + tc]
    t, w = t - t.mean(), w - w.mean()
    if not w.any():
        return 0.0
    return (t * w).sum() / np.sqrt((t * t).sum() * (w * w).sum())


@pytest.mark.parametrize("template_shape", [(7, 9), (6, 4)])
@pytest.mark.parametrize("kind", KINDS)
def test_border_positions_match_a_direct_sum(kind, template_shape):
    rng = np.random.default_rng(9)
    image = KINDS[kind](rng)
    rows, cols = image.shape
    template = template_of(image, (20, 30, *template_shape), rng)
    got = ocelo.ncc(image, template)
    for i, j in [(0, 0), (0, cols - 1), (rows - 1, 0), (rows - 1, cols - 1), (1, cols // 2), (rows // 2, 2),
                 (rows - 2, cols - 3)]:
        assert got[i, j] == pytest.approx(direct_score(image, template, i, j), abs=1e-5), (i, j)


@pytest.mark.parametrize("kind", KINDS)
def test_the_template_scores_one_at_its_place_and_valid_is_cut_from_same(kind):
    rng = np.random.default_rng(10)
    image = KINDS[kind](rng)
    template = np.array(image[20:31, 30:38])
    same = ocelo.ncc(image, template)
    valid = ocelo.ncc(image, template, mode="valid")
    np.testing.assert_array_equal(valid, same[5 : 5 + valid.shape[0], 3 : 3 + valid.shape[1]])
    assert valid[20, 30] == pytest.approx(1.0, abs=1e-6)


def test_float64_operands_are_scored_as_their_float32_roundings():
    # Values apart by less than float32's step at 1e6 are one value there.
    rng = np.random.default_rng(11)
    image = 1e6 + rng.integers(0, 50, (40, 50)) + rng.uniform(-0.01, 0.01, (40, 50))
    template = image[10:19, 15:22]
    np.testing.assert_array_equal(ocelo.ncc(image, template),
                                  ocelo.ncc(image.astype(np.float32), template.astype(np.float32)))


@pytest.mark.parametrize("kind", KINDS)
def test_mixed_dtypes_take_the_float_path(kind):
    rng = np.random.default_rng(12)
    image = KINDS[kind](rng)
    template = template_of(image, (12, 20, 11, 9), rng)
    expected = ocelo.ncc(image.astype(np.float32), template.astype(np.float32))
    np.testing.assert_array_equal(ocelo.ncc(image, template.astype(np.float64)), expected)
    if image.dtype != np.uint8:
        # uint8 with anything else is the float path too.
        small = (np.asarray(image, np.float64) % 256).astype(np.uint8)
        np.testing.assert_array_equal(ocelo.ncc(small, template.astype(np.float32)),
                                      ocelo.ncc(small.astype(np.float32), template.astype(np.float32)))


@pytest.mark.parametrize("absolute", [False, True])
@pytest.mark.parametrize("kind", ["float32 of 5e6 +- 1e4", "uint16 photograph", "int16 with negative values"])
def test_mult_ncc_keeps_each_positions_best_template(kind, absolute):
    rng = np.random.default_rng(13)
    image = KINDS[kind](rng)
    a = np.array(image[10:19, 12:19])
    b = np.array(image[40:49, 60:67])
    inverted = (a.max() - a).astype(a.dtype) if a.dtype != np.float32 else -a
    templates = [a, b, inverted, a]  # the last repeats the first
    for mode in ("same", "valid"):
        best, index = ocelo.mult_ncc(image, templates, absolute=absolute, mode=mode)
        per_template = np.stack([ocelo.ncc(image, t, mode=mode) for t in templates])
        if absolute:
            per_template = np.abs(per_template)
        assert best.dtype == np.float32 and index.dtype == np.int16
        assert best.shape == index.shape == per_template.shape[1:]
        np.testing.assert_allclose(best, per_template.max(axis=0), rtol=0, atol=1e-6)
        chosen = np.take_along_axis(per_template, index[None].astype(np.intp), axis=0)[0]
        np.testing.assert_allclose(chosen, best, rtol=0, atol=1e-6)
        # Where one template leads clearly, it is the one chosen; the repeat
        # of template 0 is never chosen over it.
        ordered = np.sort(per_template[:3], axis=0)
        clear = ordered[-1] - ordered[-2] > 1e-4
        np.testing.assert_array_equal(index[clear], per_template[:3].argmax(axis=0)[clear])
        assert not (index == 3).any()
    best, index = ocelo.mult_ncc(image, templates, absolute=absolute, mode="valid")
    assert index[40, 60] == 1 and best[40, 60] == pytest.approx(1.0, abs=1e-6)
    assert (index[10, 12], best[10, 12]) == (0, pytest.approx(1.0, abs=1e-6))
