"""Reading and writing files, against Pillow as the independent reader and
writer."""

import numpy as np
import pytest
from PIL import Image

import ocelo
from conftest import random_grey, random_real


@pytest.mark.parametrize("suffix", ["png", "bmp", "pgm", "tga", "tif"])
def test_grey_files_that_pillow_writes_read_back_exactly(tmp_path, suffix):
    pixels = random_grey((13, 21), 1)
    name = tmp_path / f"grey.{suffix}"
    Image.fromarray(pixels, mode="L").save(name)
    np.testing.assert_array_equal(ocelo.read(name, kind="grey"), pixels)
    np.testing.assert_array_equal(ocelo.read(str(name), "float"), pixels.astype(np.float32))


@pytest.mark.parametrize("suffix", ["png", "bmp", "ppm", "tga"])
def test_colour_files_read_in_red_green_blue_order(tmp_path, suffix):
    pixels = random_grey((9, 14, 3), 2)
    name = tmp_path / f"colour.{suffix}"
    Image.fromarray(pixels, mode="RGB").save(name)
    got = ocelo.read(name, kind="colour")
    assert got.shape == (9, 14, 3)
    np.testing.assert_array_equal(got, pixels)


@pytest.mark.parametrize("suffix", ["png", "pgm", "bmp", "tga", "jpg"])
def test_grey_files_that_ocelo_writes_pillow_reads(tmp_path, suffix):
    pixels = random_grey((11, 17), 3) if suffix != "jpg" else np.tile(np.arange(0, 170, 10, np.uint8), (11, 1))
    name = tmp_path / f"out.{suffix}"
    ocelo.write(name, pixels)
    with Image.open(name) as read_back:
        got = np.asarray(read_back.convert("L"))
    if suffix == "jpg":
        assert np.abs(got.astype(int) - pixels).max() <= 3
    else:
        np.testing.assert_array_equal(got, pixels)


@pytest.mark.parametrize("suffix", ["png", "ppm", "bmp"])
def test_colour_files_that_ocelo_writes_pillow_reads(tmp_path, suffix):
    pixels = random_grey((6, 10, 3), 4)
    name = tmp_path / f"out.{suffix}"
    ocelo.write(name, pixels)
    with Image.open(name) as read_back:
        np.testing.assert_array_equal(np.asarray(read_back.convert("RGB")), pixels)


@pytest.mark.parametrize("suffix", ["img", "txt", "mat"])
def test_float_data_keeps_its_values_in_the_librarys_formats(tmp_path, suffix):
    values = random_real((7, 9), 5) * 1000
    name = tmp_path / f"values.{suffix}"
    ocelo.write(name, values)
    got = ocelo.read(name, kind="float")
    if suffix == "txt":
        np.testing.assert_allclose(got, values, rtol=1e-6)
    else:
        np.testing.assert_array_equal(got, values)


@pytest.mark.parametrize("suffix", ["pbm", "bmp", "png"])
def test_binary_images_round_trip(tmp_path, suffix):
    bits = random_grey((10, 37), 6) > 128
    name = tmp_path / f"bits.{suffix}"
    ocelo.write(name, bits)
    np.testing.assert_array_equal(ocelo.read(name, kind="binary"), bits)
    with Image.open(name) as read_back:
        np.testing.assert_array_equal(np.asarray(read_back.convert("L")) >= 128, bits)


def test_a_missing_file_raises_the_librarys_report_with_its_name(tmp_path):
    name = tmp_path / "absent.pgm"
    with pytest.raises(ocelo.Error, match=r"^No such file: .*absent\.pgm: No such file or directory \(Erro le: arquivo "
                                          r"inexistente \(No such file or directory\): .*absent\.pgm\)$"):
        ocelo.read(name)
