"""Many images over Dask's distributed scheduler.

The same code serves one machine and many: give it a client of a
LocalCluster of worker processes, or a client of a scheduler that workers
on other machines joined (dask.distributed.Client("tcp://host:8786")).
Every worker must be able to import ocelo and read the files by the names
given. The template is sent to each worker once; each file is read, scored
and reduced to its best match on the worker that takes it, so only four
numbers per file travel back.
"""

from typing import List, NamedTuple, Sequence, Union

import numpy as np

from . import _ocelo


class Best(NamedTuple):
    """The best ncc score of the template in one file and where it lies
    (the template's anchor pixel, as ncc places it)."""

    path: str
    row: int
    col: int
    score: float


class Failed(NamedTuple):
    """A file that could not be scored, with the reason (the library's
    message names the file)."""

    path: str
    message: str


Result = Union[Best, Failed]


def best_match(path: str, template: np.ndarray, mask: bool = False) -> Result:
    """Reads one grey image and gives the best ncc score of the template in
    it; a report of the library becomes a Failed result instead of an
    exception, so that one bad file does not stop a batch. A path holding a
    NUL character raises ValueError, as ocelo.read does."""
    try:
        scores = _ocelo.ncc(_ocelo.read(path, "grey"), template, mask=mask)
    except _ocelo.Error as error:
        return Failed(path, str(error))
    if scores.size == 0 or np.isnan(scores).all():
        return Failed(path, f"no finite score in {path}")
    flat = int(np.nanargmax(scores))
    row, col = divmod(flat, scores.shape[1])
    return Best(path, row, col, float(scores[row, col]))


def ncc_files(client, scenes: Sequence[str], template: np.ndarray, mask: bool = False) -> List[Result]:
    """The best match of `template` (uint8 (rows, cols)) in every file of
    `scenes`, computed on the workers of a dask.distributed.Client.

    Returns one Best or Failed per file, in the order of `scenes`. A file
    that cannot be read gives Failed with the library's message; the other
    files are scored all the same.

    Raises TypeError for a template of another dtype or shape, and
    ValueError, before any work is sent, for a name holding a NUL character
    (the library would read the name only up to it).
    """
    template = np.ascontiguousarray(template)
    if template.dtype != np.uint8 or template.ndim != 2:
        raise TypeError(f"ncc_files: template must be a uint8 (rows, cols) array, not {template.dtype} "
                        f"of shape {template.shape}")
    names = [str(name) for name in scenes]
    for index, name in enumerate(names):
        if "\0" in name:
            raise ValueError(f"ncc_files: scenes[{index}] must not hold a NUL character, not {name!r}")
    # A key of its own: scattered by content, a second batch with the same
    # template would share the first one's key, which the first one's
    # release then cancels under it.
    shared = client.scatter(template, broadcast=True, hash=False)
    futures = client.map(best_match, names, template=shared, mask=mask, pure=False)
    return client.gather(futures)
