"""The SDK end to end: Tolva -> RadioService -> bleak's BlueZ backend -> private D-Bus ->
simulated BlueZ -> simulated band, and back up to the application's callbacks.

Only the transport's fixed 10-second pause after connecting is shortened."""

import asyncio
import collections
import math

import pytest
from bleak import BleakScanner

from bluez_sim import packages
from bluez_sim.band import IMU_RATE, SNC_RATE
from bluez_sim.bluez import DEVICE
from bluez_sim.connect_pause.sitecustomize import ShortConnectPause
from sim_helpers import eventually, settle
from tolva_sdk import GestureType, Tolva, TolvaDelegate
from tolva_sdk.models.enums import AirMouseButton, TolvaCharacteristicUUID
from tolva_sdk.service import radio_service

pytestmark = pytest.mark.asyncio

ENABLE_SNC, DISABLE_SNC = bytes.fromhex("070001"), bytes.fromhex("070000")
ENABLE_GESTURE = bytes.fromhex("060101")

@pytest.fixture(autouse=True)
def short_connect_pause(monkeypatch):
    """The transport waits 10 s after the link comes up; only that pause is shortened,
    the way `python -m bluez_sim run --connect-pause` shortens it."""
    monkeypatch.setattr(radio_service, "asyncio", ShortConnectPause(0.05))


class Recorder(TolvaDelegate):
    def __init__(self):
        self.discovered = []
        self.events = []

    def on_device_discovered(self, device):
        self.discovered.append(device)

    def on_tolva_device_connecting(self, device):
        self.events.append(("connecting", device.address))

    def on_tolva_device_connected(self, device):
        self.events.append(("connected", device.address))

    def on_tolva_device_connection_failed(self, device, error):
        self.events.append(("failed", device.address, error))

    def on_tolva_device_disconnecting(self, device):
        self.events.append(("disconnecting", device.address))

    def on_tolva_device_disconnected(self, device):
        self.events.append(("disconnected", device.address))


async def _discover(sim):
    tolva = Tolva()
    recorder = Recorder()
    tolva.set_delegate(recorder)
    await tolva.scan()
    try:
        await eventually(lambda: {d.address for d in recorder.discovered}
                         == {b.address for b in sim.bands},
                         what="every band discovered")
    finally:
        await tolva.stop_scan()
    devices = {d.address: d for d in recorder.discovered}
    return tolva, recorder, devices


async def _connected(sim, battery_levels=None):
    tolva, recorder, devices = await _discover(sim)
    for band in sim.bands:
        device = devices[band.address]
        if battery_levels is not None:
            await device.set_on_battery_level_changed(
                lambda level, a=band.address: battery_levels.setdefault(a, []).append(level))
        await device.connect()
        assert getattr(device, "client", None) is not None, f"{band.address} did not connect"
    return tolva, recorder, devices


async def _disconnect_all(devices):
    for device in devices.values():
        if getattr(device, "client", None) is not None:
            await device.disconnect()


async def _after_what_the_band_sent(band, device):
    """Returns once a status record the band sends now has reached the device. The band's
    notifications, of every characteristic, travel as value changes over one bus
    connection, which keeps their order: whatever it sent before this record has been
    handled by then."""
    before = device.device_status.general_status
    band.send_status()
    await eventually(lambda: device.device_status.general_status is not before,
                     what=f"the status record of {band.address}")


@pytest.fixture
def advertisements(monkeypatch):
    """Per address, the advertisements that the transport's scanner has handed to the
    transport so far."""
    seen = collections.Counter()

    class CountingScanner(BleakScanner):
        def __init__(self, detection_callback=None, *args, **kwargs):
            def counted(device, data):
                seen[device.address] += 1
                return detection_callback(device, data)

            super().__init__(counted, *args, **kwargs)

    monkeypatch.setattr(radio_service, "BleakScanner", CountingScanner)
    return seen


async def test_scan_reports_each_band_once_while_it_keeps_advertising(start_sim, advertisements):
    sim = start_sim(1)
    address = sim.bands[0].address
    tolva = Tolva()
    recorder = Recorder()
    tolva.set_delegate(recorder)
    for scan in (1, 2):
        before = advertisements[address]
        await tolva.scan()
        await eventually(lambda: advertisements[address] >= before + 3,
                         what=f"three advertisements in scan {scan}")
        await tolva.stop_scan()
    # Each scan reported the band once, the second with the same device object, though
    # the transport heard it advertise three times or more in each.
    assert [d.address for d in recorder.discovered] == [address] * 2
    assert recorder.discovered[0] is recorder.discovered[1]
    assert recorder.discovered[0].name == sim.bands[0].name


async def test_connect_walks_services_and_reads_identity_and_battery(start_sim, capsys):
    sim = start_sim(1)
    band = sim.bands[0]
    levels = {}
    tolva, recorder, devices = await _connected(sim, battery_levels=levels)
    device = devices[band.address]
    try:
        assert recorder.events == [("connecting", band.address), ("connected", band.address)]
        out = capsys.readouterr().out
        assert f"Successfully connected to {band.name} ({band.address})" in out
        for member in TolvaCharacteristicUUID:
            assert f"Characteristic discovered: {member}" in out
        assert device.get_firmware_version() == "2.4.1"
        assert device.get_serial_number() == 2 * 1_000_000 + 0x1A2B
        assert device.get_is_charging() is False
        assert levels[band.address] and set(levels[band.address]) == {87}
        assert sorted(set(band.reads)) == sorted({
            "BATTERY_CHARACTERISTIC", "CHARGING_STATE", "FIRMWARE_CHARACTERISTIC",
            "SERIAL_RIGHT_PART_CHARACTERISTIC", "SERIAL_LEFT_PART_CHARACTERISTIC"})
        assert band.command_log() == [], "no callback is registered, so no stream is needed"

        band.set_battery(55)
        await eventually(lambda: levels[band.address][-1] == 55, what="the battery change")
    finally:
        await _disconnect_all(devices)


def _expected(kind, timestamp):
    """The band's samples of the package with this time stamp, scaled as the band's
    units say: SNC counts / 2^15 channel after channel, acceleration counts / 8192 and
    rotation counts / 16.384 sample after sample."""
    if kind == "snc":
        return [s / 32768 for channel in packages.snc_channel_samples() for s in channel]
    sequence = round(timestamp * IMU_RATE / 1000)
    if kind == "acc":
        return [v / 8192 for s in packages.acc_raw_samples(sequence) for v in s]
    return [v / 16.384 for s in packages.gyro_samples(sequence) for v in s]


STREAMS = [
    pytest.param("snc", "set_on_snc_ready", "070001", "070000", 54, id="snc"),
    pytest.param("acc", "set_on_imu_acc_ready", "070101", "070100", 24, id="raw-acc"),
    pytest.param("gyro", "set_on_imu_gyro_ready", "070201", "070200", 24, id="gyro"),
]


@pytest.mark.parametrize("stream, setter, enable, disable, count", STREAMS)
async def test_a_sample_callback_switches_its_stream_on_and_off(
        start_sim, stream, setter, enable, disable, count):
    sim = start_sim(1)
    band = sim.bands[0]
    _, _, devices = await _connected(sim)
    device = devices[band.address]
    received = []
    try:
        await getattr(device, setter)(lambda *args: received.append(args))
        assert band.command_log() == [bytes.fromhex(enable)]
        await eventually(lambda: len(received) >= 3, what=f"{stream} samples")
        for timestamp, samples, frequency, spread, rms in received:
            assert len(samples) == count
            assert samples == pytest.approx(_expected(stream, timestamp), rel=1e-5, abs=1e-6)
            assert isinstance(frequency, int) and frequency >= 0 and spread >= 0
            if stream == "snc":
                expected_rms = [math.sqrt(sum((s / 32768) ** 2 for s in ch) / len(ch))
                                for ch in packages.snc_channel_samples()]
                assert rms == pytest.approx(expected_rms, rel=1e-5)
            else:
                assert rms == []

        await getattr(device, setter)(None)
        assert band.command_log() == [bytes.fromhex(enable), bytes.fromhex(disable)]
        stopped_at = len(received)
        # The band took the disable command before the setter returned: once a record it
        # sends now has arrived, so has every package it sent before that command.
        await _after_what_the_band_sent(band, device)
        assert len(received) == stopped_at, f"{stream} samples kept coming after disable"
        # What arrived is the band's sequence from its start, without a gap. Packages the
        # band sent after the callback was cleared, before the disable command reached
        # it, are dropped by design, so only the tail may be missing.
        rate = SNC_RATE if stream == "snc" else IMU_RATE
        assert [r[0] for r in received] == [int(k * 1000 / rate) for k in range(stopped_at)], \
            "packages were lost on the way"
        assert band.sent[stream] >= stopped_at
    finally:
        await _disconnect_all(devices)


async def test_snc_samples_carry_the_band_rate_once_a_second_has_passed(start_sim):
    sim = start_sim(1)
    band = sim.bands[0]
    _, _, devices = await _connected(sim)
    frequencies = []
    try:
        await devices[band.address].set_on_snc_ready(lambda *a: frequencies.append(a[2]))
        await eventually(lambda: any(f > 0 for f in frequencies),
                         what="a package rate once the first second has passed")
    finally:
        await _disconnect_all(devices)


async def test_tap_record_reaches_the_gesture_and_button_callbacks(start_sim):
    sim = start_sim(1)
    band = sim.bands[0]
    _, _, devices = await _connected(sim)
    device = devices[band.address]
    gestures, buttons = [], []
    try:
        await device.set_on_gesture_ready(gestures.append)
        await device.set_on_button_changed(buttons.append)
        assert ENABLE_GESTURE in band.command_log()
        band.send_tap()
        await _after_what_the_band_sent(band, device)
        assert gestures == [GestureType.TAP]
        assert buttons == [AirMouseButton.press]
    finally:
        await _disconnect_all(devices)


BAND_EVENTS = [
    pytest.param("set_on_pressure_ready", lambda band: band.send_pressure(200), [(200,)],
                 id="pressure"),
    pytest.param("set_on_navigation_ready", lambda band: band.send_navigation(32767, -32768),
                 [(32767, -32768)], id="navigation"),
    pytest.param("set_on_button_changed", lambda band: band.send_release(),
                 [(AirMouseButton.release,)], id="button-release"),
]


@pytest.mark.parametrize("setter, send, expected", BAND_EVENTS)
async def test_band_event_records_reach_their_callbacks(start_sim, setter, send, expected):
    sim = start_sim(1)
    band = sim.bands[0]
    _, _, devices = await _connected(sim)
    calls = []
    try:
        await getattr(devices[band.address], setter)(lambda *args: calls.append(args))
        send(band)
        await _after_what_the_band_sent(band, devices[band.address])
        assert calls == expected
    finally:
        await _disconnect_all(devices)


async def test_status_record_reaches_the_device_status(start_sim):
    sim = start_sim(1)
    band = sim.bands[0]
    _, _, devices = await _connected(sim)
    device = devices[band.address]
    try:
        await device.set_on_snc_ready(lambda *a: None)
        band.send_status()
        await eventually(lambda: device.device_status.general_status is not None,
                         what="the status record")
        assert device.device_status.is_snc_enabled is True
        assert device.device_status.is_gyro_enabled is False
        assert len(device.device_status.general_status) == 20
    finally:
        await _disconnect_all(devices)


async def test_dropped_link_is_reported_once(start_sim, capsys):
    sim = start_sim(1)
    band = sim.bands[0]
    tolva, recorder, devices = await _connected(sim)
    device = devices[band.address]
    capsys.readouterr()
    band.drop_link()
    await eventually(lambda: ("disconnected", band.address) in recorder.events,
                     what="the disconnection report")
    # "Connected" turning false, which brought the report, is the last the simulated
    # BlueZ says of the link, and bleak stops watching the band then: nothing can follow.
    await settle()
    assert recorder.events.count(("disconnected", band.address)) == 1
    assert ("disconnecting", band.address) not in recorder.events
    assert capsys.readouterr().out.splitlines() == [
        f"Device {band.address} disconnected unexpectedly"]
    assert device.client is None
    assert tolva._radio_service.is_connected(device) is False


class WatchedPause(ShortConnectPause):
    """A pause after connecting that lasts until the test gives up on the connect."""

    def __init__(self):
        super().__init__(3600)
        self.started = asyncio.Event()

    async def sleep(self, delay, result=None):
        if delay == 10:
            self.started.set()
        return await super().sleep(delay, result)


async def test_connect_cancelled_during_the_pause_leaves_the_band_disconnected(
        start_sim, monkeypatch):
    sim = start_sim(1)
    band = sim.bands[0]
    tolva, recorder, devices = await _discover(sim)
    device = devices[band.address]
    pause = WatchedPause()
    monkeypatch.setattr(radio_service, "asyncio", pause)

    connecting = asyncio.create_task(device.connect())
    await asyncio.wait_for(pause.started.wait(), timeout=60)
    assert band.connected, "the link is up during the pause"
    connecting.cancel()
    with pytest.raises(asyncio.CancelledError):
        await connecting

    await eventually(lambda: not band.connected, what="the band to see its link closed")
    assert device.client is None
    assert tolva._radio_service.is_connected(device) is False
    await eventually(lambda: ("disconnected", band.address) in recorder.events,
                     what="the disconnection report")
    # Giving up is the caller's choice, not a failed connection.
    assert recorder.events == [("connecting", band.address), ("disconnected", band.address)]

    # The band is free again: a new connect and a disconnect both work.
    monkeypatch.setattr(radio_service, "asyncio", ShortConnectPause(0.05))
    await device.connect()
    assert band.connected and device.client is not None
    await device.disconnect()
    await eventually(lambda: not band.connected, what="the requested disconnect")


def _connect_pending(sim, band):
    """Whether the simulated BlueZ holds a Connect of `band` that waits for its link. BlueZ
    announces no such state on the bus, so its device object is asked, on its own loop."""
    path = "/org/bluez/hci0/dev_" + band.address.replace(":", "_")
    return sim.call(lambda: sim._server.objects[path].interfaces[DEVICE]._connecting is not None)


async def test_connect_given_up_before_the_link_came_up_is_reported_as_failed(start_sim):
    # A link that takes an hour: whoever gives up, the caller or bleak's own time-out,
    # does so before it comes up.
    sim = start_sim(1, connect_delay=3600)
    band = sim.bands[0]
    tolva, recorder, devices = await _discover(sim)
    device = devices[band.address]

    connecting = asyncio.create_task(device.connect())
    await eventually(lambda: _connect_pending(sim, band),
                     what="the band's Connect to wait for its link")
    with pytest.raises(asyncio.TimeoutError):
        # The caller's time-out runs out while BlueZ waits for the link.
        await asyncio.wait_for(connecting, timeout=0)

    # bleak's Disconnect cancelled the pending Connect, so no link can come up later.
    await eventually(lambda: not _connect_pending(sim, band),
                     what="the pending Connect to be cancelled")
    assert not band.connected and band.links == 0
    assert recorder.events == [("connecting", band.address),
                               ("failed", band.address, "CancelledError")]
    assert tolva._radio_service.is_connected(device) is False


async def test_requested_disconnect_prints_what_bleaks_callback_order_gives(start_sim, capsys):
    """bleak's BlueZ backend calls the disconnected callback before disconnect()
    returns, so the callback's line and report come first and disconnect() ends
    silently: no second report and no success line."""
    sim = start_sim(1)
    band = sim.bands[0]
    _, recorder, devices = await _connected(sim)
    device = devices[band.address]
    recorder.events.clear()
    capsys.readouterr()
    await device.disconnect()
    # bleak's disconnect returns once "Connected" has turned false, the last the simulated
    # BlueZ says of the link: nothing can follow.
    await settle()
    assert capsys.readouterr().out.splitlines() == [
        f"Device {band.address} disconnected unexpectedly"]
    assert recorder.events == [("disconnecting", band.address), ("disconnected", band.address)]
    assert device.client is None
    assert not band.connected


async def test_two_bands_keep_their_data_apart(start_sim):
    sim = start_sim(2)
    first, second = sim.bands
    second.firmware, second.battery = "9.9.9", 12
    levels = {}
    _, _, devices = await _connected(sim, battery_levels=levels)
    snc = {first.address: [], second.address: []}
    gestures = {first.address: [], second.address: []}
    try:
        await devices[first.address].set_on_snc_ready(
            lambda *a: snc[first.address].append(a))
        for address, device in devices.items():
            await device.set_on_gesture_ready(gestures[address].append)
        second.send_tap()
        await eventually(lambda: len(snc[first.address]) >= 3 and gestures[second.address],
                         what="SNC from the first band and a tap from the second")
        for band in sim.bands:
            await _after_what_the_band_sent(band, devices[band.address])
        assert snc[second.address] == [] and gestures[first.address] == []
        assert ENABLE_SNC in first.command_log() and ENABLE_SNC not in second.command_log()
        assert devices[first.address].get_firmware_version() == "2.4.1"
        assert devices[second.address].get_firmware_version() == "9.9.9"
        assert set(levels[first.address]) == {87} and set(levels[second.address]) == {12}
        await devices[first.address].set_on_snc_ready(None)
        assert first.command_log().count(DISABLE_SNC) == 1
    finally:
        await _disconnect_all(devices)
