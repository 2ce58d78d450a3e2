"""`python -m bluez_sim serve`: the simulator for other programs, stopped by signals or by
the end of the pipe that drives it, never by a standard input it cannot read."""

import contextlib
import os
import shutil
import signal
import subprocess
import sys
import time

import pytest
from bleak import BleakClient, BleakScanner
from dbus_fast import Message, MessageType
from dbus_fast.aio import MessageBus

from bluez_sim.band import band_address
from sim_helpers import (TOOLS, Terminal, children_of, end_of, eventually, has_ended,
                         state_of, wait_until)

ADDRESS_LINE = "DBUS_SYSTEM_BUS_ADDRESS="


def _serve(simulator_command, **kwargs):
    process, output = simulator_command("serve", **kwargs)
    line = output.wait_for(lambda line: line.startswith(ADDRESS_LINE), what="bus address")
    return process, output, line[len(ADDRESS_LINE):]


async def _bluez_objects(address):
    bus = await MessageBus(bus_address=address).connect()
    try:
        reply = await bus.call(Message(destination="org.bluez", path="/",
                                       interface="org.freedesktop.DBus.ObjectManager",
                                       member="GetManagedObjects"))
    finally:
        bus.disconnect()
        with contextlib.suppress(EOFError):
            await bus.wait_for_disconnect()
    assert reply.message_type == MessageType.METHOD_RETURN, reply.body
    return reply.body[0]


# Standard input that serve cannot read commands from: it serves on without commands.
CLOSED = {"launcher": ("sh", "-c", 'exec "$@" <&-', "sh")}
UNREADABLE = {"launcher": ("sh", "-c", 'exec "$@" 0>/dev/null', "sh")}
EMPTY = {"stdin": subprocess.DEVNULL}


@pytest.mark.parametrize("stdin, sig", [
    (CLOSED, signal.SIGTERM),
    (UNREADABLE, signal.SIGHUP),
    (EMPTY, signal.SIGTERM),
    ({"stdin": subprocess.PIPE}, signal.SIGINT),
], ids=["closed-SIGTERM", "unreadable-SIGHUP", "devnull-SIGTERM", "pipe-SIGINT"])
@pytest.mark.asyncio
async def test_serve_keeps_serving_whatever_its_input_until_a_signal_stops_it(
    simulator_command, temporary, stdin, sig
):
    process, output, address = _serve(simulator_command, **stdin)
    with pytest.raises(subprocess.TimeoutExpired):
        process.wait(timeout=1)  # an input that ended or failed does not end serve
    assert "org.bluez.Adapter1" in (await _bluez_objects(address))["/org/bluez/hci0"]

    process.send_signal(sig)
    _, err = end_of(process, output)

    assert process.returncode == 0, err
    assert list(temporary.iterdir()) == [], "the private bus's folder was left behind"
    assert "Traceback" not in err, err


@pytest.mark.parametrize("sig", [signal.SIGUSR1, signal.SIGTERM], ids=["SIGUSR1", "SIGTERM"])
def test_a_signal_during_start_up_leaves_nothing_behind(
        simulator_command, temporary, signal_while_the_bus_starts, sig):
    process, output = simulator_command("serve", stdin=subprocess.PIPE,
                                        launcher=signal_while_the_bus_starts(sig))
    if sig == signal.SIGUSR1:  # drops the links there are (none yet), as later on
        output.wait_for(lambda line: line.startswith(ADDRESS_LINE), what="bus address")
        assert process.poll() is None, "serve did not survive SIGUSR1 during its start-up"
        process.send_signal(signal.SIGTERM)
    _, err = end_of(process, output)

    assert process.returncode == 0, err
    assert list(temporary.iterdir()) == [], "the private bus's folder was left behind"
    with pytest.raises(ProcessLookupError):  # serve ran in a process group of its own
        os.killpg(process.pid, 0)
    assert "Traceback" not in err, err


@pytest.mark.skipif(shutil.which("setsid") is None, reason="needs setsid (util-linux)")
def test_serve_in_the_background_of_an_interactive_shell_keeps_serving(tmp_path, temporary):
    env = dict(os.environ, PYTHONPATH=str(TOOLS), TMPDIR=str(temporary))
    terminal = Terminal(tmp_path, env)
    pid = None
    served = tmp_path / "served"
    try:
        # What the test acts on comes from where the shell does not write: serve's lines
        # from a file of its own, its process id from the kernel. On the terminal, the
        # shell's job line, prompt and echo may land inside a line of serve's.
        terminal.type(f"{sys.executable} -m bluez_sim serve >served &")
        pid = terminal.child()
        wait_until(lambda: served.exists() and ADDRESS_LINE in served.read_text(),
                   lambda: f"serve never told its bus's address:\n{terminal.text}")
        # Reading its terminal from the background would stop it (state T) at once.
        deadline = time.monotonic() + 1
        while time.monotonic() < deadline:
            assert state_of(pid) != "T", "serve was stopped in the background"
            time.sleep(0.05)

        terminal.type("fg")  # in the foreground it reads its commands again
        # Typed once serve has the terminal, so that serve reads it, not the shell.
        terminal.wait_for_the_foreground(pid, who="serve")
        terminal.type("quit")
        deadline = time.monotonic() + 30
        while os.path.exists(f"/proc/{pid}") and time.monotonic() < deadline:
            time.sleep(0.05)
        assert not os.path.exists(f"/proc/{pid}"), f"serve did not quit:\n{terminal.text}"
        assert list(temporary.iterdir()) == [], "the private bus's folder was left behind"
    finally:
        if pid is not None:  # the job's process group; serve's bus ends with serve
            with contextlib.suppress(ProcessLookupError):
                os.killpg(pid, signal.SIGKILL)
        terminal.close()


def test_serve_ends_with_the_pipe_that_drives_it(simulator_command, temporary):
    process, output, _ = _serve(simulator_command, stdin=subprocess.PIPE)
    process.stdin.close()
    _, err = end_of(process, output)

    assert process.returncode == 0, err
    assert list(temporary.iterdir()) == []


def _drop_by_signal(process):
    os.kill(process.pid, signal.SIGUSR1)


def _drop_by_command(process):
    process.stdin.write("drop 0\n")
    process.stdin.flush()


@pytest.fixture
def served(simulator_command, monkeypatch):
    """serve, driven through a pipe, with bleak pointed at its bus; stopped after the
    test's event loop has closed, so that bleak's bus connection never sees it go."""
    process, output, address = _serve(simulator_command, stdin=subprocess.PIPE)
    monkeypatch.setenv("DBUS_SYSTEM_BUS_ADDRESS", address)
    yield process, output
    process.send_signal(signal.SIGTERM)
    _, err = end_of(process, output)
    assert process.returncode == 0, err


@pytest.mark.parametrize("drop", [_drop_by_signal, _drop_by_command], ids=["SIGUSR1", "drop"])
@pytest.mark.asyncio
async def test_a_program_of_ones_own_sees_the_link_dropped_from_outside(served, drop):
    process, output = served
    device = await BleakScanner.find_device_by_address(band_address(0), timeout=60)
    assert device is not None, "serve's band was not found on its bus"
    dropped = []
    client = BleakClient(device, disconnected_callback=dropped.append)
    await client.connect()
    output.wait_for(lambda line: line.endswith("link up (1)"), what="link up")

    drop(process)

    await eventually(lambda: dropped, what="the program told of the dropped link")
    output.wait_for(lambda line: line == f"band {band_address(0)} link down", what="link down")
    assert not client.is_connected


def _running_serve(simulator_command):
    process, output = simulator_command("serve", stdin=subprocess.PIPE)
    process.stdin.write("unknown 0\n")  # its answer comes from the thread reading input
    process.stdin.flush()
    output.wait_for(lambda line: line.startswith("error: unknown 0"), what="the answer")
    return process, output


def _threads_that_may_take(pid, sig):
    """The threads of process `pid` but its main one that do not block `sig`."""
    threads = []
    for tid in os.listdir(f"/proc/{pid}/task"):
        if int(tid) != pid:
            with open(f"/proc/{pid}/task/{tid}/status") as status:
                mask = next(line for line in status if line.startswith("SigBlk:"))
            if not int(mask.split()[1], 16) >> (sig - 1) & 1:
                threads.append(tid)
    return threads


def test_only_the_main_thread_of_serve_may_be_handed_a_signal(simulator_command):
    """Its handlers run there, and a signal handed to another thread would break off that
    thread's system calls."""
    process, _ = _running_serve(simulator_command)
    assert len(os.listdir(f"/proc/{process.pid}/task")) > 1, "no thread besides the main one"

    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGUSR1, signal.SIGCHLD):
        assert _threads_that_may_take(process.pid, sig) == [], sig.name


def test_serve_killed_by_sigkill_takes_its_bus_with_it(simulator_command):
    process, _ = _running_serve(simulator_command)
    buses = [pid for pid, name in children_of(process.pid).items() if name == "dbus-daemon"]
    assert len(buses) == 1, f"serve runs {len(buses)} buses"

    process.kill()
    process.wait()

    wait_until(lambda: has_ended(buses[0]), "its dbus-daemon still runs")
