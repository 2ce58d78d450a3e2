"""`python -m bluez_sim serve`: the simulator for other programs, stopped by signals or by
the end of the pipe that drives it, never by a standard input it cannot read."""

import contextlib
import os
import signal
import subprocess

import pytest
from bleak import BleakClient, BleakScanner
from dbus_fast import Message, MessageType
from dbus_fast.aio import MessageBus

from bluez_sim.band import band_address
from sim_helpers import end_of, eventually, start_simulator

ADDRESS_LINE = "DBUS_SYSTEM_BUS_ADDRESS="


def _serve(tmp_path, temporary, **kwargs):
    process, output = start_simulator(tmp_path, temporary, "serve", **kwargs)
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
    tmp_path, temporary, stdin, sig
):
    process, output, address = _serve(tmp_path, temporary, **stdin)
    with pytest.raises(subprocess.TimeoutExpired):
        process.wait(timeout=1)  # an input that ended or failed does not end serve
    assert "org.bluez.Adapter1" in (await _bluez_objects(address))["/org/bluez/hci0"]

    process.send_signal(sig)
    _, err = end_of(process, output)

    assert process.returncode == 0, err
    assert list(temporary.iterdir()) == [], "the private bus's folder was left behind"
    assert "Traceback" not in err, err


def test_serve_ends_with_the_pipe_that_drives_it(tmp_path, temporary):
    process, output, _ = _serve(tmp_path, temporary, stdin=subprocess.PIPE)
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
def served(tmp_path, temporary, monkeypatch):
    """serve, driven through a pipe, with bleak pointed at its bus; stopped after the
    test's event loop has closed, so that bleak's bus connection never sees it go."""
    process, output, address = _serve(tmp_path, temporary, stdin=subprocess.PIPE)
    monkeypatch.setenv("DBUS_SYSTEM_BUS_ADDRESS", address)
    yield process, output
    process.send_signal(signal.SIGTERM)
    _, err = end_of(process, output)
    assert process.returncode == 0, err


@pytest.mark.parametrize("drop", [_drop_by_signal, _drop_by_command], ids=["SIGUSR1", "drop"])
@pytest.mark.asyncio
async def test_a_program_of_ones_own_sees_the_link_dropped_from_outside(served, drop):
    process, output = served
    device = await BleakScanner.find_device_by_address(band_address(0), timeout=10)
    assert device is not None, "serve's band was not found on its bus"
    dropped = []
    client = BleakClient(device, disconnected_callback=dropped.append)
    await client.connect()
    output.wait_for(lambda line: line.endswith("link up (1)"), what="link up")

    drop(process)

    await eventually(lambda: dropped, what="the program told of the dropped link")
    output.wait_for(lambda line: line == f"band {band_address(0)} link down", what="link down")
    assert not client.is_connected
