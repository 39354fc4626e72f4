"""The package's version is the project's: the one CMakeLists.txt gives
project(), and, when the package was installed by pip, its metadata's."""

import importlib.metadata
import re
from pathlib import Path

import pytest

import ocelo

CMAKE_LISTS = Path(__file__).resolve().parents[2] / "CMakeLists.txt"


def project_version():
    found = re.search(r"project\(\s*ocelo\s+VERSION\s+([0-9.]+)", CMAKE_LISTS.read_text())
    assert found, "no project(ocelo VERSION ...) in CMakeLists.txt"
    return found.group(1)


def test_version_is_the_projects():
    assert ocelo.__version__ == project_version()


def test_installed_metadata_carries_the_same_version():
    # The metadata beside the package imported, not that of another install.
    beside = Path(ocelo.__file__).resolve().parents[1]
    found = [d for d in importlib.metadata.distributions(path=[str(beside)]) if d.metadata["Name"] == "ocelo"]
    if not found:
        pytest.skip("imported from a build tree, which carries no metadata")
    (distribution,) = found
    assert distribution.version == ocelo.__version__
    assert importlib.metadata.version("ocelo") == ocelo.__version__
    listed = {Path(distribution.locate_file(f)).resolve() for f in distribution.files or ()}
    assert Path(ocelo.__file__).resolve() in listed
    assert Path(ocelo._ocelo.__file__).resolve() in listed
