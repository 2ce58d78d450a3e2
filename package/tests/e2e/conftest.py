"""End-to-end fixtures: a private dbus-daemon with the simulated BlueZ and bands
(tools/bluez_sim), and bleak pointed at it through DBUS_SYSTEM_BUS_ADDRESS."""

import os
import shutil
import subprocess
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
    from sim_helpers import (MARK, OutputLines, kill_marked, kill_session, new_mark,
                             signals_as_by_default)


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


@pytest.fixture
def simulator_command(tmp_path, temporary):
    """`simulator_command(*arguments, launcher=(), ignored=(), **popen)` starts `python -m
    bluez_sim ARGUMENTS` (after `launcher`, a command that runs it) in tmp_path, in a
    session of its own, with its temporary folders in `temporary` and the signals the
    tests count on at their default action but for those `ignored` (see
    sim_helpers.signals_as_by_default); returns the process and its OutputLines. Whatever
    is left of it is killed after the test, also what it started in other sessions (marked
    by sim_helpers.MARK)."""
    started = []
    mark = new_mark()

    def start(*arguments, launcher=(), ignored=(), **kwargs):
        env = dict(os.environ, PYTHONPATH=str(_TOOLS), TMPDIR=str(temporary))
        env[MARK] = mark
        process = subprocess.Popen(
            [*launcher, sys.executable, "-m", "bluez_sim", *arguments], cwd=tmp_path, env=env,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True,
            preexec_fn=signals_as_by_default(ignored), **kwargs)
        started.append(process)
        return process, OutputLines(process.stdout, process.stderr)

    yield start
    for process in started:
        # Its session: what it started may outlive it when the test failed, also in
        # process groups of its own.
        kill_session(process.pid)
        process.wait()
    kill_marked(mark)


@pytest.fixture
def signal_while_the_bus_starts(tmp_path):
    """`signal_while_the_bus_starts(sig)`: a launcher for simulator_command under which the
    private bus's dbus-daemon, as it starts, sends `sig` to the command that started the
    simulator, which is then in the middle of its start-up."""
    def launcher(sig):
        folder = tmp_path / f"bin-{sig.name}"
        folder.mkdir()
        daemon = folder / "dbus-daemon"
        daemon.write_text(f'#!/bin/sh\nkill -{sig.name[3:]} "$TOLVA_TEST_COMMAND"\n'
                          f'exec {shutil.which("dbus-daemon")} "$@"\n')
        daemon.chmod(0o755)
        # The shell's process id is the command's: it execs it.
        return ("sh", "-c", 'export TOLVA_TEST_COMMAND=$$; exec env "$@"', "sh",
                f"PATH={folder}{os.pathsep}{os.environ['PATH']}")

    return launcher
