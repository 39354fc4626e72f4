"""The memory limit: setting and reading it, and every call and read past
it raising ValueError, checked before the arrays are copied."""

import subprocess
import sys

import cv2
import numpy as np
import pytest

import ocelo
from conftest import random_complex, random_grey, random_real

MiB = 1 << 20


@pytest.fixture
def limit():
    """Sets a limit for the test and brings the default back after it."""
    yield ocelo.set_memory_limit
    ocelo.set_memory_limit()


def test_the_default_is_a_quarter_of_the_physical_memory_at_most():
    with open("/proc/meminfo") as meminfo:
        total = next(int(line.split()[1]) * 1024 for line in meminfo if line.startswith("MemTotal:"))
    assert 0 < ocelo.get_memory_limit() <= total // 4


@pytest.mark.parametrize("value", [1, 12345, 1 << 40, (1 << 64) - 1])
def test_set_and_get(limit, value):
    default = ocelo.get_memory_limit()
    limit(value)
    assert ocelo.get_memory_limit() == value
    limit(None)
    assert ocelo.get_memory_limit() == default
    limit(value)
    limit()
    assert ocelo.get_memory_limit() == default


@pytest.mark.parametrize(
    "value, error",
    [(0, ValueError), (-1, ValueError), (1 << 64, ValueError), (1.5, TypeError), ("1", TypeError), (True, TypeError)],
)
def test_limits_that_are_refused(limit, value, error):
    before = ocelo.get_memory_limit()
    with pytest.raises(error, match="set_memory_limit: nbytes must be"):
        limit(value)
    assert ocelo.get_memory_limit() == before


GREY = random_grey((300, 400), 1)
PATCH = random_grey((21, 21), 2)
REAL = random_real((300, 400), 3)
COMPLEX = random_complex((300, 400), 4)
KERNELS = random_complex((6, 9, 9), 5)
EDGES = GREY > 128
COLOUR = np.dstack([GREY, GREY, GREY])

CALLS = [
    # call, its name, what it holds, the library's operation
    (lambda: ocelo.convolve(REAL, REAL[:9, :9]), "convolve", "the convolution", "zkConv"),
    (lambda: ocelo.convolve(COMPLEX, COMPLEX[:9, :9], "same"), "convolve", "the convolution", "zkConv"),
    (lambda: ocelo.convolve_stack(COMPLEX, KERNELS, "valid"), "convolve_stack", "the stack", "zkMultConv"),
    (lambda: ocelo.phase_only_filter(COMPLEX, COMPLEX), "phase_only_filter", "the filtering", "zkSpomf"),
    (lambda: ocelo.ncc(GREY, PATCH), "ncc", "the cross-correlation", "zkNCC"),
    (lambda: ocelo.mult_ncc(GREY, [PATCH, PATCH]), "mult_ncc", "the stack", "zkMultNCC"),
    (lambda: ocelo.ncc(REAL, PATCH.astype(np.float64), mode="valid"), "ncc", "the cross-correlation", "zkNCC"),
    (lambda: ocelo.ncc(GREY, PATCH, mask=PATCH > 99), "ncc", "the cross-correlation", "zkNCCMascara"),
    (lambda: ocelo.mult_ncc(GREY.astype(np.uint16), [PATCH, PATCH], absolute=True), "mult_ncc", "the stack",
     "zkMultNCC"),
    (lambda: ocelo.mult_ncc(REAL, [PATCH, PATCH], mask=PATCH > 99, mode="valid"), "mult_ncc", "the stack",
     "zkMultNCCMascara"),
    (lambda: ocelo.find_matches(EDGES, [PATCH > 9, PATCH > 99], mask=PATCH), "find_matches", "the cross-correlation",
     "zkMultNCCMascara"),
    (lambda: ocelo.match_template(GREY, PATCH), "match_template", "the matching", "zkMatchTemplate"),
    (lambda: ocelo.gradient(GREY), "gradient", "the gradient", "zkGradiente"),
    (lambda: ocelo.gaussian(REAL, 30.0), "gaussian", "the smoothing", "zkConvGauss"),
    (lambda: ocelo.canny(GREY, 50, 150), "canny", "the edge map", "zkCanny"),
    (lambda: ocelo.pyrdown(COLOUR), "pyrdown", "the halving", "pyrdown"),
    (lambda: ocelo.pyramid(GREY), "pyramid", "the pyramid", "piramide"),
    (lambda: ocelo.circle_accumulator(GREY, EDGES, 5, 40), "circle_accumulator", "the accumulator", "zkHouCir"),
]


@pytest.mark.parametrize("call, name, noun, operation", CALLS, ids=[c[1] + "-" + c[3] for c in CALLS])
def test_calls_past_the_limit_raise_value_error(limit, call, name, noun, operation):
    limit(64 * 1024)
    with pytest.raises(ValueError) as raised:
        call()
    message = str(raised.value)
    assert message.startswith(f"{name}: {noun} would need ")
    assert "MiB, more than the memory limit of 0.0 MiB (ocelo.set_memory_limit) (" in message
    assert f"(Erro {operation}: memoria insuficiente: precisa de " in message
    limit(1 << 40)
    call()


def test_a_refusal_inside_a_call_is_a_value_error_too(limit):
    # circles checks its edge map first; the accumulator's own refusal comes
    # from the library, after the edges are known.
    limit(8 * MiB)
    with pytest.raises(ValueError, match=r"^circles: the search would need .*\(Erro zkCirculos: memoria insuf"):
        ocelo.circles(GREY, 5, 140)


def test_a_read_past_the_limit_is_refused_from_the_header(limit, tmp_path):
    name = str(tmp_path / "scene.png")
    ocelo.write(name, GREY)
    limit(64 * 1024)
    for kind in ["grey", "colour", "binary", "float"]:
        with pytest.raises(ValueError, match=r"^read: the image would need .*\(Erro zkLe: memoria insuficiente: "):
            ocelo.read(name, kind)
    limit(1 << 40)
    assert ocelo.read(name).shape == GREY.shape


def test_the_check_comes_before_the_arrays_are_copied():
    # A 30000 x 30000 view of one byte: copying it would take 900 MB, more
    # than the address space the child allows itself.
    script = """
import resource, numpy as np, ocelo
view = np.broadcast_to(np.uint8(7), (30000, 30000))
ocelo.set_memory_limit(64 << 20)
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
used = int(open('/proc/self/statm').read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (used + (300 << 20), hard))
try:
    ocelo.ncc(view, np.zeros((15, 15), np.uint8))
except ValueError as error:
    print(error)
"""
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert done.stdout.startswith("ncc: the cross-correlation would need "), done.stdout + done.stderr


def test_each_path_is_checked_against_its_own_estimate(limit):
    # The score bands held at once follow the thread count: on one thread,
    # for this image and template, the 8-bit path needs 1.3 MiB; the valid
    # positions' copy, the float path and the exact mask more than 1.5.
    threads = cv2.getNumThreads()
    cv2.setNumThreads(1)
    try:
        limit(3 * MiB // 2)
        ocelo.ncc(GREY, PATCH)
        ocelo.ncc(GREY, PATCH, mask=True)
        for call in [lambda: ocelo.ncc(GREY.astype(np.float32), PATCH),
                     lambda: ocelo.ncc(GREY, PATCH, mask=PATCH > 9),
                     lambda: ocelo.ncc(GREY, PATCH, mode="valid")]:
            with pytest.raises(ValueError, match=r"^ncc: the cross-correlation would need [1-9]\.[0-9] MiB"):
                call()
    finally:
        cv2.setNumThreads(threads)


@pytest.mark.parametrize("call", [
    "ocelo.ncc(view, np.ones((15, 15)), mask=np.ones((15, 15), bool))",
    "ocelo.mult_ncc(view, [np.ones((15, 15), np.float32)] * 2, mode='valid')",
    "ocelo.find_matches(view, np.ones((15, 15)), mask=np.ones((15, 15)))",
])
def test_the_float_and_masked_checks_come_before_the_arrays_are_copied(call):
    # A 30000 x 30000 view of one float64: its float32 copy alone would take
    # 3.6 GB, far more than the address space the child allows itself.
    script = f"""
import resource, numpy as np, ocelo
view = np.broadcast_to(np.float64(7), (30000, 30000))
ocelo.set_memory_limit(64 << 20)
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
used = int(open('/proc/self/statm').read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (used + (300 << 20), hard))
try:
    {call}
except ValueError as error:
    print(error)
"""
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert " would need " in done.stdout and "(Erro zk" in done.stdout, done.stdout + done.stderr
