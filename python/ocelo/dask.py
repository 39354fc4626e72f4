"""The library's cross-correlations, convolution and filters on Dask arrays.

Each function takes a 2-D ``dask.array`` (or anything ``dask.array.asarray``
takes) of any chunking and gives a lazy array whose computed value is the
whole-image call of the same name in ``ocelo``, within float rounding, with
its dtype rules: the dtype of the chunks is the one the whole call would
see (float64 chunks go to the cross-correlations, which round them to
float32 as the whole call does; the filters refuse them as it refuses
them). The arguments are checked when the array is built, by the whole
call itself on a small array of the image's dtype, so that a wrong dtype, a
bad threshold or a template larger than the image raises there, with the
whole call's exception; what only the pixels can show (NaN, infinities)
raises when the chunk holding it is computed.

Overlap. Each chunk is computed with the pixels around it that its result
depends on, and the whole call's own border rule applies at the image's
edges (the chunks there get no padding of Dask's):

=============  ========================================================
ncc, mult_ncc  ``Tr // 2`` rows and ``Tc // 2`` columns, for a template
               of Tr x Tc; ``mode="valid"`` is cut from the "same" one
convolve       ``Br // 2`` rows and ``Bc // 2`` columns for a kernel of
               Br x Bc; "full" pads the image with zeros first, "valid"
               is cut from "same"
gaussian       ``ceil(4 sigma) + 1`` on each axis, beyond OpenCV's kernel
               radius for sigma (about 4 sigma for float32, 3 for uint8)
canny          ``aperture // 2 + 1`` for the gradient and the
               non-maximum suppression; the hysteresis is global (canny)
=============  ========================================================

Chunks too small for their overlap (or, for the cross-correlations, for
the template) are merged with their neighbours first; an axis shorter than
that is taken in one chunk.

Threads. On a Dask worker (``distributed.get_worker()`` finds one, or a
thread of Dask's local thread pool runs the chunk), every chunk sets the
library's thread count to the worker's thread count (the pool's size)
before it calls the library, so that a worker of ``threads_per_worker=2``
runs two OpenCV threads, not one per core. The user says otherwise with
``threads=n`` on the call (that count for its chunks, wherever they run) or
with ``ocelo.set_num_threads(n)`` in the worker's process (for instance
``client.run(ocelo.set_num_threads, 4)``), which the chunks then keep to
until ``ocelo.set_num_threads(None)``. Outside a worker nothing changes
the count but those two. The count is the process's (OpenCV has one): it
stays as the last chunk set it, and a change waits until no chunk of this
module is inside the library.
"""

from typing import Optional, Sequence, Tuple

import dask.array as da
import numpy as np
from dask.array.overlap import ensure_minimum_chunksize

from . import _chunk_threads, _hysteresis, _ocelo

__all__ = ["canny", "convolve", "gaussian", "mult_ncc", "ncc"]


# --- Chunks and their overlap ---------------------------------------------


def _sample(image, sides: Sequence[int]) -> np.ndarray:
    """Zeros of the image's dtype, no larger than `sides`: what the whole
    call checks the arguments against. An image of another rank keeps its
    shape (a view of one zero), so that the call refuses it by its own
    words, before it would copy anything."""
    if image.ndim != 2:
        return np.broadcast_to(np.zeros((), image.dtype), image.shape)
    return np.zeros([min(size, side) for size, side in zip(image.shape, sides)], image.dtype)


def _overlap_map(image, block_function, reach: Tuple[int, int], block_least: Tuple[int, int], meta, **kwargs):
    """`block_function` on every chunk with `reach` pixels of its
    neighbours on each side, the overlap cut off again. No padding at the
    image's edges: the whole call's own rule applies there. Chunks are
    merged until each one, with its overlap, is at least `block_least` and
    at least `reach`; an axis too short for that is one chunk, without
    overlap."""
    chunks, depth = [], {}
    for axis in range(2):
        sides = image.chunks[axis]
        least = max(reach[axis], block_least[axis] - reach[axis], 1)
        if image.shape[axis] <= least or len(sides) == 1:
            chunks.append((image.shape[axis],))
            depth[axis] = 0
        else:
            chunks.append(ensure_minimum_chunksize(least, sides))
            depth[axis] = reach[axis]
    if tuple(chunks) != image.chunks:
        image = image.rechunk(tuple(chunks))
    return image.map_overlap(block_function, depth=depth, boundary="none", trim=True, meta=meta, **kwargs)


def _template_reach(shape: Tuple[int, int]) -> Tuple[int, int]:
    """Rows and columns around a pixel that a window anchored at
    ((Tr - 1) // 2, (Tc - 1) // 2) reaches, the larger side of each."""
    return shape[0] // 2, shape[1] // 2


def _cut_valid(same, template_shape: Tuple[int, int]):
    """The "valid" positions of a "same" map: the template's (or kernel's)
    top-left corner at (0, 0) sits under its anchor ((Tr - 1) // 2,
    (Tc - 1) // 2)."""
    (rows, cols), (tr, tc) = same.shape, template_shape
    top, left = (tr - 1) // 2, (tc - 1) // 2
    return same[top : top + rows - tr + 1, left : left + cols - tc + 1]


def _require_template_fits(image, template_shape, function: str) -> None:
    # The whole call refuses this too; checked here on the shapes alone, so
    # that the image is never made whole for it.
    if image.ndim == 2 and (template_shape[0] > image.shape[0] or template_shape[1] > image.shape[1]):
        raise ValueError(
            f"{function}: the template ({template_shape[0]} x {template_shape[1]}, rows x cols) is larger "
            f"than the image ({image.shape[0]} x {image.shape[1]})"
        )


def _as_template(value):
    """A template, mask or kernel as NumPy holds it (a Dask one computed:
    each chunk needs the whole of it)."""
    if isinstance(value, da.Array):
        return value.compute()
    return value


# --- Cross-correlations -----------------------------------------------------


def _ncc_block(block, template, mask, threads):
    return _chunk_threads.run(threads, _ocelo.ncc, block, template, mask, "same")


def ncc(image, template, mask=None, mode: str = "same", *, threads: Optional[int] = None) -> da.Array:
    """Normalised cross-correlation of a Dask image with one template.

    The chunked form of ``ocelo.ncc``: each chunk is scored with the
    ``Tr // 2`` rows and ``Tc // 2`` columns around it, which every window
    anchored in it reaches.

    Parameters
    ----------
    image : dask.array.Array (rows, cols)
        uint8, uint16, int16, float32, float64 or bool, as ``ocelo.ncc``
        takes it; any chunking (chunks smaller than the template are merged).
    template : ndarray (Tr, Tc)
        No larger than the image; the dtypes above.
    mask : None, bool or ndarray (Tr, Tc)
        As ``ocelo.ncc``'s.
    mode : {"same", "valid"}
        As ``ocelo.ncc``'s.
    threads : int, optional
        The library's thread count for the chunks' calls, 1 ... 1024;
        by default the thread rule of this module.

    Returns
    -------
    dask.array.Array
        float32, ``ocelo.ncc(image.compute(), template, mask, mode)``
        within float rounding.

    Raises
    ------
    TypeError, ValueError, ocelo.Error
        Where ``ocelo.ncc`` raises them for the arguments, when the array
        is built; NaN or infinities in the image when their chunk is
        computed.

    See Also
    --------
    ocelo.ncc : the whole-image call.
    mult_ncc : the best score over a stack, chunk by chunk.

    Examples
    --------
    >>> import dask.array as da, numpy as np, ocelo, ocelo.dask
    >>> scene = np.random.default_rng(0).integers(0, 256, (96, 80), dtype=np.uint8)
    >>> scores = ocelo.dask.ncc(da.from_array(scene, chunks=(32, 20)), scene[40:51, 30:39])
    >>> scores.chunks
    ((32, 32, 32), (20, 20, 20, 20))
    >>> np.unravel_index(np.argmax(scores.compute(scheduler="threads")), scores.shape)
    (45, 34)
    """
    image = da.asarray(image)
    template, mask = _as_template(template), _as_template(mask)
    threads = _chunk_threads.checked(threads, "ncc")
    shape = np.shape(template)[:2]
    _require_template_fits(image, shape, "ncc")
    meta = _ocelo.ncc(_sample(image, [max(side, 1) for side in shape]), template, mask, mode)
    if image.size == 0:
        return da.from_array(_ocelo.ncc(_sample(image, image.shape), template, mask, mode))
    same = _overlap_map(image, _ncc_block, _template_reach(shape), shape, meta[:0, :0],
                        template=template, mask=mask, threads=threads)
    return _cut_valid(same, shape) if mode == "valid" else same


# The best score and its template's number, one record per pixel, so that
# both come from one computation of each chunk.
_BEST = np.dtype([("score", np.float32), ("template", np.int16)])


def _mult_ncc_block(block, templates, absolute, mask, threads):
    best, index = _chunk_threads.run(threads, _ocelo.mult_ncc, block, templates, absolute, mask, "same")
    pair = np.empty(best.shape, _BEST)
    pair["score"], pair["template"] = best, index
    return pair


def mult_ncc(image, templates, absolute: bool = False, mask=None, mode: str = "same", *,
             threads: Optional[int] = None) -> Tuple[da.Array, da.Array]:
    """Each pixel's best template of a stack and its score, on a Dask image.

    The chunked form of ``ocelo.mult_ncc``, with the overlap of ``ncc``
    for the templates' shape.

    Parameters
    ----------
    image : dask.array.Array (rows, cols)
        The dtypes ``ocelo.mult_ncc`` takes; any chunking.
    templates : ndarray (K, Tr, Tc) or a sequence of K arrays (Tr, Tc)
        As ``ocelo.mult_ncc`` takes them (each array keeps its dtype).
    absolute, mask, mode
        As ``ocelo.mult_ncc``'s.
    threads : int, optional
        As ``ncc``'s.

    Returns
    -------
    best : dask.array.Array, float32
    index : dask.array.Array, int16
        ``ocelo.mult_ncc(image.compute(), templates, absolute, mask, mode)``
        within float rounding. Both come from one computation of each
        chunk when computed together (``dask.compute(best, index)``).

    Raises
    ------
    TypeError, ValueError, ocelo.Error
        As ``ncc``.

    See Also
    --------
    ocelo.mult_ncc : the whole-image call.
    ncc : one template, chunk by chunk.

    Examples
    --------
    >>> import dask, dask.array as da, numpy as np, ocelo, ocelo.dask
    >>> scene = np.random.default_rng(1).integers(0, 256, (64, 64), dtype=np.uint8)
    >>> stack = [scene[5:14, 5:14], 255 - scene[40:49, 20:29]]
    >>> best, index = ocelo.dask.mult_ncc(da.from_array(scene, chunks=24), stack, absolute=True)
    >>> best, index = dask.compute(best, index, scheduler="threads")
    >>> int(index[44, 24]), round(float(best[44, 24]), 3)  # the modulus, with absolute
    (1, 1.0)
    """
    image = da.asarray(image)
    if isinstance(templates, (list, tuple)):
        templates = [np.asarray(_as_template(t)) for t in templates]
    else:
        templates = _as_template(templates)
    mask = _as_template(mask)
    threads = _chunk_threads.checked(threads, "mult_ncc")
    # The largest sides, so that a stack of mixed shapes is refused as such.
    sides = [np.shape(t) for t in templates if np.ndim(t) == 2]
    shape = tuple(np.max(sides, axis=0)) if sides else (1, 1)
    _require_template_fits(image, shape, "mult_ncc")
    _ocelo.mult_ncc(_sample(image, [max(side, 1) for side in shape]), templates, absolute, mask, mode)
    if image.size == 0:
        whole = _ocelo.mult_ncc(_sample(image, image.shape), templates, absolute, mask, mode)
        return da.from_array(whole[0]), da.from_array(whole[1])
    pairs = _overlap_map(image, _mult_ncc_block, _template_reach(shape), shape, np.empty((0, 0), _BEST),
                         templates=templates, absolute=absolute, mask=mask, threads=threads)
    if mode == "valid":
        pairs = _cut_valid(pairs, shape)
    return pairs["score"], pairs["template"]


# --- Convolution and smoothing --------------------------------------------


def _convolve_block(block, kernel, method, threads):
    return _chunk_threads.run(threads, _ocelo.convolve, block, kernel, "same", method)


def convolve(a, b, mode: str = "full", method: str = "fft", *, threads: Optional[int] = None) -> da.Array:
    """Convolution of a Dask image with a kernel.

    The chunked form of ``ocelo.convolve``: each chunk is convolved in the
    "same" mode with the ``Br // 2`` rows and ``Bc // 2`` columns around it
    that the kernel reaches. "full" is the "same" convolution of the image
    padded with zeros (``Br // 2`` rows above, ``(Br - 1) // 2`` below, the
    columns alike); "valid" is cut out of "same".

    Parameters
    ----------
    a : dask.array.Array (rows, cols)
        float32 or complex64, any chunking.
    b : ndarray (Br, Bc)
        The kernel, of a's dtype.
    mode : {"full", "same", "valid"}
        As ``ocelo.convolve``'s.
    method : {"fft", "direct", "auto"}
        As ``ocelo.convolve``'s, for each chunk ("auto" chooses by the
        chunk's shape, so it may choose otherwise than the whole call;
        the methods agree to float32 rounding).
    threads : int, optional
        As ``ncc``'s.

    Returns
    -------
    dask.array.Array
        ``ocelo.convolve(a.compute(), b, mode, method)`` within float
        rounding, of its dtype and shape.

    Raises
    ------
    TypeError, ValueError, ocelo.Error
        Where ``ocelo.convolve`` raises them for the arguments (float64
        operands among them), when the array is built.

    See Also
    --------
    ocelo.convolve : the whole-image call.

    Examples
    --------
    >>> import dask.array as da, numpy as np, ocelo.dask
    >>> image = da.ones((40, 30), dtype=np.float32, chunks=(16, 16))
    >>> kernel = np.ones((3, 5), np.float32)
    >>> smoothed = ocelo.dask.convolve(image, kernel, mode="same")
    >>> smoothed.compute(scheduler="threads")[[0, 20], [0, 15]].round(3)
    array([ 6., 15.], dtype=float32)
    """
    a = da.asarray(a)
    b = _as_template(b)
    threads = _chunk_threads.checked(threads, "convolve")
    shape = np.shape(b)[:2] if np.ndim(b) >= 2 else (1, 1)
    # The valid mode refuses an image smaller than the kernel, which a
    # sample no larger than the image shows on the same side.
    meta = _ocelo.convolve(_sample(a, [max(side, 1) for side in shape]), b, mode, method)
    if a.size == 0 or np.size(b) == 0:
        return da.from_array(_ocelo.convolve(_sample(a, a.shape), b, mode, method))
    if mode == "full":
        br, bc = shape
        a = da.pad(a, ((br // 2, (br - 1) // 2), (bc // 2, (bc - 1) // 2)), mode="constant")
    same = _overlap_map(a, _convolve_block, (shape[0] // 2, shape[1] // 2), (1, 1), meta[:0, :0],
                        kernel=b, method=method, threads=threads)
    # The valid positions sit in the "same" map as a template's do.
    return _cut_valid(same, shape) if mode == "valid" else same


def _gaussian_block(block, sigma, threads):
    return _chunk_threads.run(threads, _ocelo.gaussian, block, sigma)


def gaussian(image, sigma: float, *, threads: Optional[int] = None) -> da.Array:
    """Gaussian smoothing of a Dask image.

    The chunked form of ``ocelo.gaussian``: each chunk is smoothed with
    ``ceil(4 sigma) + 1`` pixels of its neighbours on each side, more than
    the radius of OpenCV's kernel for sigma; the image's own edges are
    replicated by the library, as in the whole call.

    Parameters
    ----------
    image : dask.array.Array (rows, cols)
        uint8 or float32, any chunking.
    sigma : float
        Above 0, at most 1000.
    threads : int, optional
        As ``ncc``'s.

    Returns
    -------
    dask.array.Array
        ``ocelo.gaussian(image.compute(), sigma)``, of the image's dtype
        (uint8 values are rounded), within float rounding for float32.

    Raises
    ------
    TypeError, ValueError
        Where ``ocelo.gaussian`` raises them (float64 images among them),
        when the array is built.

    See Also
    --------
    ocelo.gaussian : the whole-image call.
    canny : edges, chunk by chunk.

    Examples
    --------
    >>> import dask.array as da, numpy as np, ocelo, ocelo.dask
    >>> step = np.zeros((8, 64), np.uint8)
    >>> step[:, 32:] = 200
    >>> smoothed = ocelo.dask.gaussian(da.from_array(step, chunks=8), 2.0).compute(scheduler="threads")
    >>> smoothed[0, 28:36]
    array([  8,  20,  45,  80, 120, 155, 180, 192], dtype=uint8)
    >>> bool((smoothed == ocelo.gaussian(step, 2.0)).all())
    True
    """
    image = da.asarray(image)
    threads = _chunk_threads.checked(threads, "gaussian")
    meta = _ocelo.gaussian(_sample(image, (8, 8)), sigma)
    if image.size == 0:
        return da.from_array(_ocelo.gaussian(_sample(image, image.shape), sigma))
    reach = int(np.ceil(4.0 * sigma)) + 1
    return _overlap_map(image, _gaussian_block, (reach, reach), (1, 1), meta[:0, :0], sigma=sigma,
                        threads=threads)


# --- Edges ----------------------------------------------------------------


def _canny_classes(block, low, high, aperture, threads):
    """WEAK for the pixels that pass the non-maximum suppression above
    `low` (OpenCV's Canny with both thresholds at it), STRONG for those
    above `high` as well (a subset: the suppression does not depend on the
    thresholds), 0 elsewhere."""
    weak = _chunk_threads.run(threads, _ocelo.canny, block, low, low, aperture)
    strong = _chunk_threads.run(threads, _ocelo.canny, block, high, high, aperture)
    return np.where(strong, _hysteresis.STRONG, np.where(weak, _hysteresis.WEAK, 0)).astype(np.uint8)


def canny(image, threshold1: float, threshold2: float, aperture: int = 3, *,
          threads: Optional[int] = None) -> da.Array:
    """Canny edges of a Dask image, the whole image's to the pixel.

    The gradient and the non-maximum suppression are computed by chunks,
    each with ``aperture // 2 + 1`` pixels of its neighbours on each side,
    by OpenCV's Canny itself: with both thresholds at the lower one it marks
    the pixels that pass the suppression above it (weak), with both at the
    higher one those above that (strong). The hysteresis then follows the
    chains of weak pixels across the whole image: each chunk's weak pixels
    are labelled into 8-connected pieces (SciPy's ``ndimage.label``), the
    pieces that touch across chunk borders are joined (only the chunks'
    border rows and columns travel), and every piece joined to a strong
    pixel is an edge. No finite overlap could do this alone: a chain of
    weak pixels can run across any number of chunks.

    Parameters
    ----------
    image : dask.array.Array (rows, cols)
        uint8, any chunking.
    threshold1, threshold2 : float
        As ``ocelo.canny``'s (either order).
    aperture : int
        OpenCV's Sobel aperture, 3, 5 or 7.
    threads : int, optional
        As ``ncc``'s.

    Returns
    -------
    dask.array.Array
        bool, equal to ``ocelo.canny(image.compute(), threshold1,
        threshold2, aperture)``.

    Raises
    ------
    TypeError, ValueError, ocelo.Error
        Where ``ocelo.canny`` raises them (a dtype other than uint8, a
        threshold that is not finite, an aperture OpenCV refuses), when the
        array is built.

    See Also
    --------
    ocelo.canny : the whole-image call.
    gaussian : smoothing, chunk by chunk.

    Notes
    -----
    Each chunk runs OpenCV's Canny twice, and is labelled twice (once for
    the joining, once for its edges), so the chunked form costs about
    twice the whole call's work; its memory is a byte per pixel of the
    chunks held between the two passes, and the joining's tables.

    Examples
    --------
    >>> import dask.array as da, numpy as np, ocelo, ocelo.dask
    >>> square = np.zeros((60, 60), np.uint8)
    >>> square[15:45, 15:45] = 200
    >>> edges = ocelo.dask.canny(da.from_array(square, chunks=16), 50, 150)
    >>> bool((edges.compute(scheduler="threads") == ocelo.canny(square, 50, 150)).all())
    True
    """
    image = da.asarray(image)
    threads = _chunk_threads.checked(threads, "canny")
    _ocelo.canny(_sample(image, (8, 8)), threshold1, threshold2, aperture)
    if image.size == 0:
        return da.from_array(_ocelo.canny(_sample(image, image.shape), threshold1, threshold2, aperture))
    low, high = sorted((float(threshold1), float(threshold2)))
    # The aperture's low byte is its size (a high bit asks for the L2 norm).
    reach = max(3, min(aperture & 0xFF, 7)) // 2 + 1
    classes = _overlap_map(image, _canny_classes, (reach, reach), (1, 1), np.empty((0, 0), np.uint8),
                           low=low, high=high, aperture=aperture, threads=threads)
    return _hysteresis.joined_edges(classes)

