"""The type stubs and the package's names agree with the extension module,
so that editors complete what exists and call it with the right keywords."""

import ast
import inspect
import re
import types
from pathlib import Path

import pytest

import ocelo
import ocelo.batch  # a public submodule, which dir(ocelo) then shows
from ocelo import _ocelo

STUB = Path(ocelo.__file__).with_name("_ocelo.pyi")


def stub_functions():
    tree = ast.parse(STUB.read_text())
    return {
        node.name: [a.arg for a in node.args.args + node.args.kwonlyargs]
        for node in tree.body
        if isinstance(node, ast.FunctionDef)
    }


def stub_namespace():
    """The stub run as a module: its declarations as Python functions and
    classes, whose signatures inspect reads like any other's."""
    namespace = {"__name__": "ocelo._ocelo_stub", "__package__": "ocelo"}
    exec(compile(STUB.read_text(), str(STUB), "exec"), namespace)
    return namespace


STUB_NAMESPACE = stub_namespace()


def module_functions():
    return {name: value for name, value in vars(_ocelo).items() if callable(value) and not isinstance(value, type)}


def pybind_parameters(function):
    """Parameter names from pybind11's signature line: 'name(a: T, b: T = x) -> R'."""
    first = function.__doc__.splitlines()[0]
    inside = first[first.index("(") + 1 : first.rindex(") ->")]
    return re.findall(r"(\w+):", inside)


def pybind_signature(function):
    """(name, kind, default) of each parameter, from pybind11's signature
    line. Its annotations are C++ type names (handle, numpy.ndarray[...]),
    so they are dropped; the defaults are Python literals."""
    first = function.__doc__.splitlines()[0]
    inside = first[first.index("(") + 1 : first.rindex(") ->")]
    without_types = re.sub(r":\s*[^=,]*?(?=\s*(=|,|$))", "", _flatten_brackets(inside))
    node = ast.parse(f"def f({without_types}): pass").body[0]
    return arguments_of(node.args)


def _flatten_brackets(text):
    """Drops whatever lies inside [...] (the type arguments), so that their
    commas do not split the parameter list."""
    while re.search(r"\[[^\[\]]*\]", text):
        text = re.sub(r"\[[^\[\]]*\]", "", text)
    return text


def arguments_of(args):
    positional = args.posonlyargs + args.args
    defaults = [inspect.Parameter.empty] * (len(positional) - len(args.defaults)) + [
        ast.literal_eval(d) for d in args.defaults
    ]
    found = [(a.arg, inspect.Parameter.POSITIONAL_OR_KEYWORD, d) for a, d in zip(args.args, defaults[len(args.posonlyargs) :])]
    for a, d in zip(args.kwonlyargs, args.kw_defaults):
        found.append((a.arg, inspect.Parameter.KEYWORD_ONLY, inspect.Parameter.empty if d is None else ast.literal_eval(d)))
    return found


def described(signature, skip_self=False):
    parameters = list(signature.parameters.values())[1 if skip_self else 0 :]
    return [(p.name, p.kind, p.default) for p in parameters]


def public_functions():
    return [name for name in ocelo.__all__ if inspect.isfunction(getattr(ocelo, name))]


def test_every_function_of_the_module_has_a_stub_with_its_parameters():
    stubs = stub_functions()
    functions = module_functions()
    assert set(stubs) == set(functions)
    for name, function in functions.items():
        assert stubs[name] == pybind_parameters(function), name
        # Kinds and defaults as well as names: a default that differs
        # between the stub and the module misleads every type checker.
        assert described(inspect.signature(STUB_NAMESPACE[name])) == pybind_signature(function), name


@pytest.mark.parametrize("name", public_functions())
def test_every_public_function_has_a_signature_that_its_stub_or_annotations_declare(name):
    function = getattr(ocelo, name)
    signature = inspect.signature(function, eval_str=True)
    if hasattr(_ocelo, name):
        # A wrapper of the compiled function of its name: the same
        # parameters, kinds, defaults and annotations as the stub declares
        # for it, and as the compiled function takes.
        assert signature == inspect.signature(STUB_NAMESPACE[name], eval_str=True)
        assert described(signature) == pybind_signature(getattr(_ocelo, name))
    else:
        # Written in Python: its annotations are its stub, complete.
        missing = [p.name for p in signature.parameters.values() if p.annotation is inspect.Parameter.empty]
        assert not missing, missing
        assert signature.return_annotation is not inspect.Signature.empty


@pytest.mark.parametrize("method", ["__init__", "ncc", "find"])
def test_the_matcher_s_methods_have_the_stub_s_signatures(method):
    signature = inspect.signature(getattr(ocelo.Matcher, method), eval_str=True)
    assert signature == inspect.signature(getattr(STUB_NAMESPACE["Matcher"], method))
    if method != "__init__":
        compiled = getattr(_ocelo.Matcher, method)
        assert described(signature, skip_self=True) == pybind_signature(compiled)[1:]


def test_all_names_what_the_package_defines_and_nothing_else_is_public():
    assert len(set(ocelo.__all__)) == len(ocelo.__all__)
    for name in ocelo.__all__:
        value = getattr(ocelo, name)
        if isinstance(value, types.ModuleType):
            assert value.__name__ == f"ocelo.{name}"
        else:
            # Not a name that the package's modules imported for themselves.
            assert value.__module__.split(".")[0] == "ocelo", name
    # A public submodule of the package is an attribute of it once imported,
    # listed or not; anything else public must be listed.
    own_submodule = lambda value, name: isinstance(value, types.ModuleType) and value.__name__ == f"ocelo.{name}"  # noqa: E731
    unlisted = [
        name
        for name in dir(ocelo)
        if not name.startswith("_") and name not in ocelo.__all__ and not own_submodule(getattr(ocelo, name), name)
    ]
    assert unlisted == []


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
    # By the package's own name, so that a pickle outlives the package's
    # inner layout.
    assert (value.__module__, value.__qualname__) == ("ocelo", name)


@pytest.mark.parametrize("name", ["circles", "eliminate_outliers", "find_matches"])
def test_the_python_wrappers_pass_every_parameter_on(name):
    parameters = set(inspect.signature(getattr(ocelo, name)).parameters)
    underlying = set(pybind_parameters(getattr(_ocelo, "_" + name)))
    assert parameters == underlying
