"""How the package's modules mark what they export."""

from typing import TypeVar

_T = TypeVar("_T")


def public(value: _T) -> _T:
    """Shows and pickles `value` under the package's name (ocelo.ncc, not
    ocelo._match.ncc): help() and reprs name what users import, and what
    Dask and multiprocessing send to their workers stays loadable however
    the modules are arranged inside the package."""
    value.__module__ = "ocelo"  # type: ignore[attr-defined]
    return value
