"""The Dask batch: a LocalCluster of two worker processes on the loopback
interface scores files that the test writes, as a serial loop does."""

import numpy as np
import pytest

import ocelo
from ocelo import batch
from conftest import random_grey

distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(
        n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1", dashboard_address=None,
        worker_dashboard_address=None,
    )
    with distributed.Client(cluster, timeout=60) as dask_client:
        yield dask_client
    cluster.close(timeout=30)


def write_scenes(folder, count):
    template = random_grey((9, 11), 100)
    names = []
    for k in range(count):
        scene = random_grey((48, 64), k)
        scene[5 + k : 14 + k, 7 + 2 * k : 18 + 2 * k] = template
        name = folder / f"scene{k:02d}.pgm"
        ocelo.write(name, scene)
        names.append(str(name))
    return names, template


@pytest.mark.timeout(300)
def test_batch_over_twenty_files_gives_the_serial_results(client, tmp_path):
    names, template = write_scenes(tmp_path, 20)
    got = batch.ncc_files(client, names, template)
    serial = [batch.best_match(name, template) for name in names]
    assert got == serial
    for k, result in enumerate(got):
        assert isinstance(result, batch.Best)
        assert (result.row, result.col) == (5 + k + 4, 7 + 2 * k + 5)
        assert result.score == pytest.approx(1.0, abs=1e-5)
    assert len(client.scheduler_info()["workers"]) == 2


@pytest.mark.timeout(300)
def test_a_file_that_cannot_be_read_reports_its_name_and_the_others_go_on(client, tmp_path):
    names, template = write_scenes(tmp_path, 4)
    broken = tmp_path / "broken.pgm"
    broken.write_bytes(b"P5\n64 48\n255\n" + bytes(100))  # truncated body
    missing = str(tmp_path / "missing.pgm")
    scenes = names[:2] + [str(broken), missing] + names[2:]
    got = batch.ncc_files(client, scenes, template)
    assert [type(r) for r in got] == [batch.Best, batch.Best, batch.Failed, batch.Failed, batch.Best, batch.Best]
    assert got[2].path == str(broken)
    assert got[2].message == f"A known format, but damaged or cut short: {broken} (Erro le: arquivo truncado: {broken})"
    assert got[3].message == (f"No such file: {missing}: No such file or directory "
                              f"(Erro le: arquivo inexistente (No such file or directory): {missing})")
    assert [r.path for r in got] == scenes


@pytest.mark.timeout(300)
def test_batches_one_after_another_with_the_same_template(client, tmp_path):
    # The first batch's template is released while the second one runs.
    names, template = write_scenes(tmp_path, 6)
    first = batch.ncc_files(client, names[:3], template)
    second = batch.ncc_files(client, names, template)
    del first
    assert second == [batch.best_match(name, template) for name in names]
    assert batch.ncc_files(client, names[3:], template) == second[3:]


@pytest.mark.timeout(120)
def test_a_report_on_a_worker_reaches_the_client_as_ocelo_error(client):
    future = client.submit(ocelo.ncc, np.zeros((0, 4), np.uint8), np.ones((3, 3), np.uint8), pure=False)
    with pytest.raises(ocelo.Error, match=r"^An input image has no pixels\. \(Erro zkConv: matriz vazia\)$"):
        future.result(timeout=60)


def test_the_template_must_be_grey(client):
    with pytest.raises(TypeError, match="ncc_files: template must be a uint8"):
        batch.ncc_files(client, [], np.zeros((3, 3), np.float32))
