"""Canny's hysteresis over a chunked image, joined across the chunks.

Canny's gradient and non-maximum suppression are local, its hysteresis is
not: a weak pixel is an edge when a chain of weak pixels joins it, however
far, to a strong one. The chunks give the local part exactly (ocelo.dask's
canny, through OpenCV's own Canny). The chains are then followed over the
whole image: each chunk's weak pixels are labelled into 8-connected
pieces, the pieces that touch across the chunks' borders are joined, and
every piece joined to a strong pixel is kept.
"""

import dask
import dask.array as da
import numpy as np

WEAK, STRONG = 1, 2
EIGHT_NEIGHBOURS = np.ones((3, 3), bool)


def _pieces(classes):
    from scipy import ndimage

    return ndimage.label(classes != 0, structure=EIGHT_NEIGHBOURS)


def _chunk_summary(classes):
    """What the joining needs of one chunk: its number of pieces, which of
    them hold a strong pixel, and the pieces along its four borders."""
    labels, count = _pieces(classes)
    strong = np.zeros(count + 1, bool)
    strong[labels[classes == STRONG]] = True
    return count, strong, labels[0].copy(), labels[-1].copy(), labels[:, 0].copy(), labels[:, -1].copy()


def _touching(first, second):
    """The pairs of pieces across a border between two lines of pixels:
    each pixel of one line touches three of the other."""
    pairs = []
    for shift in (-1, 0, 1):
        a = first[max(0, -shift) : len(first) - max(0, shift)]
        b = second[max(0, shift) : len(second) - max(0, -shift)]
        both = (a > 0) & (b > 0)
        pairs.append((a[both], b[both]))
    return pairs


def _kept_pieces(summaries, grid):
    """For every chunk, in the order of `summaries` (row by row of the
    chunk grid), a table from its pieces' labels to whether they are edges."""
    from scipy.sparse import coo_matrix
    from scipy.sparse.csgraph import connected_components

    grid_rows, grid_cols = grid
    counts = np.array([summary[0] for summary in summaries], np.int64)
    offsets = np.concatenate([[0], np.cumsum(counts)[:-1]])
    total = int(counts.sum())

    def line(k, labels):
        return np.where(labels > 0, labels + offsets[k], 0)

    pairs = []
    for r in range(grid_rows - 1):
        above = np.concatenate([line(r * grid_cols + c, summaries[r * grid_cols + c][3]) for c in range(grid_cols)])
        below = np.concatenate(
            [line((r + 1) * grid_cols + c, summaries[(r + 1) * grid_cols + c][2]) for c in range(grid_cols)]
        )
        pairs += _touching(above, below)
    for c in range(grid_cols - 1):
        left = np.concatenate([line(r * grid_cols + c, summaries[r * grid_cols + c][5]) for r in range(grid_rows)])
        right = np.concatenate(
            [line(r * grid_cols + c + 1, summaries[r * grid_cols + c + 1][4]) for r in range(grid_rows)]
        )
        pairs += _touching(left, right)
    strong = np.zeros(total + 1, bool)
    for k, summary in enumerate(summaries):
        strong[offsets[k] + 1 : offsets[k] + counts[k] + 1] = summary[1][1:]
    a = np.concatenate([p[0] for p in pairs] + [np.zeros(0, np.int64)])
    b = np.concatenate([p[1] for p in pairs] + [np.zeros(0, np.int64)])
    graph = coo_matrix((np.ones(len(a), np.int8), (a, b)), shape=(total + 1, total + 1))
    _, component = connected_components(graph, directed=False)
    lit = np.zeros(component.max() + 1, bool)
    lit[component[strong]] = True
    kept = lit[component]
    tables = []
    for k in range(len(summaries)):
        table = kept[offsets[k] : offsets[k] + counts[k] + 1].copy()
        table[0] = False  # the background
        tables.append(table)
    return tables


def _chunk_edges(classes, table):
    labels, _ = _pieces(classes)
    return table[labels]



def joined_edges(classes):
    """The edges of a chunked map of classes (0, WEAK, STRONG): every weak
    pixel joined to a strong one by a chain of weak pixels (8-connected),
    as a bool dask array of the same chunks."""
    blocks = classes.to_delayed()
    summaries = [dask.delayed(_chunk_summary)(block) for block in blocks.ravel()]
    tables = dask.delayed(_kept_pieces, nout=len(summaries))(summaries, blocks.shape)
    grid_rows, grid_cols = blocks.shape
    rows = [
        [
            da.from_delayed(
                dask.delayed(_chunk_edges)(blocks[r, c], tables[r * grid_cols + c]),
                shape=(classes.chunks[0][r], classes.chunks[1][c]),
                dtype=bool,
                meta=np.empty((0, 0), bool),
            )
            for c in range(grid_cols)
        ]
        for r in range(grid_rows)
    ]
    return da.block(rows)
