"""Cross-correlations against scikit-image and OpenCV.

Anchor convention: ocelo.ncc gives the score of the template whose pixel
((Tr - 1) // 2, (Tc - 1) // 2) lies over result pixel (i, j), image pixels
outside the image counting as 0. cv2.matchTemplate's element (i, j) puts the
template's top-left corner at (i, j), so ncc[i + (Tr - 1) // 2, j + (Tc - 1) // 2]
is cv2's [i, j] wherever the template lies wholly inside. skimage's
match_template(pad_input=True) pads with zeros and centres the template at
(Tr // 2, Tc // 2) instead, which is the same pixel for odd sides only.
"""

import cv2
import numpy as np
import pytest
from skimage.feature import match_template as skimage_match_template

import ocelo
from conftest import random_grey, structured_grey

CASES = [
    # image shape, template (top, left, rows, cols) cut from it
    ((40, 50), (10, 12, 7, 9)),
    ((33, 27), (3, 4, 5, 5)),
    ((64, 64), (20, 30, 11, 3)),
    ((25, 40), (0, 0, 6, 8)),  # even sides
]


def images(shape, seed):
    return {"random": random_grey(shape, seed), "structured": structured_grey(shape)}


def anchor(side):
    return (side - 1) // 2


@pytest.mark.parametrize("shape,cut", CASES)
@pytest.mark.parametrize("kind", ["random", "structured"])
def test_ncc_inside_matches_cv2_ccoeff_normed(shape, cut, kind):
    image = images(shape, 1)[kind]
    top, left, tr, tc = cut
    template = random_grey((tr, tc), 2) if kind == "structured" else image[top : top + tr, left : left + tc]
    got = ocelo.ncc(image, template)
    assert got.shape == image.shape and got.dtype == np.float32
    expected = cv2.matchTemplate(image, template, cv2.TM_CCOEFF_NORMED)
    inside = got[anchor(tr) : anchor(tr) + expected.shape[0], anchor(tc) : anchor(tc) + expected.shape[1]]
    # Windows of (almost) constant value are where the two may part: ocelo
    # scores a flat window 0, OpenCV clamps its own way.
    window_spread = cv2.matchTemplate(image.astype(np.float32) ** 2, np.ones((tr, tc), np.float32), cv2.TM_CCORR)
    window_mean = cv2.matchTemplate(image.astype(np.float32), np.ones((tr, tc), np.float32), cv2.TM_CCORR)
    varied = window_spread - window_mean**2 / (tr * tc) > 1.0
    np.testing.assert_allclose(inside[varied], expected[varied], atol=2e-4)


@pytest.mark.parametrize("shape,cut", [c for c in CASES if c[1][2] % 2 and c[1][3] % 2])
@pytest.mark.parametrize("kind", ["random", "structured"])
def test_ncc_everywhere_matches_skimage_with_zero_padding(shape, cut, kind):
    image = images(shape, 3)[kind]
    top, left, tr, tc = cut
    template = image[top : top + tr, left : left + tc].copy()
    template[0, 0] ^= 0x55  # not constant even on the structured image
    got = ocelo.ncc(image, template)
    expected = skimage_match_template(image.astype(np.float64), template.astype(np.float64), pad_input=True)
    # Where the window (with its zero padding) is flat the two differ by
    # convention; skimage also zeroes windows of tiny variance.
    padded = np.pad(image.astype(np.float64), ((tr, tr), (tc, tc)))
    sums = cv2.boxFilter(padded, -1, (tc, tr), normalize=False, anchor=(anchor(tc), anchor(tr)))
    squares = cv2.boxFilter(padded**2, -1, (tc, tr), normalize=False, anchor=(anchor(tc), anchor(tr)))
    spread = (squares - sums**2 / (tr * tc))[tr : tr + shape[0], tc : tc + shape[1]]
    varied = spread > 1.0
    np.testing.assert_allclose(got[varied], expected[varied], atol=2e-4)


def test_ncc_scores_one_where_the_template_was_cut_and_minus_one_on_its_negative():
    image = random_grey((30, 30), 4)
    template = image[8:15, 5:10].copy()
    scores = ocelo.ncc(image, template)
    assert scores[8 + 3, 5 + 2] == pytest.approx(1.0, abs=1e-5)
    assert np.unravel_index(np.nanargmax(scores), scores.shape) == (11, 7)
    assert ocelo.ncc(255 - image, template)[11, 7] == pytest.approx(-1.0, abs=1e-5)


def direct_ncc(image, template, mask=False):
    """The score by its definition, in double precision: Pearson correlation
    of the template's weights with the zero-padded window under its anchor."""
    tr, tc = template.shape
    t = template.astype(np.float64)
    used = t != 0 if mask else np.ones_like(t, bool)
    w = np.where(used, t - t[used].mean(), 0.0)
    w /= np.sqrt((w**2).sum())
    padded = np.pad(image.astype(np.float64), ((tr, tr), (tc, tc)))
    out = np.empty(image.shape)
    for i in range(image.shape[0]):
        for j in range(image.shape[1]):
            r0, c0 = i - anchor(tr) + tr, j - anchor(tc) + tc
            window = padded[r0 : r0 + tr, c0 : c0 + tc]
            spread = np.sqrt(((window - window.mean()) ** 2).sum())
            out[i, j] = (1e-9 + (w * window).sum()) / (1e-9 + spread)
    return out


# (24, 8): as tall as the image, its windows reach past both edges.
@pytest.mark.parametrize("template_shape", [(5, 7), (4, 6), (1, 9), (24, 8)])
@pytest.mark.parametrize("mask", [False, True])
@pytest.mark.parametrize("kind", ["random", "structured"])
def test_ncc_matches_a_direct_sum_everywhere(template_shape, mask, kind):
    image = images((24, 28), 12)[kind]
    template = random_grey(template_shape, 13)
    if mask:
        template[: template_shape[0] // 2, :2] = 0
    got = ocelo.ncc(image, template, mask=mask)
    expected = direct_ncc(image, template, mask)
    flat = ~np.isfinite(expected) | (np.abs(expected) > 1.5)  # windows of constant value
    np.testing.assert_allclose(got[~flat], expected[~flat], atol=1e-4)


def test_ncc_of_a_constant_template_is_nan_everywhere():
    scores = ocelo.ncc(random_grey((10, 12), 7), np.full((3, 3), 9, np.uint8))
    assert np.isnan(scores).all()


@pytest.mark.parametrize("absolute", [False, True])
@pytest.mark.parametrize("mask", [False, True])
def test_mult_ncc_keeps_the_best_plane_of_ncc(absolute, mask):
    image = random_grey((36, 44), 8)
    templates = np.stack([image[5:12, 6:13], 255 - image[20:27, 30:37], random_grey((7, 7), 9)])
    best, index = ocelo.mult_ncc(image, templates, absolute=absolute, mask=mask)
    assert best.dtype == np.float32 and index.dtype == np.int16
    per_plane = np.stack([ocelo.ncc(image, t, mask=mask) for t in templates])
    if absolute:
        per_plane = np.abs(per_plane)
    np.testing.assert_allclose(best, per_plane.max(axis=0), atol=1e-5)
    # The template chosen is one whose score is the best (ties to the lowest).
    chosen = np.take_along_axis(per_plane, index[None].astype(np.intp), axis=0)[0]
    np.testing.assert_allclose(chosen, best, atol=1e-5)
    assert index[8, 9] == 0 and best[8, 9] == pytest.approx(1.0, abs=1e-5)
    if absolute:
        # The negative of a window scores -1, which counts as 1.
        assert index[23, 33] == 1 and best[23, 33] == pytest.approx(1.0, abs=1e-5)
    else:
        assert index[23, 33] != 1


def test_mult_ncc_identical_planes_choose_the_lower_and_nan_scores_keep_minus_infinity():
    image = random_grey((20, 20), 10)
    plane = image[2:7, 3:8]
    best, index = ocelo.mult_ncc(image, [np.full((5, 5), 3, np.uint8), plane, plane])
    assert set(np.unique(index)) <= {1}
    flat = ocelo.mult_ncc(image, [np.full((5, 5), 3, np.uint8)])[0]
    assert np.isneginf(flat).all()


METHODS = ["sqdiff", "sqdiff_normed", "ccorr", "ccorr_normed", "ccoeff", "ccoeff_normed"]


@pytest.mark.parametrize("number,name", list(enumerate(METHODS)))
@pytest.mark.parametrize("dtype", [np.uint8, np.float32])
def test_match_template_is_cv2_match_template(number, name, dtype):
    image = random_grey((31, 37), 11).astype(dtype)
    template = image[4:13, 6:11].copy()
    expected = cv2.matchTemplate(image, template, number)
    by_name = ocelo.match_template(image, template, method=name)
    assert by_name.dtype == np.float32 and by_name.shape == (31 - 9 + 1, 37 - 5 + 1)
    np.testing.assert_allclose(by_name, expected, rtol=1e-6, atol=1e-6 * float(np.abs(expected).max()))
    np.testing.assert_array_equal(ocelo.match_template(image, template, method=number), by_name)


# Digests of the 8-bit path's results (the first 16 hex digits of the
# SHA-256 of the result bytes), taken before the module took any dtype but
# uint8: two uint8 operands must still get exactly these scores, with and
# without mask=True.
UINT8_DIGESTS = {
    ("random", "cut", False): "6ba76b612b3aef1c",
    ("random", "cut", True): "a1c054cc8843d65c",
    ("random", "even", False): "23e1852e011b889c",
    ("random", "even", True): "df77683c020dcb37",
    ("structured", "cut", False): "21b5de5908d0b749",
    ("structured", "cut", True): "a9b92267fbace50e",
    ("structured", "even", False): "16a900790093a958",
    ("structured", "even", True): "574a509444354e12",
    ("random", "stack", False, False): "4d0295b6c37240f7",
    ("random", "stack", False, True): "db4451a9190ce77a",
    ("random", "stack", True, False): "4576acd7f331af9e",
    ("random", "stack", True, True): "ba067c662ecaf9da",
    ("structured", "stack", False, False): "7c1adf4fc2d3fada",
    ("structured", "stack", False, True): "3e5d6fbe50caf6a7",
    ("structured", "stack", True, False): "b30f9a28eeb04bb7",
    ("structured", "stack", True, True): "ea0683f293fe2e5c",
}


def digest(*arrays):
    import hashlib

    h = hashlib.sha256()
    for array in arrays:
        h.update(np.ascontiguousarray(array).tobytes())
    return h.hexdigest()[:16]


@pytest.mark.parametrize("case", list(UINT8_DIGESTS), ids=["-".join(map(str, c)) for c in UINT8_DIGESTS])
def test_the_8_bit_path_gives_the_scores_it_gave_before(case):
    image = {"random": random_grey((57, 63), 41), "structured": structured_grey((57, 63))}[case[0]]
    cut = random_grey((57, 63), 41)[10:19, 20:27].copy()
    cut[:2, :2] = 0
    even = random_grey((6, 8), 42)
    even[0] = 0
    if case[1] == "stack":
        source = random_grey((57, 63), 41)
        stack = np.stack([source[30:39, 5:12], 255 - source[10:19, 20:27], cut])
        got = digest(*ocelo.mult_ncc(image, stack, absolute=case[2], mask=case[3]))
    else:
        got = digest(ocelo.ncc(image, {"cut": cut, "even": even}[case[1]], mask=case[2]))
    assert got == UINT8_DIGESTS[case]
