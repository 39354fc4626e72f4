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
    """The best match of the template in one file, as ocelo.find_matches
    finds it (inside only, as the ocelo command's ncc): where it lies (the
    image pixel under the template's anchor pixel, as ncc places it) and
    its ncc score."""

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
    """Reads one grey image and gives the best match of the template in it,
    among the positions where the template lies wholly inside the image
    (ocelo.find_matches with top=1), so that it agrees with `ocelo ncc`. A
    report of the library, a template larger than the image or a search
    past the memory limit becomes a Failed result instead of an exception,
    so that one bad file does not stop a batch. A path holding a NUL
    character raises ValueError, as ocelo.read does."""
    try:
        image = _ocelo.read(path, "grey")
    except _ocelo.Error as error:
        return Failed(path, str(error))
    try:
        found = _ocelo._find_matches(image, template, None, 1, None, False, mask, False, False)
    except (_ocelo.Error, ValueError) as error:
        return Failed(path, f"{error}: {path}")
    if not found:
        return Failed(path, f"no finite score in {path}")
    row, col, score, _ = found[0]
    return Best(path, row, col, float(score))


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
