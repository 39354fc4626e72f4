"""Arguments refused where they enter the module, as the ocelo command
refuses them: ValueError naming the call and the argument, raised before any
work. Before these checks, circles(rmin=-5) returned circles of radius -2,
spread=-3 an empty accumulator, count=0 no circles, gaussian(sigma=1e6) ran
for minutes, and write("evil.png\\0.img") wrote evil.png."""

import math
import pathlib

import numpy as np
import pytest

import ocelo
from ocelo import batch
from conftest import random_grey, random_real

GREY = random_grey((24, 24), 1)
REAL = random_real((10, 10), 2)
MASK = np.ones(GREY.shape, bool)


def accumulator(rmin=2, rmax=6, step=1, spread=1):
    return ocelo.circle_accumulator(GREY, MASK, rmin, rmax, step=step, spread=spread)


def found(rmin=2, rmax=6, step=1, spread=1, thresholds=(50.0, 150.0), count=5):
    return ocelo.circles(GREY, rmin=rmin, rmax=rmax, step=step, spread=spread, thresholds=thresholds, count=count)


REFUSED = [
    # call, the whole message
    (lambda: accumulator(rmin=0), "circle_accumulator: rmin must lie in 1 ... 100000, not 0"),
    (lambda: accumulator(rmin=-5, rmax=-1), "circle_accumulator: rmin must lie in 1 ... 100000, not -5"),
    (lambda: accumulator(rmin=2, rmax=100001), "circle_accumulator: rmax must lie in 1 ... 100000, not 100001"),
    (lambda: accumulator(rmin=5, rmax=4), "circle_accumulator: rmax (4) must not be below rmin (5)"),
    (lambda: accumulator(step=0), "circle_accumulator: step must lie in 1 ... 100000, not 0"),
    (lambda: accumulator(step=-2), "circle_accumulator: step must lie in 1 ... 100000, not -2"),
    (lambda: accumulator(spread=-3), "circle_accumulator: spread must lie in 0 ... 100, not -3"),
    (lambda: accumulator(spread=101), "circle_accumulator: spread must lie in 0 ... 100, not 101"),
    (lambda: found(rmin=-5, rmax=10), "circles: rmin must lie in 1 ... 100000, not -5"),
    (lambda: found(rmin=5, rmax=2), "circles: rmax (2) must not be below rmin (5)"),
    (lambda: found(step=0), "circles: step must lie in 1 ... 100000, not 0"),
    (lambda: found(spread=-1), "circles: spread must lie in 0 ... 100, not -1"),
    (lambda: found(count=0), "circles: count must lie in 1 ... 1000000, not 0"),
    (lambda: found(count=-4), "circles: count must lie in 1 ... 1000000, not -4"),
    (lambda: found(thresholds=(math.nan, 150)), "circles: thresholds[0] must be a finite number, not nan"),
    (lambda: found(thresholds=(50, math.inf)), "circles: thresholds[1] must be a finite number, not inf"),
    (lambda: ocelo.gaussian(GREY, 1e6), "gaussian: sigma must lie in 0 ... 1000 (above 0), not 1000000.0"),
    (lambda: ocelo.gaussian(REAL, 1000.5), "gaussian: sigma must lie in 0 ... 1000 (above 0), not 1000.5"),
    (lambda: ocelo.gaussian(REAL, math.inf), "gaussian: sigma must lie in 0 ... 1000 (above 0), not inf"),
    (lambda: ocelo.gaussian(REAL, 0.0), "gaussian: sigma must lie in 0 ... 1000 (above 0), not 0.0"),
    (lambda: ocelo.gaussian(GREY, -1.0), "gaussian: sigma must lie in 0 ... 1000 (above 0), not -1.0"),
    (lambda: ocelo.gaussian(GREY, math.nan), "gaussian: sigma must lie in 0 ... 1000 (above 0), not nan"),
    (lambda: ocelo.canny(GREY, math.nan, 100), "canny: threshold1 must be a finite number, not nan"),
    (lambda: ocelo.canny(GREY, 50, -math.inf), "canny: threshold2 must be a finite number, not -inf"),
]


@pytest.mark.parametrize("call,message", REFUSED, ids=[m for _, m in REFUSED])
def test_arguments_the_command_refuses_raise_value_error(call, message):
    with pytest.raises(ValueError) as caught:
        call()
    assert str(caught.value) == message


def test_the_bounds_themselves_are_taken():
    # The smallest radius, the widest spread and the largest sigma all run.
    votes = ocelo.circle_accumulator(GREY, MASK, 1, 1, step=1, spread=100)
    assert votes.shape == (1, 24, 24) and votes.max() > 0
    assert ocelo.circle_accumulator(GREY, MASK, 1, 24, step=100000).shape == (1, 0, 0)
    assert ocelo.circle_accumulator(GREY, MASK, 3, 3, spread=0).shape == (1, 24, 24)
    disc = np.full((40, 40), 20, np.uint8)
    disc[np.hypot(*np.mgrid[-20:20, -20:20]) <= 9] = 230
    assert len(ocelo.circles(disc, rmin=1, rmax=12, count=1)) == 1
    smooth = ocelo.gaussian(REAL, 1000.0)
    # Sigma 1000 over 10 x 10 pixels: every pixel is close to the mean.
    assert np.ptp(smooth) < 0.1 * np.ptp(REAL)
    edges = ocelo.canny(GREY, 1e12, 1e12)
    assert not edges.any()


PATHS_WITH_NUL = ["evil.png\0.img", "\0", pathlib.Path("folder") / "x\0.pgm"]


@pytest.mark.parametrize("path", PATHS_WITH_NUL, ids=repr)
def test_paths_holding_nul_raise_value_error_and_write_nothing(tmp_path, monkeypatch, path):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError) as caught:
        ocelo.write(path, GREY)
    assert str(caught.value).startswith("write: path must not hold a NUL character, not ")
    assert list(tmp_path.iterdir()) == []
    # The name up to the NUL names a file that exists: it must not be read.
    ocelo.write("evil.png", GREY)
    with pytest.raises(ValueError) as caught:
        ocelo.read(path)
    assert str(caught.value).startswith("read: path must not hold a NUL character, not ")
    with pytest.raises(ValueError) as caught:
        batch.best_match(str(path), GREY[:3, :3])
    assert "NUL" in str(caught.value)


def test_a_batch_refuses_a_name_holding_nul_before_any_work():
    # No client is needed: the names are checked before anything is sent.
    with pytest.raises(ValueError) as caught:
        batch.ncc_files(None, ["a.png", "b.png\0.img"], GREY[:3, :3])
    assert str(caught.value) == "ncc_files: scenes[1] must not hold a NUL character, not 'b.png\\x00.img'"
