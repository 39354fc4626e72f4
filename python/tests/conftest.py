"""Shared inputs of the module's tests: random and structured images with
fixed seeds."""

import numpy as np
import pytest


def random_grey(shape, seed):
    return np.random.default_rng(seed).integers(0, 256, size=shape, dtype=np.uint8)


def structured_grey(shape):
    """Smooth ramps and a bright block: windows that a random image never
    has (large flat areas, strong edges)."""
    rows, cols = shape
    y, x = np.mgrid[0:rows, 0:cols]
    image = (40 + (x * 3 + y * 2) % 120).astype(np.uint8)
    image[rows // 4 : rows // 2, cols // 3 : cols // 2] = 230
    return image


def random_real(shape, seed):
    return np.random.default_rng(seed).standard_normal(shape).astype(np.float32)


def random_complex(shape, seed):
    rng = np.random.default_rng(seed)
    return (rng.standard_normal(shape) + 1j * rng.standard_normal(shape)).astype(np.complex64)


@pytest.fixture
def rng():
    return np.random.default_rng(12345)
