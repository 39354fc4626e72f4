"""The thread rule of ocelo.dask's chunks: in the process that computes a
chunk, the library's thread count becomes the Dask worker's thread count
(or the local thread pool's size), unless the call's own `threads` or a
count chosen with ocelo.set_num_threads says otherwise."""

import sys
import threading
from typing import Optional

import dask
import numpy as np

from . import _ocelo


class _CountGuard:
    """Chunk calls share the count; a change of it waits until none runs
    (OpenCV rebuilds its pool on a change, under any work in it)."""

    def __init__(self):
        self._free = threading.Condition()
        self._running = 0

    def __enter__(self):
        with self._free:
            self._running += 1

    def __exit__(self, *exc):
        with self._free:
            self._running -= 1
            self._free.notify_all()

    def change(self, count):
        with self._free:
            self._free.wait_for(lambda: self._running == 0)
            _ocelo._use_threads(count)


_count_guard = _CountGuard()


def pool_threads() -> Optional[int]:
    """The thread count of the Dask worker or local thread pool that runs
    this code, or None outside them."""
    distributed = sys.modules.get("distributed")
    if distributed is not None:
        try:
            worker = distributed.get_worker()
        except ValueError:
            worker = None
        if worker is not None:
            count = getattr(getattr(worker, "state", None), "nthreads", None) or getattr(worker, "nthreads", None)
            if count:
                return int(count)
    threaded = sys.modules.get("dask.threaded")
    if threaded is None:
        return None
    here = threading.current_thread()
    pools = [threaded.default_pool, dask.config.get("pool", None)]
    pools += [pool for by_size in list(threaded.pools.values()) for pool in list(by_size.values())]
    for pool in pools:
        if here in getattr(pool, "_threads", ()):
            return int(pool._max_workers)
    return None


def settle(threads: Optional[int]) -> None:
    """The thread rule, applied in the process that computes a chunk."""
    if threads is None:
        threads = _ocelo._chosen_threads() or pool_threads()
        if threads is None:
            return
        threads = max(1, min(threads, _ocelo._MOST_THREADS))
    if _ocelo.get_num_threads() != threads:
        _count_guard.change(threads)


def checked(threads, function: str) -> Optional[int]:
    """A call's `threads` argument, refused as set_num_threads refuses a
    count, in the call's name, when the array is built."""
    if threads is None:
        return None
    if not isinstance(threads, (int, np.integer)) or isinstance(threads, bool):
        raise TypeError(f"{function}: threads must be an int or None, not {type(threads).__name__}")
    if not 1 <= threads <= _ocelo._MOST_THREADS:
        raise ValueError(f"{function}: threads must lie in 1 ... {_ocelo._MOST_THREADS}, not {threads}")
    return int(threads)


def run(threads, call, *args, **kwargs):
    """`call` on a chunk, under the thread rule."""
    settle(threads)
    with _count_guard:
        return call(*args, **kwargs)

