"""Shared fixtures. The tests import the installed package (run pytest from this folder,
which is not on the package's import path), never the source tree."""

import pytest

from tolva_sdk.models.compute_bridge import ComputeBridge
from tolva_sdk.models.tolva import Tolva
from tolva_sdk.service.radio_service import RadioService


def _reset_single_instances():
    Tolva._instance = None
    Tolva._tolva_devices.clear()
    RadioService._instance = None
    ComputeBridge._native_lib = None


@pytest.fixture(autouse=True)
def fresh_single_instances():
    """Every test starts without a Tolva, a RadioService or a library bound to the bridge,
    and leaves none behind."""
    _reset_single_instances()
    yield
    _reset_single_instances()


@pytest.fixture(autouse=True)
def run_in_scratch_folder(tmp_path, monkeypatch):
    """Computation handles made with the default folders ("./") write files there (the
    weight estimation creates "weights"); keep them out of the source tree."""
    monkeypatch.chdir(tmp_path)
