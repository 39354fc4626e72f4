"""ocelo.Matcher: a template prepared for one scene shape scores every
scene as ocelo.ncc does, to the bit, for every dtype pair, mask rule and
mode; its matches are find_matches's; faults raise as ncc raises them."""

import ast
import threading
from pathlib import Path

import numpy as np
import pytest

import ocelo

RNG = np.random.default_rng(20)


def scenes(dtype, shape, count=3):
    if dtype == np.uint8:
        return [RNG.integers(0, 256, shape, dtype=np.uint8) for _ in range(count)]
    if dtype == np.uint16:
        return [RNG.integers(0, 65536, shape, dtype=np.uint16) for _ in range(count)]
    if dtype == np.bool_:
        return [RNG.random(shape) < 0.5 for _ in range(count)]
    return [(RNG.random(shape) * 1e3 - 200).astype(dtype) for _ in range(count)]


# (template dtype, scene dtype): uint8 with uint8 takes the 8-bit path,
# every other pair the float path, with the template's float form made at
# the first scene that needs it.
PAIRS = [
    (np.uint8, np.uint8),
    (np.uint8, np.float32),
    (np.float32, np.uint8),
    (np.float64, np.float64),
    (np.uint16, np.int16),
    (np.bool_, np.uint8),
]


def mask_rules(template_shape):
    holes = np.ones(template_shape, dtype=np.uint8)
    holes[::2, 1::3] = 0
    return {"none": None, "zeros": True, "exact": holes}


@pytest.mark.parametrize("template_dtype, scene_dtype", PAIRS)
@pytest.mark.parametrize("rule", ["none", "zeros", "exact"])
@pytest.mark.parametrize("shape, template_shape", [((37, 42), (7, 6)), ((64, 51), (12, 9))])
def test_every_scene_scores_as_ncc_to_the_bit(template_dtype, scene_dtype, rule, shape, template_shape):
    first = scenes(template_dtype, shape, 1)[0]
    template = first[5 : 5 + template_shape[0], 9 : 9 + template_shape[1]].copy()
    if template_dtype == np.uint8 and rule == "zeros":
        template[::3, ::2] = 0
    mask = mask_rules(template_shape)[rule]
    matcher = ocelo.Matcher(template, shape, mask=mask)
    assert matcher.shape == shape
    assert matcher.template_shape == template_shape
    for scene in scenes(scene_dtype, shape) + [np.full(shape, 3, dtype=scene_dtype)]:
        for mode in ("same", "valid"):
            got = matcher.ncc(scene, mode=mode)
            expected = ocelo.ncc(scene, template, mask=mask, mode=mode)
            assert got.dtype == np.float32
            np.testing.assert_array_equal(got, expected)


def test_one_matcher_serves_both_paths_in_turn():
    template = RNG.integers(0, 256, (9, 8), dtype=np.uint8)
    matcher = ocelo.Matcher(template, (40, 45))
    grey, real = scenes(np.uint8, (40, 45), 1)[0], scenes(np.float32, (40, 45), 1)[0]
    for scene in (grey, real, grey, real):
        np.testing.assert_array_equal(matcher.ncc(scene), ocelo.ncc(scene, template))


@pytest.mark.parametrize(
    "options",
    [{"top": 1}, {"top": 5, "min_distance": 6.0}, {"min_score": 0.2, "subpixel": True}, {"absolute": True, "border": True}],
)
def test_find_gives_find_matches(options):
    scene = RNG.integers(0, 256, (60, 70), dtype=np.uint8)
    template = scene[22:33, 40:49]
    got = ocelo.Matcher(template, scene.shape).find(scene, **options)
    assert got == ocelo.find_matches(scene, template, **options)
    assert all(isinstance(m, ocelo.Match) for m in got)
    if options.get("top") == 1:
        assert got[0][:2] == (27, 44)


def test_calls_from_several_threads_at_once_score_as_ncc():
    template = RNG.random((15, 13)).astype(np.float32)
    matcher = ocelo.Matcher(template, (120, 110))
    frames = scenes(np.float32, (120, 110), 6)
    expected = [ocelo.ncc(f, template) for f in frames]
    got = [None] * 24

    def work(k):
        got[k] = matcher.ncc(frames[k % len(frames)])

    threads = [threading.Thread(target=work, args=(k,)) for k in range(len(got))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for k, scores in enumerate(got):
        np.testing.assert_array_equal(scores, expected[k % len(frames)])


@pytest.mark.parametrize(
    "make, error, words",
    [
        (lambda t: ocelo.Matcher(t, (20, 4)), ValueError, "larger than the scenes"),
        (lambda t: ocelo.Matcher(t, (0, 30)), ValueError, "shape must be two sides"),
        (lambda t: ocelo.Matcher(t.astype(np.int32), (30, 30)), TypeError, "template"),
        (lambda t: ocelo.Matcher(np.dstack([t, t, t]), (30, 30)), TypeError, "3-D"),
        (lambda t: ocelo.Matcher(t, (30, 30), mask=np.ones((4, 4))), ValueError, "mask must have the template's shape"),
        (lambda t: ocelo.Matcher(np.where(t > 9, np.nan, 1.0), (30, 30)), ValueError, "finite"),
        (lambda t: ocelo.Matcher(t, (30, 30)).ncc(np.zeros((30, 31), np.uint8)), ValueError, "prepared shape (30, 30)"),
        (lambda t: ocelo.Matcher(t, (30, 30)).ncc(np.zeros((30, 30), np.complex64)), TypeError, "Matcher.ncc: image must be"),
        (lambda t: ocelo.Matcher(t, (30, 30)).ncc(np.full((30, 30), np.inf, np.float32)), ValueError, "finite"),
        (lambda t: ocelo.Matcher(t, (30, 30)).ncc(np.zeros((30, 30), np.uint8), mode="full"), ValueError, "mode"),
        (lambda t: ocelo.Matcher(t, (30, 30)).find(np.zeros((30, 30), np.uint8), top=0), ValueError, "top"),
    ],
)
def test_faults_raise_naming_what_is_wrong(make, error, words):
    template = RNG.integers(0, 256, (5, 6), dtype=np.uint8)
    with pytest.raises(error, match=None) as raised:
        make(template)
    assert words in str(raised.value)


def test_the_stub_declares_the_class_with_the_module_s_parameters():
    import re

    stub = ast.parse(Path(ocelo.__file__).with_name("_ocelo.pyi").read_text())
    (node,) = [n for n in stub.body if isinstance(n, ast.ClassDef) and n.name == "Matcher"]
    declared = {
        f.name: [a.arg for a in f.args.args[1:] + f.args.kwonlyargs]
        for f in node.body
        if isinstance(f, ast.FunctionDef) and not f.decorator_list
    }
    properties = {f.name for f in node.body if isinstance(f, ast.FunctionDef) and f.decorator_list}
    for name, parameters in declared.items():
        # The compiled class's signature lines; the package's class over it
        # is held to the stub by test_stubs.
        method = getattr(ocelo._ocelo.Matcher, name)
        first = method.__doc__.splitlines()[0]
        inside = first[first.index("(") + 1 : first.rindex(") ->")]
        assert re.findall(r"(\w+):", inside)[1:] == parameters, name
    public = {n for n in dir(ocelo.Matcher) if not n.startswith("_")}
    assert public == (set(declared) - {"__init__"}) | properties


@pytest.mark.parametrize("name", ["__init__", "ncc", "find"])
def test_the_docstring_examples_run(name):
    import doctest

    target = ocelo.Matcher if name == "__init__" else getattr(ocelo.Matcher, name)
    finder = doctest.DocTestFinder(recurse=False)
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    tests = finder.find(target, name, globs={"np": np, "ocelo": ocelo})
    assert tests and tests[0].examples
    for test in tests:
        assert runner.run(test).failed == 0
    assert runner.failures == 0
