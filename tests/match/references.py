"""Independent references for the cross-correlation tests, from the
system's Python: scikit-image's match_template in double precision, and
pictures from scikit-image's own data (camera; a 16-bit photograph made
from the astronaut's colours). Arrays travel as raw little-endian files.

    references.py match_template IMAGE ROWS COLS TEMPLATE TR TC OUT   (float64)
    references.py camera OUT                                          (uint8, 512 x 512)
    references.py photograph16 OUT                                    (uint16, 512 x 512)
"""
import sys

import numpy as np


def match_template(image_path, rows, cols, templ_path, tr, tc, out_path):
    from skimage.feature import match_template as skimage_match
    image = np.fromfile(image_path, dtype='<f8').reshape(int(rows), int(cols))
    templ = np.fromfile(templ_path, dtype='<f8').reshape(int(tr), int(tc))
    # pad_input: every pixel scored, the image padded with zeros; the
    # template's centre (for even sides, the pixel after the middle) over it.
    scores = skimage_match(image, templ, pad_input=True, mode='constant', constant_values=0)
    scores.astype('<f8').tofile(out_path)


def camera(out_path):
    from skimage import data
    data.camera().astype('<u1').tofile(out_path)


def photograph16(out_path):
    # The astronaut's luminance from all three 8-bit channels carries about
    # 16 bits; a vignette makes the frame darker towards its corners, as a
    # lens does, so that the levels spread over the whole 16-bit range.
    from skimage import data
    rgb = data.astronaut().astype(np.float64)
    luma = rgb @ np.array([0.2126, 0.7152, 0.0722])
    rows, cols = luma.shape
    y, x = np.mgrid[0:rows, 0:cols]
    vignette = 1.0 - 0.6 * (((y - rows / 2) / rows) ** 2 + ((x - cols / 2) / cols) ** 2)
    photo = np.clip(np.round(luma * 257.0 * vignette), 0, 65535)
    photo.astype('<u2').tofile(out_path)


if __name__ == '__main__':
    commands = {'match_template': match_template, 'camera': camera, 'photograph16': photograph16}
    commands[sys.argv[1]](*sys.argv[2:])
