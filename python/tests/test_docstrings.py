"""The package's docstrings: their examples run and print what they show,
and the sections a reader looks for are there and name what the function
takes."""

import doctest
import importlib
import inspect
import pkgutil
import re
import types

import pytest

import ocelo

PUBLIC = [name for name in ocelo.__all__ if not isinstance(getattr(ocelo, name), types.ModuleType)]
SUBMODULES = [
    importlib.import_module(f"ocelo.{m.name}") for m in pkgutil.iter_modules(ocelo.__path__) if not m.name.startswith("_")
]


def public_names():
    """(qualified name, value) of every public name of the package and of
    its public submodules."""
    found = [(f"ocelo.{name}", getattr(ocelo, name)) for name in PUBLIC]
    for module in SUBMODULES:
        names = getattr(module, "__all__", [n for n in vars(module) if not n.startswith("_")])
        found += [(f"{module.__name__}.{name}", getattr(module, name)) for name in names]
    return [(name, value) for name, value in found if inspect.isfunction(value) or inspect.isclass(value)]


def doctests_of(value, name, recurse=True):
    # module=False: the package's names are defined in its private modules,
    # which the finder would otherwise take for foreign ones and skip.
    finder = doctest.DocTestFinder(recurse=recurse)
    return [t for t in finder.find(value, name, module=False, globs={}) if t.examples]


def run(tests):
    """The failures' reports, empty when every example printed what it shows."""
    reports = []
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
    for test in tests:
        runner.run(test, out=reports.append)
    return "".join(reports)


@pytest.mark.parametrize("name", PUBLIC)
def test_the_examples_of_every_public_name_run_and_print_what_they_show(name):
    # Each example imports what it uses: the globals start empty.
    tests = doctests_of(getattr(ocelo, name), f"ocelo.{name}")
    assert tests, f"ocelo.{name} has no examples"
    failures = run(tests)
    assert not failures, failures


def test_the_examples_of_the_package_s_docstring_run():
    # Its names are tested one by one above.
    failures = run(doctests_of(ocelo, "ocelo", recurse=False))
    assert not failures, failures


@pytest.mark.parametrize("module", SUBMODULES, ids=lambda m: m.__name__)
def test_the_examples_of_the_public_submodules_run(module):
    finder = doctest.DocTestFinder()
    tests = [t for t in finder.find(module, module.__name__, globs={}) if t.examples]
    failures = run(tests)
    assert not failures, failures


def test_a_failing_example_is_reported():
    # The check above would pass on a runner that swallowed failures.
    def wrong():
        """
        >>> 1 + 1
        3
        """

    assert "Expected:\n    3\nGot:\n    2" in run(doctests_of(wrong, "wrong"))


def section(docstring, title):
    """The lines of a numpydoc section, up to the next section's title."""
    lines = inspect.cleandoc(docstring).splitlines()
    for i, line in enumerate(lines[:-1]):
        if line == title and set(lines[i + 1]) == {"-"}:
            body = []
            for rest, after in zip(lines[i + 2 :], lines[i + 3 :] + [""]):
                if after and set(after) == {"-"} and len(after) == len(rest):
                    break
                body.append(rest)
            return body
    return None


def named_entries(lines):
    """The names an entry line lists ('a, b : type' or a bare 'a, b'): the
    lines that are not indented."""
    names = []
    for line in lines:
        if line and not line[0].isspace():
            names += [n.strip() for n in line.split(" : ")[0].split(",")]
    return names


def documented_callables():
    for name, value in public_names():
        if inspect.isfunction(value):
            yield name, value, value
        elif not issubclass(value, BaseException) and not hasattr(value, "_fields"):
            yield name, value, value.__init__
            for method in [m for m in vars(value) if not m.startswith("_")]:
                yield f"{name}.{method}", getattr(value, method), getattr(value, method)


@pytest.mark.parametrize("name,documented,signed", documented_callables(), ids=lambda v: v if isinstance(v, str) else "")
def test_parameters_sections_name_every_parameter_and_the_sections_are_there(name, documented, signed):
    docstring = documented.__doc__
    summary = inspect.cleandoc(docstring).splitlines()
    assert summary[0] and (len(summary) == 1 or summary[1] == "" or summary[2] == ""), name
    parameters = [p for p in inspect.signature(signed).parameters if p != "self"]
    if parameters:
        assert named_entries(section(docstring, "Parameters") or []) == parameters, name
    returns = inspect.signature(signed, eval_str=True).return_annotation
    if not inspect.isclass(documented) and returns is not None:
        assert section(docstring, "Returns"), name
    assert section(docstring, "Examples"), name
    assert section(docstring, "See Also"), name


@pytest.mark.parametrize("name,record", [(n, v) for n, v in public_names() if hasattr(v, "_fields")],
                         ids=lambda v: v if isinstance(v, str) else "")
def test_the_records_document_every_field_and_show_one(name, record):
    assert named_entries(section(record.__doc__, "Attributes") or []) == list(record._fields)
    assert section(record.__doc__, "Examples"), name


@pytest.mark.parametrize("name", PUBLIC)
def test_every_reference_is_cited_where_the_text_relies_on_it(name):
    # numpydoc links a reference only from a citation in the text.
    docstring = getattr(ocelo, name).__doc__
    cited = section(docstring, "References") or []
    labels = re.findall(r"^\.\. \[(\w+)\]", "\n".join(cited), re.M)
    assert len(labels) == len([line for line in cited if line.startswith(".. [")])
    for label in labels:
        assert f"[{label}]_" in docstring, label
