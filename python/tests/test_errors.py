"""Bad input: the right Python exception, naming the argument or leading
the library's message with an English sentence, and never a crash."""

import io
import pathlib
import re

import numpy as np
import pytest
from PIL import Image

import ocelo
from conftest import random_complex, random_grey, random_real

GREY = random_grey((12, 12), 1)
TEMPLATE = random_grey((3, 3), 2)
REAL = random_real((8, 8), 3)
COMPLEX = random_complex((8, 8), 4)
NAN_KERNEL = np.array([[1.0, np.nan], [0.0, 1.0]], np.float32)

TYPE_ERRORS = [
    # call, the words the message must hold
    (lambda: ocelo.ncc(GREY.astype(np.int32), TEMPLATE),
     "ncc: image must be a uint8, uint16, int16, float32, float64 or bool array, not int32"),
    (lambda: ocelo.ncc(GREY, TEMPLATE.astype(np.complex64)),
     "ncc: template must be a uint8, uint16, int16, float32, float64 or bool array, not complex64"),
    (lambda: ocelo.ncc(GREY, TEMPLATE.astype(np.float16)), "ncc: template must be a uint8, uint16, int16"),
    (lambda: ocelo.ncc(np.dstack([GREY, GREY, GREY]), TEMPLATE),
     "ncc: image must be a 2-D (rows, cols) array of uint8, uint16, int16, float32, float64 or bool, not a 3-D "
     "array of the shape (12, 12, 3)"),
    (lambda: ocelo.ncc(GREY[None], TEMPLATE), "ncc: image must be a 2-D (rows, cols) array of uint8"),
    (lambda: ocelo.ncc(GREY, TEMPLATE, mask=[[1]]), "ncc: mask must be None, a bool or an array of the template's "
     "shape, not list"),
    (lambda: ocelo.ncc(GREY, TEMPLATE, mask=TEMPLATE.astype(np.int64)), "ncc: mask must be None, a bool or an "
     "array of the template's shape of uint8, uint16, int16, float32, float64 or bool, not an array of int64"),
    (lambda: ocelo.ncc(GREY, TEMPLATE, mode=1), "mode"),
    (lambda: ocelo.ncc("image.png", TEMPLATE), "ncc: image must be a NumPy array, not str"),
    (lambda: ocelo.convolve(REAL, COMPLEX), "convolve: b must be a float32 array, not complex64"),
    (lambda: ocelo.convolve(GREY, GREY), "convolve: a must be a float32 or complex64 array, not uint8"),
    (lambda: ocelo.convolve(REAL.astype(np.float64), REAL), "float64"),
    (lambda: ocelo.convolve_stack(REAL, [COMPLEX]), "convolve_stack: image must be a complex64 array"),
    (lambda: ocelo.mult_ncc(GREY, [TEMPLATE, TEMPLATE.astype(np.int32)]), "mult_ncc: templates must be a uint8, "
     "uint16, int16, float32, float64 or bool array, not int32"),
    (lambda: ocelo.mult_ncc(GREY, TEMPLATE[None].astype(np.uint32)), "mult_ncc: templates must be a uint8"),
    (lambda: ocelo.mult_ncc(GREY.astype(np.int8), [TEMPLATE]), "mult_ncc: image must be a uint8"),
    (lambda: ocelo.match_template(GREY, TEMPLATE.astype(np.float32)), "match_template: template must be a uint8"),
    (lambda: ocelo.circle_accumulator(GREY, GREY, 2, 4), "circle_accumulator: mask must be a bool array"),
    (lambda: ocelo.write("x.png", COMPLEX), "write: image must be a uint8, float32 or bool array"),
]

VALUE_ERRORS = [
    (lambda: ocelo.ncc(GREY, TEMPLATE.ravel()), "ncc: template must have the shape (rows, cols), not (9,)"),
    (lambda: ocelo.pyrdown(np.zeros((4, 4, 4), np.uint8)), "pyrdown: image must have the shape (rows, cols, 3)"),
    (lambda: ocelo.mult_ncc(GREY, TEMPLATE), "mult_ncc: templates must have the shape (planes, rows, cols)"),
    (lambda: ocelo.ncc(GREY, TEMPLATE, mode="full"), 'ncc: mode must be "same" or "valid", not "full"'),
    (lambda: ocelo.mult_ncc(GREY, [TEMPLATE], mode="Valid"), 'mult_ncc: mode must be "same" or "valid", not "Valid"'),
    (lambda: ocelo.ncc(GREY, TEMPLATE, mask=np.ones((3, 4), bool)),
     "ncc: mask must have the template's shape (3, 3), not (3, 4)"),
    (lambda: ocelo.mult_ncc(GREY, [TEMPLATE], mask=np.ones(9, bool)),
     "mult_ncc: mask must have the template's shape (3, 3), not (9,)"),
    (lambda: ocelo.ncc(REAL, TEMPLATE.astype(np.float64) * np.nan), "ncc: template holds NaN or infinite values"),
    (lambda: ocelo.ncc(REAL.astype(np.float64) * 1e300, TEMPLATE), "ncc: image holds values beyond float32's range"),
    (lambda: ocelo.mult_ncc(REAL, [TEMPLATE, NAN_KERNEL]), "mult_ncc: templates holds NaN or infinite values"),
    (lambda: ocelo.ncc(REAL, TEMPLATE, mask=np.full((3, 3), np.inf)), "ncc: mask holds NaN or infinite values"),
    (lambda: ocelo.convolve(REAL, REAL, mode="circular"), 'convolve: mode must be "full", "same" or "valid"'),
    (lambda: ocelo.convolve(REAL, NAN_KERNEL), "convolve: b holds NaN or infinite values"),
    (lambda: ocelo.convolve(COMPLEX * np.inf, COMPLEX), "convolve: a holds NaN or infinite values"),
    (lambda: ocelo.convolve_stack(COMPLEX, [NAN_KERNEL.astype(np.complex64)]), "kernels holds NaN"),
    (lambda: ocelo.phase_only_filter(COMPLEX, NAN_KERNEL.astype(np.complex64)), "b holds NaN"),
    (lambda: ocelo.match_template(REAL, NAN_KERNEL), "match_template: template holds NaN"),
    (lambda: ocelo.match_template(GREY, TEMPLATE, method="nearest"), "match_template: method must be one of"),
    (lambda: ocelo.match_template(GREY, TEMPLATE, method=6), "match_template: method must be 0 ... 5"),
    (lambda: ocelo.read("x.png", kind="rgb"), 'read: kind must be "grey"'),
    (lambda: ocelo.pyramid(np.zeros((1, 5), np.uint8)), "pyramid: image must have at least 2 rows and 2 columns"),
    (lambda: ocelo.pyramid_to_image(np.zeros((2, 3)), 0, 0), "pyramid_to_image: boxes must have the shape"),
    (lambda: ocelo.eliminate_outliers(np.zeros((3, 3)), np.zeros((3, 3)), minimum=0, rel_tol=0, abs_tol=0),
     "points0 must have the shape (n, 2)"),
]

# A template larger than the image, on either side, in every mode and on
# every path: refused before anything is copied.
LARGER = [
    (lambda: ocelo.ncc(GREY[:2], TEMPLATE), "ncc: the template (3 x 3, rows x cols) is larger than the image (2 x 12)"),
    (lambda: ocelo.ncc(GREY[:, :2], TEMPLATE, mode="valid"), "ncc: the template (3 x 3, rows x cols) is larger"),
    (lambda: ocelo.ncc(REAL, GREY[:9, :3], mask=True), "ncc: the template (9 x 3, rows x cols) is larger than the "
     "image (8 x 8)"),
    (lambda: ocelo.mult_ncc(GREY, [TEMPLATE, GREY[:, :1].repeat(13, axis=1)], mode="valid"),
     "mult_ncc: the templates (12 x 13, rows x cols) are larger than the image (12 x 12)"),
    (lambda: ocelo.mult_ncc(REAL, np.zeros((2, 9, 9), np.float32), mask=np.ones((9, 9), bool)),
     "mult_ncc: the templates (9 x 9, rows x cols) are larger than the image (8 x 8)"),
    (lambda: ocelo.find_matches(REAL, np.zeros((3, 9), np.uint16)),
     "find_matches: the template (3 x 9, rows x cols) is larger than the image (8 x 8)"),
    (lambda: ocelo.find_matches(GREY, [GREY[:1, :1].repeat(13, axis=0)] * 2, mask=np.ones((13, 1))),
     "find_matches: the templates (13 x 1, rows x cols) are larger than the image (12 x 12)"),
]


@pytest.mark.parametrize("call,words", LARGER, ids=[str(k) for k in range(len(LARGER))])
def test_a_template_larger_than_the_image_raises_value_error_in_every_mode(call, words):
    with pytest.raises(ValueError) as caught:
        call()
    assert str(caught.value).startswith(words)


def test_a_template_of_the_images_size_has_one_valid_position():
    assert ocelo.ncc(REAL, REAL.astype(np.float64), mode="valid").shape == (1, 1)
    best, index = ocelo.mult_ncc(GREY, [GREY, 255 - GREY], absolute=True, mode="valid")
    assert best.shape == index.shape == (1, 1) and best[0, 0] == pytest.approx(1.0, abs=1e-5)


# The library's reports: ocelo.Error with an English sentence first and the
# report itself after it, in parentheses.
LIBRARY_REPORTS = [
    # call, the sentence, the library's report
    (lambda: ocelo.ncc(GREY[:0], TEMPLATE), "An input image has no pixels.", "Erro zkConv: matriz vazia"),
    (lambda: ocelo.ncc(GREY, np.zeros((0, 3), np.uint8)), "An input image has no pixels.",
     "Erro zkConv: matriz vazia"),
    (lambda: ocelo.ncc(REAL[:0], TEMPLATE, mask=np.ones((3, 3))), "An input image has no pixels.",
     "Erro zkNCCMascara: matriz vazia"),
    (lambda: ocelo.Matcher(np.zeros((0, 3), np.uint8), (12, 12)), "An input image has no pixels.",
     "Erro MODELO_NCC: matriz vazia"),
    (lambda: ocelo.convolve(REAL[:, :0], REAL), "An input image has no pixels.", "Erro zkConv: matriz vazia"),
    (lambda: ocelo.convolve(REAL[:2], REAL, mode="valid"),
     "In the valid mode the first image must be at least as large as the second in both sizes.",
     "Erro zkConvV: A menor que B"),
    (lambda: ocelo.phase_only_filter(COMPLEX[:0], COMPLEX), "An input image has no pixels.",
     "Erro zkSpomf: matriz vazia"),
    (lambda: ocelo.convolve_stack(COMPLEX, [COMPLEX[:3, :3], COMPLEX[:4, :4]]),
     "The kernel stack or the image is empty, or the kernels are not all of one size.",
     "Erro zkMultConv: pilha ou imagem invalida"),
    (lambda: ocelo.convolve_stack(COMPLEX[:0], [COMPLEX[:3, :3]]),
     "The kernel stack or the image is empty, or the kernels are not all of one size.",
     "Erro zkMultConv: pilha ou imagem invalida"),
    (lambda: ocelo.convolve_stack(COMPLEX[:2], [COMPLEX[:3, :3]], mode="valid"),
     "In the valid mode the first image must be at least as large as the second in both sizes.",
     "Erro zkMultConvV: A menor que B"),
    (lambda: ocelo.mult_ncc(GREY, [TEMPLATE, GREY[:4, :4]]),
     "The templates must all be of one size, at least one and at most 32,768.",
     "Erro zkMultNCC: pilha de modelos invalida"),
    (lambda: ocelo.mult_ncc(REAL, [TEMPLATE, GREY[:4, :4]], mask=np.ones((3, 3))),
     "The templates must all be of one size, at least one and at most 32,768.",
     "Erro zkMultNCCMascara: pilha de modelos invalida"),
    (lambda: ocelo.mult_ncc(GREY[:0], [TEMPLATE]), "The image has no pixels.", "Erro zkMultNCC: imagem vazia"),
    (lambda: ocelo.mult_ncc(REAL[:0], [TEMPLATE], mask=np.ones((3, 3))), "The image has no pixels.",
     "Erro zkMultNCCMascara: imagem vazia"),
    (lambda: ocelo.find_matches(GREY[:0], [TEMPLATE, TEMPLATE]), "The image has no pixels.",
     "Erro zkMultNCC: imagem vazia"),
    (lambda: ocelo.circle_accumulator(GREY, np.ones((4, 4), bool), 2, 4),
     "The radius range or the radius step is invalid, or the mask is smaller than the image.",
     "Erro zkHouCir: argumentos invalidos"),
    (lambda: ocelo.read("no such file.pgm"), "No such file: no such file.pgm: No such file or directory",
     "Erro le: arquivo inexistente (No such file or directory): no such file.pgm"),
    (lambda: ocelo.write("/nonexistent-folder/x.pgm", GREY),
     "The file cannot be written: /nonexistent-folder/x.pgm: No such file or directory",
     "Erro imp: nao foi possivel gravar (No such file or directory): /nonexistent-folder/x.pgm"),
]

# Where the library would only report an internal fault, the module finds
# what is wrong itself: the sentence alone.
MODULE_REPORTS = [
    (lambda: ocelo.mult_ncc(GREY, []), "The stack of templates is empty: mult_ncc needs one template at least."),
    (lambda: ocelo.mult_ncc(GREY, np.zeros((0, 3, 3), np.uint8)),
     "The stack of templates is empty: mult_ncc needs one template at least."),
    (lambda: ocelo.mult_ncc(REAL, [], mask=np.ones((3, 3))),
     "The stack of templates is empty: mult_ncc needs one template at least."),
]


def png_bytes(image):
    with io.BytesIO() as out:
        Image.fromarray(image).save(out, format="PNG")
        return out.getvalue()


def pgm_bytes(image):
    return b"P5\n%d %d\n255\n" % (image.shape[1], image.shape[0]) + image.tobytes()


# Files that are not read, written by Pillow or by hand: a file that the
# library calls of no known format is told from its own bytes (empty, or a
# known format but damaged).
FILE_REPORTS = [
    # name, its bytes, the sentence and the report, {} standing for the path
    ("junk.png", b"hello, world\n", "Not an image: {}", "Erro le: formato desconhecido: {}"),
    ("empty.png", b"", "An empty file, not an image: {}", "Erro le: formato desconhecido: {}"),
    ("cut.png", png_bytes(random_grey((40, 50), 7))[:300], "A known format (PNG), but damaged or cut short: {}",
     "Erro le: formato desconhecido: {}"),
    ("cut.pgm", pgm_bytes(random_grey((40, 50), 8))[:900], "A known format, but damaged or cut short: {}",
     "Erro le: arquivo truncado: {}"),
    ("bad.bmp", b"BM" + b"\x7f" * 60, "A known format, but damaged or cut short (its header is invalid): {}",
     "Erro le: cabecalho invalido: {}"),
    ("folder.png", None, "A directory, not an image: {}: Is a directory",
     "Erro le: nao foi possivel ler (Is a directory): {}"),
]

# What OpenCV refuses on the library's behalf: ocelo.Error with an English
# sentence and OpenCV's own words after "OpenCV: ".
OPENCV_REPORTS = [
    # call, the sentence, words of OpenCV's message
    (lambda: ocelo.match_template(TEMPLATE, GREY), "OpenCV refused the operation.", " in "),
    (lambda: ocelo.gradient(GREY, aperture=4), "OpenCV refused the operation.", "kernel size"),
    (lambda: ocelo.canny(GREY, 10, 20, aperture=2), "OpenCV refused the operation.", "Aperture size"),
    (lambda: ocelo.gradient(GREY[:0]), "OpenCV refused the operation.", "!_src.empty() in "),
    (lambda: ocelo.write("/nonexistent-folder/x.png", GREY),
     "The file cannot be written: /nonexistent-folder/x.png: No such file or directory",
     "could not write image file /nonexistent-folder/x.png"),
    (lambda: ocelo.write("x.unknown-suffix", GREY), "No image format is known for this file name's suffix.",
     "could not write image file x.unknown-suffix"),
]


def ids(cases):
    return [str(k) for k in range(len(cases))]


@pytest.mark.parametrize("call,words", TYPE_ERRORS, ids=ids(TYPE_ERRORS))
def test_wrong_dtypes_raise_type_error_naming_the_argument(call, words):
    with pytest.raises(TypeError) as caught:
        call()
    assert words in str(caught.value)


@pytest.mark.parametrize("call,words", VALUE_ERRORS, ids=ids(VALUE_ERRORS))
def test_wrong_shapes_and_values_raise_value_error_naming_the_argument(call, words):
    with pytest.raises(ValueError) as caught:
        call()
    assert words in str(caught.value)


@pytest.mark.parametrize("call,sentence,report", LIBRARY_REPORTS, ids=ids(LIBRARY_REPORTS))
def test_the_librarys_reports_raise_ocelo_error_english_first(call, sentence, report):
    with pytest.raises(ocelo.Error) as caught:
        call()
    assert str(caught.value) == f"{sentence} ({report})"
    assert isinstance(caught.value, RuntimeError)


@pytest.mark.parametrize("call,sentence", MODULE_REPORTS, ids=ids(MODULE_REPORTS))
def test_what_the_library_would_call_an_internal_fault_is_told_by_the_module(call, sentence):
    with pytest.raises(ocelo.Error) as caught:
        call()
    assert str(caught.value) == sentence


@pytest.mark.parametrize("name,content,sentence,report", FILE_REPORTS, ids=[c[0] for c in FILE_REPORTS])
def test_a_file_that_is_not_read_is_told_from_its_own_bytes(tmp_path, name, content, sentence, report):
    path = tmp_path / name
    if content is None:
        path.mkdir()
    else:
        path.write_bytes(content)
    with pytest.raises(ocelo.Error) as caught:
        ocelo.read(path)
    assert str(caught.value) == f"{sentence.format(path)} ({report.format(path)})"


@pytest.mark.parametrize("call,sentence,words", OPENCV_REPORTS, ids=ids(OPENCV_REPORTS))
def test_what_opencv_refuses_raises_ocelo_error(call, sentence, words):
    with pytest.raises(ocelo.Error) as caught:
        call()
    message = str(caught.value)
    assert message.startswith(sentence + " (OpenCV: ") and message.endswith(")")
    assert words in message[len(sentence):]
    assert ".cpp" not in message and "\n" not in message


def library_words():
    """The words of the library's reports (they are Portuguese), read from
    its sources: the strings passed to erro or begun by "Erro" and the file
    readers' reasons, but for the names they share with English messages."""
    words = set()
    for folder in ("src", "vimbra"):
        for path in (ROOT / folder).rglob("*"):
            if path.suffix not in (".cpp", ".h") or path.name == "error_sentences.cpp":
                continue
            text = re.sub(r"//[^\n]*", "", path.read_text(errors="replace"))  # comments quote reports in English
            calls = re.findall(r"\berro\((.*?)\);", text, re.S)
            literals = re.findall(r'"([^"\n]*)"', " ".join(calls)) + re.findall(r'"(Erro[^"\n]*)"', text)
            for literal in literals + re.findall(r'constexpr Fail \w+ = "([^"]*)"', text):
                words |= {w for w in re.findall(r"[A-Za-z]+", literal) if w.islower() and len(w) >= 3}
    return words - {"bits", "flags", "getframe", "open", "operator", "sigma"}


ROOT = pathlib.Path(__file__).resolve().parents[2]
LIBRARY_WORDS = library_words()


def assert_english(text):
    assert "Erro" not in text, text
    stray = set(re.findall(r"[a-z]+", text)) & LIBRARY_WORDS
    assert not stray, f"{text!r} holds the library's words {sorted(stray)}"


def test_the_librarys_words_are_known_to_the_check():
    # A check that knows no words of the library's finds nothing.
    assert {"matriz", "vazia", "pilha", "modelos", "arquivo", "inexistente", "memoria"} <= LIBRARY_WORDS


def test_every_error_of_the_module_starts_in_english():
    def raised(call):
        with pytest.raises((TypeError, ValueError, ocelo.Error)) as caught:
            call()
        return str(caught.value)

    for call, _ in TYPE_ERRORS + VALUE_ERRORS + LARGER + MODULE_REPORTS:
        assert_english(raised(call))
    for call, _, report in LIBRARY_REPORTS:
        message = raised(call)
        assert_english(message[: -len(report) - 2])
    for call, sentence, _ in OPENCV_REPORTS:
        assert_english(raised(call)[: len(sentence)])


STRING = re.compile(r'"((?:[^"\\\n]|\\.)*)"' + r"|'((?:[^'\\\n]|\\.)*)'")


def raised_messages(text, opening):
    """The strings of each raise in `text`, from `opening` to its closing
    bracket, joined: f-strings and C++ strings alike."""
    messages = []
    for start in re.finditer(opening, text):
        depth, k, strings = 1, start.end(), []
        while k < len(text) and depth:
            string = STRING.match(text, k)
            if string:
                strings.append(string.group(1) or string.group(2) or "")
                k = string.end()
                continue
            depth += {"(": 1, ")": -1}.get(text[k], 0)
            k += 1
        messages.append(" ".join(strings))
    return messages


def test_every_message_that_the_module_raises_is_english_in_its_source():
    # Every raise of the module and of the package, not only those the
    # tables above reach.
    found = []
    for path in sorted((ROOT / "python" / "src").glob("*.cpp")) + sorted((ROOT / "python" / "src").glob("*.h")):
        found += raised_messages(path.read_text(), r"\b(?:value_error|type_error|raiseError)\(")
    for path in sorted((ROOT / "python" / "ocelo").glob("*.py")):
        found += raised_messages(path.read_text(), r"\braise \w+\(")
    assert len(found) > 50
    for message in found:
        assert_english(message)


def test_the_module_works_on_after_every_kind_of_error():
    for cases in (TYPE_ERRORS, VALUE_ERRORS, LARGER, LIBRARY_REPORTS, MODULE_REPORTS, OPENCV_REPORTS):
        for call, *_ in cases:
            with pytest.raises((TypeError, ValueError, ocelo.Error)):
                call()
    scores = ocelo.ncc(GREY, TEMPLATE)
    assert scores.shape == GREY.shape and np.isfinite(scores).any()
