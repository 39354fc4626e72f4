"""Writes the files of the own-depth read tests into a folder, each beside
NAME.expected: the grey values an independent reader (Pillow, tifffile) or
the samples written by hand say it holds, as two little-endian int32 (rows,
cols) and then float32 values row by row.

Colour files are expected as the luma 0.299 R + 0.587 G + 0.114 B of their
samples, summed in double (in that order) and rounded once to float32.
Usage: make_depth_files.py FOLDER
"""
import os
import sys

import numpy as np
import scipy.io
import tifffile
from PIL import Image

folder = sys.argv[1]
rng = np.random.default_rng(19)
ROWS, COLS = 13, 17


def path(name):
    return os.path.join(folder, name)


def expect(name, values):
    values = np.asarray(values, dtype=np.float32)
    with open(path(name) + ".expected", "wb") as out:
        out.write(np.array(values.shape, dtype="<i4").tobytes())
        out.write(values.astype("<f4").tobytes())


def luma(rgb):
    rgb = np.asarray(rgb, dtype=np.float64)
    return (0.299 * rgb[..., 0] + 0.587 * rgb[..., 1] + 0.114 * rgb[..., 2]).astype(np.float32)


def samples(high, shape=(ROWS, COLS), dtype=np.uint16):
    """Random samples reaching both ends of 0 ... high."""
    values = rng.integers(0, high + 1, shape, dtype=np.int64)
    values.flat[0] = 0
    values.flat[1] = high
    return values.astype(dtype)


def netpbm(name, magic, maxval, values):
    header = f"{magic}\n# written by hand\n{values.shape[1]} {values.shape[0]}\n{maxval}\n".encode()
    with open(path(name), "wb") as out:
        out.write(header)
        if magic in ("P2", "P3"):
            out.write(" ".join(str(v) for v in values.ravel()).encode() + b"\n")
        else:
            out.write(values.astype(">u2" if maxval > 255 else "u1").tobytes())


def pfm(name, values):
    # Rows bottom first, little-endian (a negative scale).
    magic = b"PF" if values.ndim == 3 else b"Pf"
    with open(path(name), "wb") as out:
        out.write(magic + f"\n{values.shape[1]} {values.shape[0]}\n-1.0\n".encode())
        out.write(np.ascontiguousarray(values[::-1]).astype("<f4").tobytes())


# --- 16-bit PNG and TIFF: OpenCV writes the PNGs, Pillow reads the grey one
# back; tifffile writes and reads the TIFFs.
import cv2  # noqa: E402  (only as a writer)

grey16 = samples(65535)
cv2.imwrite(path("grey16.png"), grey16)
expect("grey16.png", np.array(Image.open(path("grey16.png"))))

rgb16 = samples(65535, (ROWS, COLS, 3))
cv2.imwrite(path("colour16.png"), rgb16[..., ::-1])
expect("colour16.png", luma(rgb16))

rgba16 = samples(65535, (ROWS, COLS, 4))
cv2.imwrite(path("colour16_alpha.png"), rgba16[..., [2, 1, 0, 3]])
expect("colour16_alpha.png", luma(rgba16[..., :3]))

tifffile.imwrite(path("grey16.tif"), samples(65535))
expect("grey16.tif", tifffile.imread(path("grey16.tif")))

tifffile.imwrite(path("colour16.tif"), samples(65535, (ROWS, COLS, 3)), photometric="rgb")
expect("colour16.tif", luma(tifffile.imread(path("colour16.tif"))))

# --- Float and signed TIFF, PFM, EXR.
offset = (5e6 + rng.normal(0, 1e4, (ROWS, COLS))).astype(np.float32)
tifffile.imwrite(path("float_offset.tif"), offset)
expect("float_offset.tif", tifffile.imread(path("float_offset.tif")))

unit = rng.random((ROWS, COLS)).astype(np.float32)
tifffile.imwrite(path("float_unit.tif"), unit)
expect("float_unit.tif", tifffile.imread(path("float_unit.tif")))

doubles = rng.normal(0, 1e3, (ROWS, COLS))
doubles[0, 0] = 1e300  # past float's range: an infinity
tifffile.imwrite(path("float64.tif"), doubles)
with np.errstate(over="ignore"):
    expect("float64.tif", tifffile.imread(path("float64.tif")).astype(np.float32))

tifffile.imwrite(path("int16.tif"), rng.integers(-32768, 32768, (ROWS, COLS), dtype=np.int16))
expect("int16.tif", tifffile.imread(path("int16.tif")))

tifffile.imwrite(path("int32.tif"), rng.integers(-2**31, 2**31, (ROWS, COLS), dtype=np.int32))
expect("int32.tif", tifffile.imread(path("int32.tif")).astype(np.float32))

tifffile.imwrite(path("colour_float.tif"), rng.normal(0, 100, (ROWS, COLS, 3)).astype(np.float32),
                 photometric="rgb")
expect("colour_float.tif", luma(tifffile.imread(path("colour_float.tif"))))

nonfinite = rng.normal(0, 1, (ROWS, COLS)).astype(np.float32)
nonfinite[1, 2], nonfinite[3, 4], nonfinite[5, 6] = np.nan, np.inf, -np.inf
tifffile.imwrite(path("nonfinite.tif"), nonfinite)
expect("nonfinite.tif", tifffile.imread(path("nonfinite.tif")))

grey_floats = rng.normal(-3, 50, (ROWS, COLS)).astype(np.float32)
pfm("grey.pfm", grey_floats)
expect("grey.pfm", grey_floats)

rgb_floats = rng.normal(10, 50, (ROWS, COLS, 3)).astype(np.float32)
pfm("colour.pfm", rgb_floats)
expect("colour.pfm", luma(rgb_floats))

exr_floats = rng.normal(100, 1e3, (ROWS, COLS)).astype(np.float32)
if cv2.imwrite(path("grey.exr"), exr_floats):
    expect("grey.exr", exr_floats)

# --- Netpbm deeper than 8 bits: the samples themselves, not scaled.
raw1000 = samples(1000)
netpbm("maxval1000.pgm", "P5", 1000, raw1000)
expect("maxval1000.pgm", raw1000)

netpbm("maxval65535.pgm", "P5", 65535, samples(65535))
expect("maxval65535.pgm", np.array(Image.open(path("maxval65535.pgm"))))

plain4095 = samples(4095)
netpbm("maxval4095_plain.pgm", "P2", 4095, plain4095)
expect("maxval4095_plain.pgm", plain4095)

rgb1000 = samples(1000, (ROWS, COLS, 3))
netpbm("maxval1000.ppm", "P6", 1000, rgb1000)
expect("maxval1000.ppm", luma(rgb1000))

rgb300_plain = samples(300, (ROWS, COLS, 3))
netpbm("maxval300_plain.ppm", "P3", 300, rgb300_plain)
expect("maxval300_plain.ppm", luma(rgb300_plain))

pam1000 = samples(1000)
with open(path("maxval1000.pam"), "wb") as out:
    out.write(f"P7\nWIDTH {COLS}\nHEIGHT {ROWS}\nDEPTH 1\nMAXVAL 1000\nTUPLTYPE GRAYSCALE\nENDHDR\n".encode())
    out.write(pam1000.astype(">u2").tobytes())
expect("maxval1000.pam", pam1000)

# --- The image library's float files, written by hand or by SciPy.
img_floats = rng.normal(0, 1e5, (ROWS, COLS)).astype(np.float32)
with open(path("float.img"), "wb") as out:
    out.write(b"VIMBRAIMG" + bytes([3]) + np.array([ROWS, COLS], dtype="<u4").tobytes())
    out.write(img_floats.astype("<f4").tobytes())
expect("float.img", img_floats)

mat_doubles = rng.normal(0, 1e3, (ROWS, COLS))
scipy.io.savemat(path("double.mat"), {"values": mat_doubles}, format="4")
expect("double.mat", mat_doubles.astype(np.float32))

mat_uint16 = samples(65535)
scipy.io.savemat(path("uint16.mat"), {"counts": mat_uint16}, format="4")
expect("uint16.mat", mat_uint16)

txt_floats = rng.normal(0, 1e4, (ROWS, COLS)).astype(np.float32)
with open(path("float.txt"), "w") as out:
    out.write(f"IMGFLT {ROWS} {COLS}\n")
    for row in txt_floats:
        out.write(" ".join(repr(float(v)) for v in row) + "\n")
expect("float.txt", txt_floats)

# --- 8-bit files: 0 ... 255; a maxval below 255 scaled as zkLe scales it.
grey8 = samples(255, dtype=np.uint8)
Image.fromarray(grey8).save(path("grey8.png"))
expect("grey8.png", np.array(Image.open(path("grey8.png"))))

netpbm("maxval255.pgm", "P5", 255, grey8)
expect("maxval255.pgm", grey8)

raw15 = samples(15, dtype=np.uint8)
netpbm("maxval15.pgm", "P5", 15, raw15)
expect("maxval15.pgm", (raw15.astype(np.int64) * 255 + 7) // 15)

# --- One bit a sample: 1 for white (set), 0 for black; Pillow's mode "1".
bits = rng.random((ROWS, COLS)) < 0.5
with open(path("binary.pbm"), "wb") as out:
    out.write(f"P4\n{COLS} {ROWS}\n".encode())
    out.write(np.packbits(~bits, axis=1).tobytes())  # bit 1 is black
expect("binary.pbm", np.array(Image.open(path("binary.pbm"))))

for suffix in ("png", "tif", "bmp"):
    Image.fromarray(bits).save(path("binary1bit." + suffix))
    expect("binary1bit." + suffix, np.array(Image.open(path("binary1bit." + suffix))))

scipy.io.savemat(path("binary.mat"), {"imgbin": bits.astype(np.uint8)}, format="4")
expect("binary.mat", bits)

with open(path("binary.txt"), "w") as out:
    out.write(f"IMGBIN {ROWS} {COLS}\n")
    for row in bits:
        out.write(" ".join("1" if v else "0" for v in row) + "\n")
expect("binary.txt", bits)

# --- Files read in 8 bits, whose values zkLe(IMGFLT&) gives (no .expected).
rgb8 = samples(255, (ROWS, COLS, 3), dtype=np.uint8)
Image.fromarray(rgb8).save(path("colour8.png"))
Image.fromarray(rgb8).save(path("colour8.jpg"), quality=90)
Image.fromarray(rgb8).save(path("colour8.ppm"))
netpbm("maxval100.ppm", "P6", 100, samples(100, (ROWS, COLS, 3), dtype=np.uint8))

# --- A 16-bit grey TIFF with alpha, which OpenCV gives in 8 bits only.
tifffile.imwrite(path("grey16_alpha.tif"), samples(65535, (ROWS, COLS, 2)), photometric="minisblack",
                 extrasamples=["unassalpha"], planarconfig="contig")
