"""The exact masked cross-correlation (a mask array) against OpenCV's masked
TM_CCOEFF_NORMED and a direct double-precision sum, the photograph case of
a template with its corners masked, masks of every accepted dtype, and
mult_ncc under one mask.

OpenCV computes its masked scores in single precision from raw sums, so it
is compared where the window's counted pixels spread over at least 1e-2 of
the image's range; the direct sum everywhere else that is not flat."""

import cv2
import numpy as np
import pytest
from numpy.lib.stride_tricks import sliding_window_view
from skimage import data

import ocelo
from conftest import random_grey


def corners_masked(shape, side):
    mask = np.ones(shape, np.uint8)
    for rows in (slice(0, side), slice(-side, None)):
        for cols in (slice(0, side), slice(-side, None)):
            mask[rows, cols] = 0
    return mask


def scattered(shape, seed):
    return (np.random.default_rng(seed).random(shape) > 0.3).astype(np.uint8)


def ring(shape):
    y, x = np.mgrid[0 : shape[0], 0 : shape[1]]
    r = np.hypot(y - (shape[0] - 1) / 2, x - (shape[1] - 1) / 2)
    return ((r > 2) & (r < min(shape) / 2)).astype(np.uint8)


IMAGES = {
    "camera uint8": lambda: data.camera()[100:260, 150:330],
    "random uint8": lambda: random_grey((80, 90), 3),
    "float32 around 0": lambda: (np.random.default_rng(4).random((80, 90)) * 1000 - 500).astype(np.float32),
    "uint16 photograph": lambda: data.camera()[200:330, 60:200].astype(np.uint16) * 200 + 1000,
}

MASKS = {
    "corners 15x13": lambda: corners_masked((15, 13), 4),
    "scattered 10x16": lambda: scattered((10, 16), 5),
    "ring 17x17": lambda: ring((17, 17)),
}


def spread_of_counted(image, mask):
    """Each valid window's standard deviation over the counted pixels, as a
    share of the image's range."""
    values = np.asarray(image, np.float64)
    windows = sliding_window_view(values, mask.shape)[..., mask > 0]
    return windows.std(axis=-1) / (values.max() - values.min())


def direct_masked(image, template, mask, top, left):
    """The masked score of the window whose top-left corner is (top, left),
    by its definition, pixels outside the image counting as 0; a flat
    window scores 0."""
    tr, tc = template.shape
    padded = np.pad(np.asarray(image, np.float64), ((tr, tr), (tc, tc)))
    window = padded[top + tr : top + 2 * tr, left + tc : left + 2 * tc][mask > 0]
    t = np.asarray(template, np.float64)[mask > 0]
    t, window = t - t.mean(), window - window.mean()
    if not window.any():
        return 0.0
    return (t * window).sum() / np.sqrt((t * t).sum() * (window * window).sum())


@pytest.mark.parametrize("mask_kind", MASKS)
@pytest.mark.parametrize("image_kind", IMAGES)
def test_the_exact_mask_is_opencvs_masked_ccoeff_normed(image_kind, mask_kind):
    image = IMAGES[image_kind]()
    mask = MASKS[mask_kind]()
    tr, tc = mask.shape
    template = np.array(image[20 : 20 + tr, 30 : 30 + tc])
    template[::3] = template[::-3]
    got = ocelo.ncc(image, template, mask=mask, mode="valid")
    expected = cv2.matchTemplate(image.astype(np.float32), template.astype(np.float32), cv2.TM_CCOEFF_NORMED,
                                 mask=mask.astype(np.float32))
    assert got.shape == expected.shape
    spread = spread_of_counted(image, mask)
    varied = spread >= 1e-2
    assert varied.mean() > 0.5
    np.testing.assert_allclose(got[varied], expected[varied], rtol=0, atol=1e-4)
    # Everywhere with some spread, and at the corners of "same" mode, the
    # direct sum.
    rows, cols = got.shape
    low = np.argwhere((spread >= 1e-4) & ~varied)[:5].tolist()
    for top, left in low + [[0, 0], [rows - 1, cols - 1], [rows // 2, 1]]:
        assert got[top, left] == pytest.approx(direct_masked(image, template, mask, top, left), abs=1e-5)
    same = ocelo.ncc(image, template, mask=mask)
    ay, ax = (tr - 1) // 2, (tc - 1) // 2
    np.testing.assert_array_equal(same[ay : ay + rows, ax : ax + cols], got)
    for i, j in [(0, 0), (0, image.shape[1] - 1), (image.shape[0] - 1, 2), (image.shape[0] - 2, image.shape[1] - 1)]:
        assert same[i, j] == pytest.approx(direct_masked(image, template, mask, i - ay, j - ax), abs=1e-5)


def test_a_template_with_masked_corners_scores_one_at_its_place():
    # The template cut from the photograph at (120, 240), its corners
    # masked; the scene's pixels under them changed, as another background
    # would.
    camera = data.camera()
    template = camera[120:151, 240:271].copy()
    mask = corners_masked(template.shape, 8)
    scene = camera.copy()
    under = scene[120:151, 240:271]
    under[mask == 0] = 255 - under[mask == 0]
    for image, tmpl in [(scene, template), (scene.astype(np.float64) / 255, template.astype(np.float64) / 255)]:
        valid = ocelo.ncc(image, tmpl, mask=mask, mode="valid")
        assert np.unravel_index(np.nanargmax(valid), valid.shape) == (120, 240)
        assert valid[120, 240] == pytest.approx(1.0, abs=1e-6)
        same = ocelo.ncc(image, tmpl, mask=mask)
        assert np.unravel_index(np.nanargmax(same), same.shape) == (135, 255)
    # The older rule takes the window whole, so the changed corners lower
    # the score at the template's own place.
    assert ocelo.ncc(scene, template, mask=True)[135, 255] < 0.9
    found = ocelo.find_matches(scene, template, mask=mask, top=1)
    assert (found[0].row, found[0].col) == (135, 255) and found[0].score == pytest.approx(1.0, abs=1e-6)


MASK_FORMS = [
    # the mask's counted pixels given as ...
    ("bool", lambda m: m.astype(bool)),
    ("uint8 of 0 and 255", lambda m: m * np.uint8(255)),
    ("float64 of 0 and 0.5", lambda m: m * 0.5),
    ("int16 of 0 and -1", lambda m: -m.astype(np.int16)),
    ("uint16", lambda m: m.astype(np.uint16) * 7),
    ("float32, non-contiguous", lambda m: np.repeat(m.astype(np.float32), 2, axis=1)[:, ::2]),
]


@pytest.mark.parametrize("name,form", MASK_FORMS, ids=[f[0] for f in MASK_FORMS])
def test_every_accepted_dtype_is_a_mask_of_its_nonzero_elements(name, form):
    image = random_grey((50, 60), 6)
    template = random_grey((9, 11), 7)
    mask = scattered(template.shape, 8)
    expected = ocelo.ncc(image, template, mask=mask)
    np.testing.assert_array_equal(ocelo.ncc(image, template, mask=form(mask)), expected)
    real = image.astype(np.float32)
    np.testing.assert_array_equal(ocelo.ncc(real, template, mask=form(mask)), ocelo.ncc(real, template, mask=mask))


def test_a_mask_counting_everything_is_no_mask_and_one_counting_nothing_gives_nan():
    image = random_grey((40, 44), 9)
    template = random_grey((7, 8), 10)
    everything = np.ones(template.shape, bool)
    np.testing.assert_allclose(ocelo.ncc(image, template, mask=everything), ocelo.ncc(image, template),
                               rtol=0, atol=1e-5)
    assert np.isnan(ocelo.ncc(image, template, mask=np.zeros(template.shape, bool))).all()
    # False and None are no mask at all.
    np.testing.assert_array_equal(ocelo.ncc(image, template, mask=False), ocelo.ncc(image, template))
    np.testing.assert_array_equal(ocelo.ncc(image, template, mask=np.False_), ocelo.ncc(image, template))


@pytest.mark.parametrize("dtype", [np.uint8, np.float32, np.uint16])
@pytest.mark.parametrize("absolute", [False, True])
def test_mult_ncc_under_a_mask_keeps_the_best_of_the_masked_scores(dtype, absolute):
    image = data.camera()[150:250, 200:320].astype(dtype)
    a, b = np.array(image[10:23, 20:31]), np.array(image[50:63, 70:81])
    inverted = (255 - a).astype(dtype) if dtype != np.float32 else -a
    templates = [a, b, inverted, b]
    mask = corners_masked(a.shape, 3)
    best, index = ocelo.mult_ncc(image, templates, absolute=absolute, mask=mask, mode="valid")
    per_template = np.stack([ocelo.ncc(image, t, mask=mask, mode="valid") for t in templates])
    if absolute:
        per_template = np.abs(per_template)
    np.testing.assert_array_equal(best, np.nanmax(per_template, axis=0))
    # The lowest template of the best score: the repeat of b never wins.
    first_best = np.argmax(per_template == best[None], axis=0)
    np.testing.assert_array_equal(index, first_best)
    assert not (index == 3).any()
    assert (index[50, 70], index[10, 20]) == (1, 0)
