"""The best match of a template in many image files, spread over Dask
workers: worker processes on this machine, or the workers of a scheduler
that other machines joined.

    python3 ncc_batch.py patch.png scenes/*.png                # 4 local worker processes
    python3 ncc_batch.py --workers 8 patch.png scenes/*.png
    python3 ncc_batch.py --scheduler tcp://10.0.0.5:8786 patch.png /shared/scenes/*.png

Prints one line per file: its name, then row, col and score of the best
match, or the library's message for a file that could not be read.
"""

import argparse
import sys

from distributed import Client, LocalCluster

import ocelo
from ocelo import batch


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("template")
    parser.add_argument("scenes", nargs="+")
    parser.add_argument("--scheduler", help="address of a running scheduler (tcp://host:8786)")
    parser.add_argument("--workers", type=int, default=4, help="local worker processes without --scheduler")
    args = parser.parse_args()

    template = ocelo.read(args.template, kind="grey")
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        client = Client(LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                                     host="127.0.0.1", dashboard_address=None))
    with client:
        failed = 0
        for result in batch.ncc_files(client, args.scenes, template):
            if isinstance(result, batch.Failed):
                failed += 1
                print(f"{result.path}: {result.message}", file=sys.stderr)
            else:
                print(f"{result.path} {result.row} {result.col} {result.score:.4f}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
