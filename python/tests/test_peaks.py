"""find_matches and the new parameters of circles: scenes with known
placements, a NumPy reference of the matching rules, OpenCV's best inside
position, sub-pixel positions of a smooth picture moved by fractions, the
arguments refused, and the ocelo command's own answers (circles, and
ocelo.batch on inverted and rotated templates, where the map's nanargmax can
land in the border band)."""

import math
import os
import pickle
import subprocess

import cv2
import numpy as np
import pytest
from scipy import ndimage
from skimage import data

import ocelo
from ocelo import batch
from conftest import random_grey

TOOL = os.environ.get("OCELO_TOOL")
needs_tool = pytest.mark.skipif(not TOOL, reason="OCELO_TOOL names the ocelo command")


def anchor(side):
    return (side - 1) // 2


def paste(scene, patch, top, left):
    scene[top : top + patch.shape[0], left : left + patch.shape[1]] = patch


def spoilt(patch, step):
    """Every step-th pixel inverted: a weaker copy."""
    out = patch.copy().ravel()
    out[::step] = 255 - out[::step]
    return out.reshape(patch.shape)


def scene_cases():
    a, b, c = (random_grey((15, 13), 20 + k) for k in range(3))
    cases = []
    scene = random_grey((120, 150), 1)
    paste(scene, a, 10, 20)
    paste(scene, b, 60, 100)
    paste(scene, c, 90, 30)
    expected = {(17, 26, 0), (67, 106, 1), (97, 36, 2)}
    cases.append(("several templates as a list", scene, [a, b, c], dict(top=3), expected))
    cases.append(("several templates as a stack", scene, np.stack([a, b, c]), dict(top=3), expected))
    cases.append(("one of them alone", scene, b, dict(top=1), {(67, 106, 0)}))

    scene = random_grey((100, 120), 2)
    for top, left in [(5, 5), (50, 70), (80, 10)]:
        paste(scene, a, top, left)
    cases.append(("a template repeated in the scene", scene, a, dict(min_score=0.99),
                  {(12, 11, 0), (57, 76, 0), (87, 16, 0)}))

    scene = random_grey((120, 150), 4)
    paste(scene, a, 10, 20)
    paste(scene, 255 - b, 60, 100)
    paste(scene, 255 - c, 90, 30)
    cases.append(("inverted templates by modulus", scene, [a, b, c], dict(top=3, absolute=True),
                  {(17, 26, 0), (67, 106, -1), (97, 36, -2)}))
    cases.append(("inverted templates, signed", scene, [a, b, c], dict(min_score=0.99), {(17, 26, 0)}))

    # The template's top 5 rows are black and its other rows lie at the
    # scene's top: against the zeros outside, it scores 1 in the border band.
    templ = random_grey((15, 13), 24)
    templ[:5] = 0
    scene = random_grey((70, 90), 6)
    scene[0:10, 40:53] = templ[5:]
    paste(scene, spoilt(templ, 7), 40, 10)
    cases.append(("the border band left out", scene, templ, dict(top=1), {(47, 16, 0)}))
    cases.append(("the border band searched", scene, templ, dict(top=1, border=True), {(2, 46, 0)}))

    scene = random_grey((150, 150), 7)
    paste(scene, a, 10, 10)
    paste(scene, spoilt(a, 20), 10, 30)
    paste(scene, spoilt(a, 8), 100, 100)
    cases.append(("top", scene, a, dict(top=2), {(17, 16, 0), (17, 36, 0)}))
    cases.append(("min_distance", scene, a, dict(min_score=0.5, min_distance=25), {(17, 16, 0), (107, 106, 0)}))
    return cases


@pytest.mark.parametrize("what,scene,templates,options,expected", scene_cases(), ids=[c[0] for c in scene_cases()])
def test_find_matches_on_scenes_with_known_placements(what, scene, templates, options, expected):
    found = ocelo.find_matches(scene, templates, **options)
    # A negative template number in `expected` stands for a negative score.
    got = {(m.row, m.col, m.template if m.score > 0 else -m.template) for m in found}
    assert got == expected
    assert all(isinstance(m, ocelo.Match) and isinstance(m.row, int) and isinstance(m.col, int) for m in found)
    ranks = [abs(m.score) if options.get("absolute") else m.score for m in found]
    assert ranks == sorted(ranks, reverse=True)
    assert all(abs(abs(m.score) - 1) < 1e-5 or abs(m.score) < 0.99 for m in found)


def reference_matches(scores, tr, tc, top=None, min_score=None, border=False):
    """The rules in NumPy: inside positions, local maxima among them (NaN
    left out), best first (then row, column), a window overlapping a kept
    one's by more than half dropped."""
    rows, cols = scores.shape
    region = np.full(scores.shape, False)
    if border:
        region[:] = True
    else:
        region[anchor(tr) : rows - tr // 2, anchor(tc) : cols - tc // 2] = True
    values = np.where(region & np.isfinite(scores), scores, -np.inf)
    highest = ndimage.maximum_filter(values, size=3, mode="constant", cval=-np.inf)
    candidate = region & np.isfinite(scores) & (values >= highest)
    if min_score is not None:
        candidate &= scores >= np.float32(min_score)
    order = sorted(zip(*np.nonzero(candidate)), key=lambda p: (-scores[p], p[0], p[1]))
    kept = []
    for i, j in order:
        if top is not None and len(kept) == top:
            break
        if all(2 * max(0, tr - abs(i - k)) * max(0, tc - abs(j - m)) <= tr * tc for k, m in kept):
            kept.append((i, j))
    return kept


@pytest.mark.parametrize("shape,templ_shape,options", [
    ((80, 90), (9, 11), dict()),
    ((64, 64), (8, 6), dict(top=10)),
    ((70, 50), (5, 5), dict(min_score=0.3)),
    ((60, 75), (12, 7), dict(border=True, top=40)),
])
def test_find_matches_follows_a_reference_of_the_rules(shape, templ_shape, options):
    scene = cv2.GaussianBlur(random_grey(shape, 8), (0, 0), 1.2)
    templ = random_grey(templ_shape, 9)
    scores = ocelo.ncc(scene, templ)
    found = ocelo.find_matches(scene, templ, **options)
    assert [(m.row, m.col) for m in found] == reference_matches(scores, *templ_shape, **options)
    assert [m.score for m in found] == [scores[m.row, m.col] for m in found]


@pytest.mark.parametrize("seed", range(4))
def test_the_best_match_is_opencvs_best_inside_position(seed):
    scene = random_grey((90, 110), 30 + seed)
    templ = scene[20 + seed : 37 + seed, 40:52].copy()
    templ = 255 - templ if seed % 2 else templ
    expected = cv2.matchTemplate(scene, templ, cv2.TM_CCOEFF_NORMED)
    for absolute in (False, True):
        best = ocelo.find_matches(scene, templ, top=1, absolute=absolute)[0]
        ranked = np.abs(expected) if absolute else expected
        i, j = np.unravel_index(np.argmax(ranked), ranked.shape)
        assert (best.row, best.col) == (i + anchor(17), j + anchor(12))
        assert best.score == pytest.approx(expected[i, j], abs=1e-4)


def smooth(y, x):
    """A smooth picture: Gaussian blobs of 3 to 6 pixels on a ramp."""
    blobs = [(40, 52, 4, 90), (55, 38, 3, -70), (62, 66, 5, 80), (47, 75, 3.5, -60), (30, 30, 6, 50)]
    value = 120 + 0.3 * y - 0.2 * x
    for by, bx, sigma, height in blobs:
        value = value + height * np.exp(-((y - by) ** 2 + (x - bx) ** 2) / (2 * sigma**2))
    return np.clip(np.round(value), 0, 255).astype(np.uint8)


@pytest.mark.parametrize("dy,dx", [(0.3, -0.4), (-0.25, 0.15), (0.45, 0.45), (0.0, 0.0), (-0.4, -0.2)])
def test_subpixel_positions_follow_a_move_by_a_fraction(dy, dx):
    # The template is the picture at rows 35 ... 65, columns 40 ... 70; the
    # scene the picture moved by (dy, dx), so its anchor lies over
    # (50 + dy, 55 + dx).
    y, x = np.mgrid[0:31, 0:31].astype(float)
    templ = smooth(y + 35, x + 40)
    y, x = np.mgrid[0:110, 0:110].astype(float)
    scene = smooth(y - dy, x - dx)
    best = ocelo.find_matches(scene, templ, top=1, subpixel=True)[0]
    assert isinstance(best.row, float) and isinstance(best.col, float)
    assert abs(best.row - (50 + dy)) < 0.1 and abs(best.col - (55 + dx)) < 0.1
    whole = ocelo.find_matches(scene, templ, top=1)[0]
    assert (round(best.row), round(best.col)) == (whole.row, whole.col)


GREY = random_grey((30, 30), 1)
TEMPL = random_grey((5, 5), 2)

REFUSED = [
    # call, exception, the whole message
    (lambda: ocelo.find_matches(GREY, random_grey((31, 5), 3)), ValueError,
     "find_matches: the template (31 x 5, rows x cols) is larger than the image (30 x 30)"),
    (lambda: ocelo.find_matches(GREY, [TEMPL, random_grey((5, 31), 3)]), ValueError,
     "find_matches: templates must all have one shape"),
    (lambda: ocelo.find_matches(GREY, []), ValueError, "find_matches: templates must hold a template at least"),
    (lambda: ocelo.find_matches(GREY, TEMPL, top=0), ValueError, "find_matches: top must lie in 1 ... 2147483647, not 0"),
    (lambda: ocelo.find_matches(GREY, TEMPL, top=2**31), ValueError,
     "find_matches: top must lie in 1 ... 2147483647, not 2147483648"),
    (lambda: ocelo.find_matches(GREY, TEMPL, top=2.5), TypeError, "find_matches: top must be an int or None, not float"),
    (lambda: ocelo.find_matches(GREY, TEMPL, top=True), TypeError, "find_matches: top must be an int or None, not bool"),
    (lambda: ocelo.find_matches(GREY, TEMPL, min_score=math.nan), ValueError,
     "find_matches: min_score must be a finite number, not nan"),
    (lambda: ocelo.find_matches(GREY, TEMPL, min_score="0.5"), TypeError,
     "find_matches: min_score must be a number or None, not str"),
    (lambda: ocelo.find_matches(GREY, TEMPL, min_distance=-1), ValueError,
     "find_matches: min_distance must lie in 0 ... 1000000, not -1.0"),
    (lambda: ocelo.find_matches(GREY, TEMPL, min_distance=math.inf), ValueError,
     "find_matches: min_distance must lie in 0 ... 1000000, not inf"),
    (lambda: ocelo.find_matches(GREY, TEMPL, mask="corners"), TypeError,
     "find_matches: mask must be None, a bool or an array of the template's shape, not str"),
    (lambda: ocelo.find_matches(GREY, TEMPL, mask=np.ones((5, 4), bool)), ValueError,
     "find_matches: mask must have the template's shape (5, 5), not (5, 4)"),
    (lambda: ocelo.find_matches(GREY.astype(np.int32), TEMPL), TypeError,
     "find_matches: image must be a uint8, uint16, int16, float32, float64 or bool array, not int32"),
    (lambda: ocelo.find_matches(GREY, [TEMPL, TEMPL.astype(np.complex64)]), TypeError,
     "find_matches: templates must be a uint8, uint16, int16, float32, float64 or bool array, not complex64"),
    (lambda: ocelo.find_matches(GREY.astype(np.float32), np.full((5, 5), np.nan)), ValueError,
     "find_matches: templates holds NaN or infinite values"),
    (lambda: ocelo.circles(GREY, 2, 6, polarity="light"), ValueError,
     'circles: polarity must be "bright", "dark" or "both", not "light"'),
    (lambda: ocelo.circles(GREY, 2, 6, min_votes=-1), ValueError, "circles: min_votes must be 0 or more, not -1.0"),
    (lambda: ocelo.circles(GREY, 2, 6, min_votes=math.nan), ValueError,
     "circles: min_votes must be a finite number, not nan"),
]


@pytest.mark.parametrize("call,error,message", REFUSED, ids=[m for _, _, m in REFUSED])
def test_arguments_are_checked_where_they_enter(call, error, message):
    with pytest.raises(error) as caught:
        call()
    assert str(caught.value) == message


def test_masked_matching_and_the_memory_limit():
    scene = random_grey((60, 70), 11)
    templ = scene[20:35, 30:41].copy()
    templ[:3, :3] = 0
    plain = ocelo.find_matches(scene, templ, top=1)[0]
    masked = ocelo.find_matches(scene, templ, top=1, mask=True)[0]
    assert (plain.row, plain.col) == (masked.row, masked.col) == (27, 35)
    assert masked.score == pytest.approx(ocelo.ncc(scene, templ, mask=True)[27, 35])
    ocelo.set_memory_limit(1 << 16)
    try:
        with pytest.raises(ValueError, match=r"^find_matches: the cross-correlation would need .*\(Erro zkNCC: "):
            ocelo.find_matches(scene, templ)
    finally:
        ocelo.set_memory_limit()


def test_the_docstring_example_runs_as_written():
    import doctest

    failures, tried = doctest.testmod(__import__("ocelo"), extraglobs={"ocelo": ocelo}, report=False)[:2]
    assert tried > 0 and failures == 0


def test_a_template_without_contrast_has_no_match_and_matches_pickle_by_name():
    assert ocelo.find_matches(GREY, np.full((5, 5), 9, np.uint8)) == []
    match = ocelo.find_matches(GREY, GREY[10:15, 10:15].copy(), top=1)[0]
    assert pickle.loads(pickle.dumps(match)) == match and type(pickle.loads(pickle.dumps(match))) is ocelo.Match
    assert match._fields == ("row", "col", "score", "template")


def discs(shape, drawn):
    """Discs on a ground of 120: bright ones 220, dark ones 20."""
    image = np.full(shape, 120, np.uint8)
    for row, col, radius, dark in drawn:
        cv2.circle(image, (col, row), radius, 20 if dark else 220, -1)
    return cv2.GaussianBlur(image, (0, 0), 1.0)


def near(found, row, col, radius, kind):
    return any(abs(c.row - row) <= 2 and abs(c.col - col) <= 2 and abs(c.radius - radius) <= 2 and c.kind == kind
               for c in found)


@pytest.mark.parametrize("polarity,bright_found,dark_found", [
    ("bright", True, False), ("dark", False, True), ("both", True, True),
])
def test_circles_polarity(polarity, bright_found, dark_found):
    image = discs((120, 160), [(40, 45, 14, False), (70, 115, 21, True)])
    found = ocelo.circles(image, rmin=10, rmax=25, count=2, polarity=polarity)
    assert near(found, 40, 45, 14, "bright") == bright_found
    assert near(found, 70, 115, 21, "dark") == dark_found
    assert all(isinstance(c, ocelo.Circle) for c in found)


def coin():
    image = np.full((100, 100), 30, np.uint8)
    cv2.circle(image, (50, 50), 30, 150, -1)
    cv2.circle(image, (50, 50), 13, 250, -1)
    return cv2.GaussianBlur(image, (0, 0), 1.0)


def test_circles_nested_and_min_votes():
    assert not near(ocelo.circles(coin(), rmin=8, rmax=35, count=10), 50, 50, 13, "bright")
    nested = ocelo.circles(coin(), rmin=8, rmax=35, count=10, nested=True)
    assert near(nested, 50, 50, 13, "bright") and near(nested, 50, 50, 30, "bright")
    # Weaker cells come after every stronger one: leaving them out changes
    # nothing before them.
    threshold = nested[1].votes
    strong = ocelo.circles(coin(), rmin=8, rmax=35, count=10, nested=True, min_votes=threshold)
    assert strong == [c for c in nested if c.votes >= threshold]


def command(*args):
    done = subprocess.run([TOOL, *map(str, args)], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return [line.split() for line in done.stdout.splitlines()]


@needs_tool
@pytest.mark.parametrize("options,keywords", [
    (["--rmin", "8", "--rmax", "35", "--top", "10"], dict(rmin=8, rmax=35, count=10)),
    (["--rmin", "8", "--rmax", "35", "--top", "10", "--nested", "--min-votes", "30"],
     dict(rmin=8, rmax=35, count=10, nested=True, min_votes=30)),
    (["--rmin", "8", "--rmax", "35", "--top", "6", "--both"], dict(rmin=8, rmax=35, count=6, polarity="both")),
])
def test_circles_gives_the_commands_circles(tmp_path, options, keywords):
    ocelo.write(tmp_path / "coin.pgm", coin())
    printed = command("circles", tmp_path / "coin.pgm", *options)
    found = ocelo.circles(coin(), **keywords)
    assert [[c.row, c.col, c.radius, c.votes] for c in found] == [[int(r[0]), int(r[1]), int(r[2]), float(r[3])]
                                                                  for r in printed]
    if keywords.get("polarity") == "both":
        assert [c.kind for c in found] == [r[4] for r in printed]


def turned_and_inverted_templates():
    camera = data.camera()
    for row, col in [(120, 240), (300, 100), (60, 400), (400, 380), (200, 200), (350, 250)]:
        for size in (31, 48):
            patch = camera[row : row + size, col : col + size]
            yield "inverted", 255 - patch
            yield "turned", np.ascontiguousarray(np.rot90(patch))
            yield "upside down", np.ascontiguousarray(patch[::-1, ::-1])


@needs_tool
def test_batch_agrees_with_the_command_on_inverted_and_turned_templates(tmp_path):
    camera = data.camera()
    ocelo.write(tmp_path / "camera.pgm", camera)
    in_border_band = 0
    for k, (what, templ) in enumerate(turned_and_inverted_templates()):
        ocelo.write(tmp_path / f"t{k}.pgm", templ)
        best = batch.best_match(str(tmp_path / "camera.pgm"), templ)
        row, col, score = command("ncc", tmp_path / "camera.pgm", tmp_path / f"t{k}.pgm", "--top", "1")[0]
        assert (best.row, best.col) == (int(row), int(col)), what
        assert best.score == pytest.approx(float(score), abs=1e-6)
        # What batch did before: the whole map's nanargmax.
        scores = ocelo.ncc(camera, templ)
        i, j = np.unravel_index(np.nanargmax(scores), scores.shape)
        size = templ.shape[0]
        in_border_band += not (anchor(size) <= i < 512 - size // 2 and anchor(size) <= j < 512 - size // 2)
    assert in_border_band > 0
