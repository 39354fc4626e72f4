#!/usr/bin/env bash
# The installed package imports from the prefix's Python path alone and finds
# the installed libraries through its run path.
set -euo pipefail

build=$1
prefix=$2
cmake=$3
python=$4
package_dir=$5

rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" > /dev/null
cd /
PYTHONPATH="$prefix/$package_dir" "$python" - "$prefix" <<'PY'
import sys

import numpy as np

import ocelo
import ocelo.batch

prefix = sys.argv[1]
assert ocelo.__file__.startswith(prefix), ocelo.__file__
assert ocelo._ocelo.__file__.startswith(prefix), ocelo._ocelo.__file__
image = np.random.default_rng(1).integers(0, 256, (40, 50), dtype=np.uint8)
scores = ocelo.ncc(image, image[10:17, 20:27])
assert np.unravel_index(np.nanargmax(scores), scores.shape) == (13, 23)
with open(f"/proc/self/maps") as maps:
    libraries = [line.split()[-1] for line in maps if "libocelo" in line]
assert libraries and all(path.startswith(prefix) for path in libraries), libraries
print("installed package imports from", prefix)
PY
