#!/usr/bin/env bash
# The standard build, as a user runs it offline in virtual environments that
# see the system's packages (NumPy, setuptools, pybind11): `pip install .`
# into one, which `pip uninstall` then leaves as it found it, and a wheel
# installed into a second. Each install imports from its environment, with
# the project's libraries from the package and OpenCV from the system, and
# carries the project's version as __version__ and as its metadata.
set -euo pipefail

source_dir=$1
work=$2
python=$3
version=$4

rm -rf "$work/venv-tree" "$work/venv-wheel" "$work/dist"
mkdir -p "$work"
# The build's own files stay out of the sources, and are reused between runs.
export OCELO_BUILD_BASE="$work/setup"
pip_offline=(--no-build-isolation --no-index --no-deps --disable-pip-version-check --no-cache-dir)

new_venv() {
  "$python" -m venv --system-site-packages --without-pip "$1"
}

files_of() {
  (cd "$1" && find . | LC_ALL=C sort)
}

check_import() {
  local venv=$1
  (cd / && "$venv/bin/python" - "$venv" "$version" <<'PY'
import importlib.metadata
import os
import sys

import numpy as np

import ocelo

venv, version = sys.argv[1:]
package = os.path.dirname(ocelo.__file__)
assert package.startswith(venv + "/"), ocelo.__file__
assert ocelo._ocelo.__file__.startswith(package + "/"), ocelo._ocelo.__file__
assert ocelo.__version__ == version, (ocelo.__version__, version)
assert importlib.metadata.version("ocelo") == version, importlib.metadata.version("ocelo")
image = np.random.default_rng(1).integers(0, 256, (40, 50), dtype=np.uint8)
scores = ocelo.ncc(image, image[10:17, 20:27])
assert np.unravel_index(np.nanargmax(scores), scores.shape) == (13, 23)
with open("/proc/self/maps") as maps:
    mapped = {line.split()[-1] for line in maps if ".so" in line}
ours = {path for path in mapped if "/libocelo" in path or "/libvimbra" in path}
assert {os.path.basename(p) for p in ours} == {"libocelo.so.0", "libvimbra.so.0"}, ours
assert all(os.path.dirname(p) == package for p in ours), ours
opencv = [path for path in mapped if "/libopencv_core" in path]
assert opencv and not any(p.startswith(venv + "/") for p in opencv), opencv
PY
  )
}

echo "-- pip install of the tree, then pip uninstall"
new_venv "$work/venv-tree"
files_of "$work/venv-tree" > "$work/files-before"
"$work/venv-tree/bin/python" -m pip install -q "${pip_offline[@]}" "$source_dir"
check_import "$work/venv-tree"
"$work/venv-tree/bin/python" -m pip uninstall -q -y ocelo
files_of "$work/venv-tree" > "$work/files-after"
if ! diff "$work/files-before" "$work/files-after"; then
  echo "pip uninstall left the files above (> added, < removed)" >&2
  exit 1
fi

echo "-- a wheel, installed into a second environment"
"$python" -m pip wheel -q "${pip_offline[@]}" --wheel-dir "$work/dist" "$source_dir"
wheels=("$work/dist"/ocelo-"$version"-*.whl)
[ ${#wheels[@]} -eq 1 ] && [ -f "${wheels[0]}" ] || { echo "no single wheel of $version: ${wheels[*]}" >&2; exit 1; }
new_venv "$work/venv-wheel"
"$work/venv-wheel/bin/python" -m pip install -q "${pip_offline[@]}" "${wheels[0]}"
check_import "$work/venv-wheel"
echo "installs import from their environments, at version $version"
