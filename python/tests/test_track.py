"""The tracker's outlier elimination, its test and its median, on the cases
worked out by hand."""

import numpy as np
import pytest

import ocelo


def motions(dx, dy=None):
    """Points at (10 k, 20) moved by (dx[k], dy[k])."""
    dx = np.asarray(dx, np.float32)
    dy = np.zeros_like(dx) if dy is None else np.asarray(dy, np.float32)
    start = np.stack([10.0 * np.arange(len(dx)), np.full(len(dx), 20.0)], axis=1).astype(np.float32)
    return start, start + np.stack([dx, dy], axis=1)


def test_the_outlying_motion_goes_and_the_others_keep_their_order():
    p0, p1 = motions([1, 1, 1, 1, 10], [0, 0, 0, 0, 0])
    kept = ocelo.eliminate_outliers(p0, p1, minimum=1, rel_tol=0.0, abs_tol=2.0, min_distance=0)
    assert kept.median == (1.0, 0.0)
    np.testing.assert_array_equal(kept.motions, [[1, 0]] * 4)
    np.testing.assert_array_equal(kept.positions, [[0, 20], [10, 20], [20, 20], [30, 20]])
    assert kept.positions.dtype == np.int32 and kept.motions.dtype == np.float32


def test_the_median_is_the_lower_middle_motion():
    p0, p1 = motions([4, 1, 3, 2])
    kept = ocelo.eliminate_outliers(p0, p1, minimum=1, rel_tol=0.0, abs_tol=100.0)
    assert kept.median[0] == 2.0
    np.testing.assert_array_equal(kept.motions[:, 0], [4, 1, 3, 2])


@pytest.mark.parametrize(
    "status,errors,max_error,expected_rows",
    [
        ([1, 0, 1], None, np.inf, [0, 2]),  # not tracked
        (None, [0.5, 2.0, 1.0], 1.0, [0, 2]),  # above max_error; equal to it stays
        (None, None, np.inf, [0, 1, 2]),
    ],
)
def test_untracked_and_badly_tracked_points_never_enter(status, errors, max_error, expected_rows):
    p0, p1 = motions([2, 2, 2])
    kept = ocelo.eliminate_outliers(
        p0, p1, status=status, errors=errors, max_error=max_error, minimum=0, rel_tol=0, abs_tol=1
    )
    np.testing.assert_array_equal(kept.positions[:, 0], [10 * r for r in expected_rows])


def test_points_that_moved_no_more_than_min_distance_are_dropped():
    p0 = np.array([[10.4, 20.0], [10.0, 20.0]], np.float32)
    p1 = np.array([[11.4, 20.0], [11.0, 21.0]], np.float32)
    kept = ocelo.eliminate_outliers(p0, p1, min_distance=1, minimum=0, rel_tol=0, abs_tol=10)
    np.testing.assert_array_equal(kept.positions, [[10, 20]])
    np.testing.assert_allclose(kept.motions, [[1.0, 1.0]])


def test_too_few_points_give_no_points():
    p0, p1 = motions([1, 1, 1])
    kept = ocelo.eliminate_outliers(p0, p1, minimum=5, rel_tol=0, abs_tol=1)
    assert kept.positions.shape == (0, 2) and kept.motions.shape == (0, 2)
    empty = ocelo.eliminate_outliers(np.zeros((0, 2)), np.zeros((0, 2)), minimum=0, rel_tol=0, abs_tol=1)
    assert empty.median == (0.0, 0.0)


@pytest.mark.parametrize(
    "args,expected",
    [((1.5, 0, 1, 0, 0, 0.5), False), ((1.6, 0, 1, 0, 0, 0.5), True), ((0, 3.0, 0, 1, 1.0, 0.5), True),
     ((float("nan"), 0, 1, 0, 0, 0.5), False)],
)
def test_is_outlier(args, expected):
    assert ocelo.is_outlier(*args) is expected


@pytest.mark.parametrize("values,expected", [([], 0.0), ([5], 5.0), ([3, 1, 2], 2.0), ([4, 1, 3, 2], 2.0)])
def test_median(values, expected):
    copy = list(values)
    assert ocelo.median(values) == expected
    assert values == copy
