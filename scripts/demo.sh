#!/usr/bin/env bash
# The demo command: installs what is missing, builds the project (Release,
# into build/ in the checkout) when needed, then runs `ocelo demo [DIR]`,
# whose exit status it passes on.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh"

if [ ! -f "$root/build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release
fi
# Only the command and the libraries it needs; incremental, so nothing is
# rebuilt when the tree is up to date.
cmake --build "$root/build" -j "$(nproc)" --target ocelo_cli

exec "$root/build/apps/ocelo" demo "$@"
