"""Gradients, smoothing, edges, pyramids and circles against OpenCV's Python
interface and hand-computed values."""

import cv2
import numpy as np
import pytest

import ocelo
from conftest import random_grey, random_real, structured_grey

GREYS = {
    "random": random_grey((37, 45), 1),
    "structured": structured_grey((48, 64)),
    "odd": random_grey((5, 7), 2),
}


@pytest.mark.parametrize("name", GREYS)
@pytest.mark.parametrize("aperture", [1, 3, 5, 7])
def test_gradient_is_sobel_x_minus_i_sobel_y(name, aperture):
    image = GREYS[name]
    got = ocelo.gradient(image, aperture=aperture)
    # Exact integers in double precision: aperture 7 of 8-bit data passes 16 bits.
    gx = cv2.Sobel(image, cv2.CV_64F, 1, 0, ksize=aperture, borderType=cv2.BORDER_REPLICATE)
    gy = cv2.Sobel(image, cv2.CV_64F, 0, 1, ksize=aperture, borderType=cv2.BORDER_REPLICATE)
    assert got.dtype == np.complex64 and got.shape == image.shape
    np.testing.assert_array_equal(got.real, gx)
    np.testing.assert_array_equal(got.imag, -gy)


def test_gradient_points_up_the_image_where_it_brightens_upwards():
    image = np.repeat((10 * (19 - np.arange(20))).astype(np.uint8)[:, None], 12, axis=1)
    g = ocelo.gradient(image)
    assert (g[2:-2, 2:-2].imag == 80).all() and (g[2:-2, 2:-2].real == 0).all()


@pytest.mark.parametrize("name", GREYS)
@pytest.mark.parametrize("sigma", [0.8, 1.5, 3.0])
def test_gaussian_is_cv2_gaussian_blur_with_replicated_borders(name, sigma):
    image = GREYS[name]
    expected = cv2.GaussianBlur(image, (0, 0), sigma, borderType=cv2.BORDER_REPLICATE)
    np.testing.assert_array_equal(ocelo.gaussian(image, sigma=sigma), expected)
    values = random_real(image.shape, 3) * 50
    got = ocelo.gaussian(values, sigma)
    assert got.dtype == np.float32
    np.testing.assert_allclose(
        got, cv2.GaussianBlur(values, (0, 0), sigma, borderType=cv2.BORDER_REPLICATE), atol=1e-4
    )


@pytest.mark.parametrize("name", GREYS)
@pytest.mark.parametrize("thresholds,aperture", [((50, 150), 3), ((10, 30), 3), ((100, 400), 5)])
def test_canny_is_cv2_canny(name, thresholds, aperture):
    image = GREYS[name]
    got = ocelo.canny(image, *thresholds, aperture=aperture)
    assert got.dtype == np.bool_
    np.testing.assert_array_equal(got, cv2.Canny(image, *thresholds, apertureSize=aperture) != 0)


@pytest.mark.parametrize("shape", [(37, 45), (2, 2), (5, 7), (64, 48, 3), (9, 11, 3)])
def test_pyrdown_is_cv2_pyrdown_to_half_size(shape):
    image = random_grey(shape, 4)
    got = ocelo.pyrdown(image)
    expected = cv2.pyrDown(image, dstsize=(shape[1] // 2, shape[0] // 2))
    np.testing.assert_array_equal(got, expected.reshape(got.shape))
    assert got.shape[:2] == (shape[0] // 2, shape[1] // 2)


def test_pyramid_of_480_by_640_lays_out_eight_levels():
    image = random_grey((480, 640), 5)
    layout, boxes = ocelo.pyramid(image)
    assert layout.shape == (480, 960)
    expected = [
        (0, 0, 479, 639), (0, 640, 239, 959), (240, 640, 359, 799), (360, 640, 419, 719),
        (420, 640, 449, 679), (450, 640, 464, 659), (465, 640, 471, 649), (472, 640, 474, 644),
    ]
    assert [tuple(b) for b in boxes] == expected
    np.testing.assert_array_equal(layout[:, :640], image)
    level = image
    covered = np.zeros(layout.shape, bool)
    for row0, col0, row1, col1 in boxes:
        covered[row0 : row1 + 1, col0 : col1 + 1] = True
    for row0, col0, row1, col1 in boxes[1:]:
        level = cv2.pyrDown(level, dstsize=(level.shape[1] // 2, level.shape[0] // 2))
        np.testing.assert_array_equal(layout[row0 : row1 + 1, col0 : col1 + 1], level)
    assert (layout[~covered] == 255).all()


def test_pyramid_of_colour_has_a_white_background():
    layout, boxes = ocelo.pyramid(random_grey((4, 4, 3), 6))
    assert layout.shape == (4, 6, 3)
    assert [tuple(b) for b in boxes] == [(0, 0, 3, 3), (0, 4, 1, 5)]
    assert (layout[2:, 4:] == 255).all()


@pytest.mark.parametrize(
    "point,expected",
    [((100, 200), (100, 200, 0)), ((0, 640), (1, 1, 1)), ((239, 959), (479, 639, 1)), ((240, 640), (3, 3, 2)),
     ((476, 700), None)],
)
def test_pyramid_to_image_maps_layout_points_back(point, expected):
    _, boxes = ocelo.pyramid(np.zeros((480, 640), np.uint8))
    assert ocelo.pyramid_to_image(boxes, *point) == expected


def ramp_right(rows=80, cols=80):
    return np.tile((np.arange(cols) * 3).astype(np.uint8), (rows, 1))


def single_pixel(shape, row, col):
    mask = np.zeros(shape, bool)
    mask[row, col] = True
    return mask


@pytest.mark.parametrize(
    "image,rmin,rmax,step,spread,cells",
    [
        # Brightness to the right: the vote lands r to the right.
        (ramp_right(), 10, 10, 1, 0, [(0, 40, 50)]),
        (ramp_right(), 10, 10, 1, 1, [(0, r, c) for r in (39, 40, 41) for c in (49, 50, 51)]),
        # Brightness downwards: the imaginary axis points up, the vote goes down.
        (ramp_right().T.copy(), 10, 10, 1, 0, [(0, 50, 40)]),
        # Step 2: one plane of radius 10 on a half-size grid.
        (ramp_right(), 10, 11, 2, 0, [(0, 20, 25)]),
    ],
)
def test_circle_accumulator_votes_where_a_hand_computation_puts_them(image, rmin, rmax, step, spread, cells):
    votes = ocelo.circle_accumulator(image, single_pixel(image.shape, 40, 40), rmin, rmax, step=step, spread=spread)
    planes = (rmax - rmin + 1) // step
    assert votes.shape == (planes, image.shape[0] // step, image.shape[1] // step)
    expected = np.zeros(votes.shape, np.float32)
    for cell in cells:
        expected[cell] = 2.0
    np.testing.assert_array_equal(votes, expected)


def test_circle_accumulator_of_one_radius_and_of_an_empty_mask():
    image = ramp_right()
    # rmin = rmax keeps its one plane whatever the step.
    assert ocelo.circle_accumulator(image, single_pixel(image.shape, 40, 40), 10, 10, step=2).shape[0] == 1
    assert not ocelo.circle_accumulator(image, np.zeros(image.shape, bool), 10, 20, step=3).any()


def test_circles_finds_bright_discs_at_their_centres_and_radii():
    image = np.full((120, 160), 30, np.uint8)
    cv2.circle(image, (50, 40), 18, 220, -1)  # centre x 50, y 40
    cv2.circle(image, (115, 80), 25, 200, -1)
    found = ocelo.circles(image, rmin=15, rmax=30, count=2)
    assert len(found) == 2
    centres = sorted((c.row, c.col, c.radius) for c in found)
    for (row, col, radius), (erow, ecol, eradius) in zip(centres, [(40, 50, 18), (80, 115, 25)]):
        assert abs(row - erow) <= 1 and abs(col - ecol) <= 1 and abs(radius - eradius) <= 1
    assert found[0].votes >= found[1].votes > 0
    assert isinstance(found[0], ocelo.Circle)


def test_circles_of_a_flat_image_is_empty():
    assert ocelo.circles(np.full((40, 40), 7, np.uint8), rmin=5, rmax=8) == []
