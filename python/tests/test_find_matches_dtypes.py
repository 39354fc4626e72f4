"""find_matches on the float path and under a mask array: scenes of 16-bit,
float, signed and binary data with templates placed at known positions,
contrast-inverted copies found by modulus with their signs kept, the
border band, and the exact mask finding a template whose masked pixels the
scene changed."""

import numpy as np
import pytest

import ocelo
from test_ncc_mask import corners_masked


def anchor(side):
    return (side - 1) // 2


def paste(scene, patch, top, left):
    scene[top : top + patch.shape[0], left : left + patch.shape[1]] = patch


def uint16_case():
    rng = np.random.default_rng(1)
    scene = rng.integers(0, 65536, (120, 140), dtype=np.uint16)
    a, b, c = (rng.integers(0, 65536, (13, 11), dtype=np.uint16) for _ in range(3))
    for patch, (top, left) in [(a, (10, 20)), (b, (60, 100)), (65535 - c, (90, 30))]:
        paste(scene, patch, top, left)
    return scene, [a, b, c], [(10, 20, 0, 1), (60, 100, 1, 1), (90, 30, 2, -1)]


def unit_float64_case():
    rng = np.random.default_rng(2)
    scene = rng.random((100, 110))
    a, b = rng.random((9, 12)), rng.random((9, 12))
    for patch, (top, left) in [(1 - a, (5, 8)), (b, (70, 80)), (a, (40, 50))]:
        paste(scene, patch, top, left)
    return scene, [a, b], [(40, 50, 0, 1), (70, 80, 1, 1), (5, 8, 0, -1)]


def offset_float32_case():
    rng = np.random.default_rng(3)
    scene = (5e6 + rng.uniform(-1e4, 1e4, (90, 100))).astype(np.float32)
    a = (5e6 + rng.uniform(-1e4, 1e4, (11, 11))).astype(np.float32)
    paste(scene, a, 30, 40)
    paste(scene, (1e7 - a.astype(np.float64)).astype(np.float32), 60, 10)
    return scene, [a, np.flipud(a)], [(30, 40, 0, 1), (60, 10, 0, -1)]


def int16_case():
    rng = np.random.default_rng(4)
    scene = rng.integers(-20000, 20000, (80, 90)).astype(np.int16)
    a = rng.integers(-20000, 20000, (8, 10)).astype(np.int16)
    paste(scene, a, 50, 60)
    paste(scene, -a, 10, 15)
    return scene, [a, np.fliplr(a)], [(50, 60, 0, 1), (10, 15, 0, -1)]


def bool_case():
    rng = np.random.default_rng(5)
    scene = rng.random((70, 80)) > 0.5
    a = rng.random((9, 9)) > 0.5
    paste(scene, a, 20, 30)
    paste(scene, ~a, 50, 5)
    return scene, [a, rng.random((9, 9)) > 0.5], [(20, 30, 0, 1), (50, 5, 0, -1)]


CASES = {
    "uint16": uint16_case,
    "float64 in [0, 1]": unit_float64_case,
    "float32 of 5e6 +- 1e4": offset_float32_case,
    "int16": int16_case,
    "bool": bool_case,
}


def placed(expected, tr, tc):
    """(row, col, template, sign) of the anchors over the placements, from
    (top, left, template, sign); -1 marks an inverted copy."""
    return {(top + anchor(tr), left + anchor(tc), k, sign) for top, left, k, sign in expected}


def signed(found):
    return {(m.row, m.col, m.template, 1 if m.score > 0 else -1) for m in found}


@pytest.mark.parametrize("kind", CASES)
def test_known_placements_found_with_their_signs(kind):
    scene, templates, expected = CASES[kind]()
    tr, tc = templates[0].shape
    found = ocelo.find_matches(scene, templates, top=len(expected), absolute=True)
    assert signed(found) == placed(expected, tr, tc)
    assert all(abs(abs(m.score) - 1) < 1e-5 for m in found)
    # Signed ranking: the inverted copies are no matches.
    upright = ocelo.find_matches(scene, templates, min_score=0.99)
    assert signed(upright) == {p for p in placed(expected, tr, tc) if p[3] > 0}
    # Each match's score is the ncc of its own template there.
    for m in found:
        assert m.score == pytest.approx(ocelo.ncc(scene, templates[m.template])[m.row, m.col], abs=1e-6)


@pytest.mark.parametrize("kind", ["uint16", "float64 in [0, 1]"])
def test_the_border_band_is_searched_only_on_request(kind):
    # The template's top 5 rows are 0 and its other rows lie at the scene's
    # top: against the zeros outside, it scores 1 in the border band; a
    # spoilt copy lies inside.
    rng = np.random.default_rng(6)
    scale = 65535 if kind == "uint16" else 1.0
    dtype = np.uint16 if kind == "uint16" else np.float64
    templ = (rng.random((15, 13)) * scale).astype(dtype)
    templ[:5] = 0
    scene = (rng.random((70, 90)) * scale).astype(dtype)
    scene[0:10, 40:53] = templ[5:]
    spoilt = templ.copy()
    spoilt.flat[::7] = scale - spoilt.flat[::7]
    paste(scene, spoilt, 40, 10)
    assert [(m.row, m.col) for m in ocelo.find_matches(scene, templ, top=1)] == [(47, 16)]
    assert [(m.row, m.col) for m in ocelo.find_matches(scene, templ, top=1, border=True)] == [(2, 46)]


@pytest.mark.parametrize("dtype", [np.uint8, np.uint16, np.float32])
def test_the_exact_mask_finds_a_template_whose_masked_pixels_changed(dtype):
    rng = np.random.default_rng(7)
    scale = 255 if dtype == np.uint8 else 65535 if dtype == np.uint16 else 1.0
    scene = (rng.random((90, 100)) * scale).astype(dtype)
    a = (rng.random((15, 15)) * scale).astype(dtype)
    b = (rng.random((15, 15)) * scale).astype(dtype)
    mask = corners_masked(a.shape, 5)
    changed = a.copy()
    changed[mask == 0] = (scale - changed[mask == 0]).astype(dtype)
    paste(scene, changed, 20, 30)
    # b inverted at a fifth of its contrast on the counted pixels, b itself
    # on the others: only the masked rule gives this copy a negative sign.
    inverted = b.copy()
    counted = mask > 0
    inverted[counted] = (scale / 2 + (scale / 2 - b[counted].astype(np.float64)) / 5).astype(dtype)
    assert ocelo.ncc(inverted, b, mode="valid")[0, 0] > 0
    paste(scene, inverted, 60, 70)
    found = ocelo.find_matches(scene, [a, b], mask=mask, top=2, absolute=True)
    assert signed(found) == {(27, 37, 0, 1), (67, 77, 1, -1)}
    # The weakened copy's values are rounded to the dtype's steps.
    assert [abs(m.score) == pytest.approx(1.0, abs=1e-5 if m.template == 0 else 1e-2) for m in found] == [True] * 2
    single = ocelo.find_matches(scene, a, mask=mask.astype(bool), top=1)[0]
    assert (single.row, single.col, single.score) == (27, 37, pytest.approx(1.0, abs=1e-5))
    assert single.score == ocelo.ncc(scene, a, mask=mask)[27, 37]
