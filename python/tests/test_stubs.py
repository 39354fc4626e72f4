"""The type stubs and the package's names agree with the extension module,
so that editors complete what exists and call it with the right keywords."""

import ast
import inspect
import re
from pathlib import Path

import pytest

import ocelo
from ocelo import _ocelo

STUB = Path(ocelo.__file__).with_name("_ocelo.pyi")


def stub_functions():
    tree = ast.parse(STUB.read_text())
    return {
        node.name: [a.arg for a in node.args.args + node.args.kwonlyargs]
        for node in tree.body
        if isinstance(node, ast.FunctionDef)
    }


def module_functions():
    return {name: value for name, value in vars(_ocelo).items() if callable(value) and not isinstance(value, type)}


def pybind_parameters(function):
    """Parameter names from pybind11's signature line: 'name(a: T, b: T = x) -> R'."""
    first = function.__doc__.splitlines()[0]
    inside = first[first.index("(") + 1 : first.rindex(") ->")]
    return re.findall(r"(\w+):", inside)


def test_every_function_of_the_module_has_a_stub_with_its_parameters():
    stubs = stub_functions()
    functions = module_functions()
    assert set(stubs) == set(functions)
    for name, function in functions.items():
        assert stubs[name] == pybind_parameters(function), name


def test_the_package_exports_what_all_names_and_each_has_a_docstring():
    for name in ocelo.__all__:
        value = getattr(ocelo, name)
        assert value.__doc__ and len(value.__doc__.strip()) > 20, name
    public = {n for n in module_functions() if not n.startswith("_")}
    assert public <= set(ocelo.__all__)


@pytest.mark.parametrize("name", [n for n in ocelo.__all__ if callable(getattr(ocelo, n))])
def test_every_function_of_the_package_pickles_by_name(name):
    # Dask and multiprocessing send functions to their workers this way.
    import pickle

    value = getattr(ocelo, name)
    assert pickle.loads(pickle.dumps(value)) is value


@pytest.mark.parametrize("name", ["circles", "eliminate_outliers", "find_matches"])
def test_the_python_wrappers_pass_every_parameter_on(name):
    parameters = set(inspect.signature(getattr(ocelo, name)).parameters)
    underlying = set(pybind_parameters(getattr(_ocelo, "_" + name)))
    assert parameters == underlying
