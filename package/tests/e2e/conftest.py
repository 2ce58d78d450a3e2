"""End-to-end fixtures: a private dbus-daemon with the simulated BlueZ and bands
(tools/bluez_sim), and bleak pointed at it through DBUS_SYSTEM_BUS_ADDRESS."""

import shutil
import sys
import tempfile
from pathlib import Path

import pytest

_TOOLS = Path(__file__).resolve().parents[3] / "tools"
if str(_TOOLS) not in sys.path:
    sys.path.insert(0, str(_TOOLS))

UNAVAILABLE = None
if not sys.platform.startswith("linux"):
    UNAVAILABLE = "the simulated BlueZ needs Linux"
elif shutil.which("dbus-daemon") is None:
    UNAVAILABLE = "the simulated BlueZ needs dbus-daemon (Debian package dbus-daemon)"

if UNAVAILABLE:
    collect_ignore_glob = ["test_*.py"]
else:
    from bluez_sim import BandSimulator


def pytest_report_header(config):
    if UNAVAILABLE:
        return f"end-to-end tests not collected: {UNAVAILABLE}"
    return None


@pytest.fixture
def start_sim(monkeypatch):
    """`start_sim(n)` serves n simulated bands on a fresh private bus for this test."""
    started = []

    def start(bands=1, **kwargs):
        sim = BandSimulator(bands, **kwargs).start()
        started.append(sim)
        for key, value in sim.environment().items():
            monkeypatch.setenv(key, value)
        return sim

    yield start
    for sim in started:
        sim.stop()


@pytest.fixture
def temporary():
    """An empty folder for the temporary folders of a simulator run as a command; its path
    is short, since the bus's socket path inside it must fit a unix socket address."""
    folder = Path(tempfile.mkdtemp(prefix="sim-"))
    yield folder
    shutil.rmtree(folder, ignore_errors=True)
