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
    finds it (inside only, as the ocelo command's ncc).

    Attributes
    ----------
    path : str
        The file.
    row, col : int
        Where the match lies: the image pixel under the template's anchor
        pixel, as ncc places it.
    score : float
        Its ncc score.

    See Also
    --------
    best_match, ncc_files

    Examples
    --------
    >>> from ocelo import batch
    >>> batch.Best("scene.png", 14, 23, 1.0).score
    1.0
    """

    path: str
    row: int
    col: int
    score: float


class Failed(NamedTuple):
    """A file that could not be scored.

    Attributes
    ----------
    path : str
        The file.
    message : str
        The reason: the error's message, its English sentence and the
        library's report after it, both naming the file.

    See Also
    --------
    best_match, ncc_files

    Examples
    --------
    >>> from ocelo import batch
    >>> batch.Failed("missing.png", "cannot read missing.png").path
    'missing.png'
    """

    path: str
    message: str


Result = Union[Best, Failed]

__all__ = ["Best", "Failed", "Result", "best_match", "ncc_files"]


def best_match(path: str, template: np.ndarray, mask: bool = False) -> Result:
    """Reads one grey image and gives the best match of the template in it.

    The match is the best among the positions where the template lies
    wholly inside the image (ocelo.find_matches with top=1), so that it
    agrees with ``ocelo ncc``.

    Parameters
    ----------
    path : str
        The image file, read as ocelo.read(path) reads it.
    template : ndarray of uint8 (Tr, Tc)
    mask : bool, default False
        As ncc's mask=True: the template's pixels of value 0 left out of
        its mean and norm.

    Returns
    -------
    Best or Failed
        A report of the library, a template larger than the image or a
        search past the memory limit becomes a Failed result instead of an
        exception, so that one bad file does not stop a batch.

    Raises
    ------
    ValueError
        For a path holding a NUL character, as ocelo.read does.

    See Also
    --------
    ncc_files : this over many files on Dask's workers.
    ocelo.find_matches

    Examples
    --------
    >>> import os, tempfile, numpy as np, ocelo
    >>> from ocelo import batch
    >>> scene = np.random.default_rng(0).integers(0, 256, (40, 50), dtype=np.uint8)
    >>> with tempfile.TemporaryDirectory() as folder:
    ...     name = os.path.join(folder, "scene.pgm")
    ...     ocelo.write(name, scene)
    ...     best = batch.best_match(name, scene[10:19, 20:27])
    ...     missing = batch.best_match(os.path.join(folder, "none.pgm"), scene[10:19, 20:27])
    >>> best.row, best.col, round(best.score, 4)
    (14, 23, 1.0)
    >>> type(missing).__name__
    'Failed'
    """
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
    """The best match of a template in every file of a list, computed on the
    workers of a ``dask.distributed.Client``.

    Parameters
    ----------
    client : dask.distributed.Client
        Of a LocalCluster or of a scheduler that other machines' workers
        joined; every worker must import ocelo and read the files by the
        names given.
    scenes : sequence of str
        The files.
    template : ndarray of uint8 (rows, cols)
        Sent to each worker once.
    mask : bool, default False
        As best_match's.

    Returns
    -------
    list of Best or Failed
        One per file, in the order of `scenes`. A file that cannot be read
        gives Failed with the error's message; the other files are scored
        all the same.

    Raises
    ------
    TypeError
        For a template of another dtype or shape.
    ValueError
        Before any work is sent, for a name holding a NUL character (the
        library would read the name only up to it).

    See Also
    --------
    best_match : what each worker does with one file.

    Notes
    -----
    Each file is read, scored and reduced to its best match on the worker
    that takes it, so only four numbers per file travel back.

    Examples
    --------
    >>> import os, tempfile, numpy as np, ocelo
    >>> from distributed import Client, LocalCluster
    >>> from ocelo import batch
    >>> rng = np.random.default_rng(0)
    >>> template = rng.integers(0, 256, (9, 11), dtype=np.uint8)
    >>> with tempfile.TemporaryDirectory() as folder:
    ...     names = []
    ...     for k in range(3):
    ...         scene = rng.integers(0, 256, (48, 64), dtype=np.uint8)
    ...         scene[5 + k : 14 + k, 7 : 18] = template
    ...         names.append(os.path.join(folder, f"scene{k}.pgm"))
    ...         ocelo.write(names[-1], scene)
    ...     with LocalCluster(n_workers=1, processes=False, dashboard_address=":0") as cluster:
    ...         with Client(cluster) as client:
    ...             results = batch.ncc_files(client, names, template)
    >>> [(r.row, r.col) for r in results]       # the template's anchor (4, 5) in each scene
    [(9, 12), (10, 12), (11, 12)]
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
