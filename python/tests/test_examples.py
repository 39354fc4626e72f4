"""The Python examples run as the README shows them."""

import subprocess
import sys
from pathlib import Path

import pytest

import ocelo
from conftest import random_grey

EXAMPLES = Path(__file__).resolve().parents[2] / "examples" / "python"


@pytest.fixture
def files(tmp_path):
    scene = random_grey((60, 80), 1)
    ocelo.write(tmp_path / "scene.png", scene)
    ocelo.write(tmp_path / "patch.png", scene[20:31, 30:39])
    ocelo.write(tmp_path / "other.pgm", random_grey((40, 40), 2))
    return tmp_path


def run(*args):
    return subprocess.run([sys.executable, *map(str, args)], capture_output=True, text=True, timeout=240)


def test_find_template_prints_the_best_position(files):
    done = run(EXAMPLES / "find_template.py", files / "scene.png", files / "patch.png")
    assert done.returncode == 0, done.stderr
    row, col, score = done.stdout.split()
    assert (int(row), int(col)) == (25, 34) and float(score) == pytest.approx(1.0, abs=1e-4)
    missing = run(EXAMPLES / "find_template.py", files / "absent.png", files / "patch.png")
    assert missing.returncode == 1 and "Erro le: arquivo inexistente" in missing.stderr


@pytest.mark.timeout(300)
def test_ncc_batch_scores_every_file_on_local_workers(files):
    scenes = [files / "scene.png", files / "absent.pgm", files / "other.pgm"]
    done = run(EXAMPLES / "ncc_batch.py", "--workers", 2, files / "patch.png", *scenes)
    lines = done.stdout.splitlines()
    assert done.returncode == 1  # one file failed
    assert lines[0] == f"{files / 'scene.png'} 25 34 1.0000"
    assert lines[1].startswith(f"{files / 'other.pgm'} ")
    assert "Erro le: arquivo inexistente" in done.stderr
