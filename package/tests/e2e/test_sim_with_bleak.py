"""bleak's own BlueZ backend against the simulated BlueZ and band: what the SDK's
end-to-end tests stand on (scan, connect, services, reads, writes, notifications with
StartNotify and with AcquireNotify, disconnects)."""

import asyncio
import re
import struct

import pytest
from bleak import BleakClient, BleakScanner
from dbus_fast import Message, MessageType
from dbus_fast.aio import MessageBus

from bluez_sim import packages
from bluez_sim.band import Char, Service, SimBand, band_address, band_name
from bluez_sim.bluez import DEVICE, BluezError, BluezServer, DeviceObject, make_adapter
from sim_helpers import eventually, settle

pytestmark = pytest.mark.asyncio

SNC = Char.SNC_CHARACTERISTIC.value
IMU = Char.IMU_CHARACTERISTIC.value
COMMAND = Char.COMMAND_CHARACTERISTIC.value

NOTIFY_MODES = [pytest.param({"use_start_notify": True}, id="StartNotify"),
                pytest.param({"use_start_notify": False}, id="AcquireNotify")]


async def _connect(band, **kwargs):
    device = await BleakScanner.find_device_by_address(band.address, timeout=5)
    assert device is not None, f"scan did not find {band.address}"
    client = BleakClient(device, **kwargs)
    await client.connect()
    return client


async def test_scan_reports_every_band_by_name_while_discovery_runs(start_sim):
    sim = start_sim(2)
    seen = {}

    def detected(device, advertisement):
        seen.setdefault(device.address, []).append((device.name, advertisement.rssi))

    scanner = BleakScanner(detection_callback=detected)
    await scanner.start()
    await eventually(lambda: all(len(seen.get(b.address, [])) >= 2 for b in sim.bands),
                     what="repeated advertisements of both bands")
    await scanner.stop()
    count = {address: len(reports) for address, reports in seen.items()}
    await settle(3 * sim.advertise_interval)

    assert set(seen) == {b.address for b in sim.bands}
    for band in sim.bands:
        names = {name for name, _ in seen[band.address]}
        assert names == {band.name} and "Tolva" in band.name
        assert all(rssi < 0 for _, rssi in seen[band.address])
    assert {a: len(r) for a, r in seen.items()} == count, "reports arrived after the scan stopped"


async def test_connect_serves_the_band_services_on_bluez_paths(start_sim):
    sim = start_sim(1)
    client = await _connect(sim.bands[0])
    try:
        services = {s.uuid: s for s in client.services}
        assert set(services) == {s.value for s in Service}
        found = {c.uuid: c for s in client.services for c in s.characteristics}
        assert set(found) == {c.value for c in Char}
        assert found[SNC].properties == ["notify"]
        assert set(found[COMMAND].properties) == {"write", "write-without-response", "notify"}
        assert found[Char.BATTERY_CHARACTERISTIC.value].properties == ["read", "notify"]
        assert found[Char.FIRMWARE_CHARACTERISTIC.value].properties == ["read"]
        device_path = "/org/bluez/hci0/dev_" + sim.bands[0].address.replace(":", "_")
        for char in found.values():
            assert re.fullmatch(re.escape(device_path) + r"/service[0-9a-f]{4}/char[0-9a-f]{4}",
                                char.obj[0]), char.obj[0]
            assert char.service_uuid in services
    finally:
        await client.disconnect()


async def test_reads_answer_battery_charging_serial_and_firmware(start_sim):
    sim = start_sim(1)
    band = sim.bands[0]
    band.battery, band.charging = 64, True
    band.serial_right, band.serial_left, band.firmware = "1A2B", "0002", "3.1.4"
    client = await _connect(band)
    try:
        assert await client.read_gatt_char(Char.BATTERY_CHARACTERISTIC.value) == bytearray([64])
        assert await client.read_gatt_char(Char.CHARGING_STATE.value) == bytearray([123])
        assert await client.read_gatt_char(Char.FIRMWARE_CHARACTERISTIC.value) == b"3.1.4"
        assert await client.read_gatt_char(
            Char.SERIAL_RIGHT_PART_CHARACTERISTIC.value) == b"1A2B"
        assert await client.read_gatt_char(
            Char.SERIAL_LEFT_PART_CHARACTERISTIC.value) == b"0002"
    finally:
        await client.disconnect()


@pytest.mark.parametrize("response", [True, False], ids=["request", "command"])
async def test_every_written_command_is_recorded_in_order(start_sim, response):
    sim = start_sim(1)
    band = sim.bands[0]
    client = await _connect(band)
    try:
        for command in (b"\x51\x01", b"\x45\x02\x01", b"\x02"):
            await client.write_gatt_char(COMMAND, command, response=response)
        await eventually(lambda: len(band.command_log()) == 3, what="three commands")
        assert band.command_log() == [b"\x51\x01", b"\x45\x02\x01", b"\x02"]
    finally:
        await client.disconnect()


@pytest.mark.parametrize("bluez", NOTIFY_MODES)
async def test_snc_stream_runs_exactly_while_switched_on(start_sim, bluez):
    sim = start_sim(1)
    band = sim.bands[0]
    client = await _connect(band)
    received = []
    try:
        await client.start_notify(SNC, lambda _c, data: received.append(bytes(data)),
                                  bluez=bluez)
        await settle()
        assert received == [], "a new link must start with the SNC stream off"

        await client.write_gatt_char(COMMAND, bytes.fromhex("070001"), response=True)
        await eventually(lambda: len(received) >= 2, what="SNC packages")
        # Switching on what is on already changes nothing: the time stamps run on.
        await client.write_gatt_char(COMMAND, bytes.fromhex("070001"), response=True)
        await eventually(lambda: len(received) >= 5, what="more SNC packages")
        await client.write_gatt_char(COMMAND, bytes.fromhex("070000"), response=True)
        # The band has sent its last package before it answers the command; those on
        # their way may take their time on a loaded machine.
        stopped_at = band.sent["snc"]
        await eventually(lambda: len(received) >= stopped_at,
                         what=f"the {stopped_at} packages sent before the disable command")
        await settle()
        assert band.sent["snc"] == stopped_at, "the band sent on after the disable command"
        assert len(received) == stopped_at, "packages were lost or doubled between band and bleak"

        channels = packages.snc_channel_samples()
        for n, payload in enumerate(received):
            assert len(payload) == 112
            samples = struct.unpack("<54h", payload[:108])
            assert [samples[k] for k in range(0, 54, 3)] == channels[0]
            assert [samples[k] for k in range(2, 54, 3)] == channels[2]
            assert struct.unpack("<I", payload[108:])[0] == n * 1000 // 50
    finally:
        await client.disconnect()


@pytest.mark.parametrize("bluez", NOTIFY_MODES)
async def test_imu_streams_carry_their_own_package_types(start_sim, bluez):
    sim = start_sim(1)
    band = sim.bands[0]
    client = await _connect(band)
    received = []
    try:
        await client.start_notify(IMU, lambda _c, data: received.append(bytes(data)), bluez=bluez)
        for command in ("070101", "070201", "070301"):
            await client.write_gatt_char(COMMAND, bytes.fromhex(command), response=True)
        await eventually(lambda: {p[0] for p in received} == {4, 10, 11}, what="three IMU types")
        for payload in received:
            assert len(payload) == {4: 53, 10: 53, 11: 37}[payload[0]]
        for command in ("070100", "070200", "070300"):
            await client.write_gatt_char(COMMAND, bytes.fromhex(command), response=True)
        sent = sum(band.sent[stream] for stream in ("acc", "gyro", "quaternion"))
        await eventually(lambda: len(received) >= sent,
                         what=f"the {sent} packages sent before the disable commands")
        await settle()
        assert sum(band.sent[stream] for stream in ("acc", "gyro", "quaternion")) == sent, (
            "the band sent on after the disable commands")
        assert len(received) == sent, "packages were lost or doubled between band and bleak"
    finally:
        await client.disconnect()


@pytest.mark.parametrize("bluez", NOTIFY_MODES)
async def test_command_records_and_battery_changes_are_notified(start_sim, bluez):
    sim = start_sim(1)
    band = sim.bands[0]
    client = await _connect(band)
    records, levels = [], []
    try:
        await client.start_notify(COMMAND, lambda _c, d: records.append(bytes(d)), bluez=bluez)
        await client.start_notify(Char.BATTERY_CHARACTERISTIC.value,
                                  lambda _c, d: levels.append(bytes(d)), bluez=bluez)
        band.send_tap()
        band.send_pressure(200)
        band.send_navigation(32767, -32768)
        band.set_battery(42)
        await eventually(lambda: len(records) == 3 and levels, what="records and battery")
        assert records == [b"\x20", b"\x30\xc8", b"\x31\xff\x7f\x00\x80"]
        assert levels == [b"\x2a"]
    finally:
        await client.disconnect()


async def test_requested_disconnect_calls_back_before_it_returns(start_sim):
    sim = start_sim(1)
    band = sim.bands[0]
    calls = []
    client = await _connect(band, disconnected_callback=lambda c: calls.append(c))
    await client.write_gatt_char(COMMAND, bytes.fromhex("070001"), response=True)
    await client.disconnect()
    assert calls == [client]
    assert not client.is_connected
    await eventually(lambda: not band.connected, what="the band to see the link go")
    assert band.streams["snc"] is False


@pytest.mark.parametrize("turns", [1, 0], ids=["after-the-connect-began", "read-with-it"])
async def test_every_disconnect_while_a_connect_is_pending_is_answered(turns):
    """A connect given up may send Disconnect more than once before the pending Connect
    has ended (bleak's time-out, then the caller's own clean-up). The Disconnects are
    handled one after the other, with no turn of the loop between them, as calls read from
    the bus in one go are; with no turn after the Connect either, they were read with it.
    The server has no bus, since no reply needs to leave."""
    server = BluezServer("unix:path=/nonexistent")
    band = SimBand(band_address(0), band_name(0))
    band.attach(asyncio.get_running_loop())
    device = DeviceObject(server, make_adapter(server), band, connect_delay=60)

    def call(member):
        return Message(destination="org.bluez", path=device.path, interface=DEVICE,
                       member=member, serial=1)

    connecting = asyncio.create_task(device.methods()["Connect"](call("Connect")))
    for _ in range(turns):  # the Connect has begun and waits for its link
        await asyncio.sleep(0)

    replies = [device.methods()["Disconnect"](call("Disconnect")) for _ in range(2)]
    with pytest.raises(BluezError) as again:
        device.methods()["Connect"](call("Connect"))
    assert again.value.name == "org.bluez.Error.InProgress"

    assert [reply.message_type for reply in replies] == [MessageType.METHOD_RETURN] * 2
    with pytest.raises(BluezError) as failed:
        await asyncio.wait_for(connecting, 10)
    assert failed.value.name == "org.bluez.Error.Failed", "the given-up Connect did not fail"
    assert not band.connected and band.links == 0


async def test_a_band_in_range_is_published_as_discovery_starts():
    """A second client that asks for the managed objects right after another client's
    StartDiscovery (its calls read from the bus in the same go, with no turn of the loop
    for the advertiser) finds the band published, as bluetoothd has it by then."""
    server = BluezServer("unix:path=/nonexistent")
    band = SimBand(band_address(0), band_name(0))
    band.attach(asyncio.get_running_loop())
    adapter = make_adapter(server)
    device = DeviceObject(server, adapter, band)

    def call(sender, path, interface, member):
        return Message(destination="org.bluez", path=path, interface=interface,
                       member=member, sender=sender, serial=1)

    started = server._dispatch(call(":1.1", adapter.obj.path, "org.bluez.Adapter1",
                                    "StartDiscovery"))
    managed = server._dispatch(call(":1.2", "/", "org.freedesktop.DBus.ObjectManager",
                                    "GetManagedObjects"))
    server.stop()

    assert started.message_type == MessageType.METHOD_RETURN
    published = managed.body[0][device.path][DEVICE]
    assert published["Name"].value == band.name and published["RSSI"].value < 0


async def test_dropped_link_is_reported_once_and_the_next_link_starts_quiet(start_sim):
    sim = start_sim(1)
    band = sim.bands[0]
    calls = []
    client = await _connect(band, disconnected_callback=lambda c: calls.append(c))
    await client.write_gatt_char(COMMAND, bytes.fromhex("070001"), response=True)
    band.drop_link()
    await eventually(lambda: calls, what="the disconnected callback")
    await settle()
    assert calls == [client] and not client.is_connected

    received = []
    client = await _connect(band)
    try:
        await client.start_notify(SNC, lambda _c, d: received.append(d))
        await settle()
        assert received == [] and band.streams["snc"] is False
        assert band.links == 2
    finally:
        await client.disconnect()


async def test_two_bands_keep_their_links_and_data_apart(start_sim):
    sim = start_sim(2)
    first, second = sim.bands
    first.firmware, second.firmware = "1.0.0", "2.0.0"
    clients = [await _connect(first), await _connect(second)]
    got = {first.address: [], second.address: []}
    try:
        for band, client in zip(sim.bands, clients):
            await client.start_notify(COMMAND, lambda _c, d, a=band.address: got[a].append(d))
        assert await clients[0].read_gatt_char(Char.FIRMWARE_CHARACTERISTIC.value) == b"1.0.0"
        assert await clients[1].read_gatt_char(Char.FIRMWARE_CHARACTERISTIC.value) == b"2.0.0"
        await clients[1].write_gatt_char(COMMAND, b"\x51\x01", response=True)
        second.send_tap()
        await eventually(lambda: got[second.address], what="the second band's tap")
        await settle()
        assert got[first.address] == [] and got[second.address] == [b"\x20"]
        assert first.command_log() == [] and second.command_log() == [b"\x51\x01"]
    finally:
        for client in clients:
            await client.disconnect()


async def _call(bus, path, interface, member, signature="", body=()):
    return await bus.call(Message(destination="org.bluez", path=path, interface=interface,
                                  member=member, signature=signature, body=list(body)))


async def test_bluez_objects_types_and_errors(start_sim):
    sim = start_sim(1)
    band = sim.bands[0]
    bus = await MessageBus(bus_address=sim.bus_address).connect()
    try:
        reply = await _call(bus, "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects")
        adapter = reply.body[0]["/org/bluez/hci0"]["org.bluez.Adapter1"]
        assert adapter["Powered"].value is True and adapter["Powered"].signature == "b"
        assert "central" in adapter["Roles"].value and adapter["Roles"].signature == "as"

        path = "/org/bluez/hci0"
        reply = await _call(bus, path, "org.bluez.Adapter1", "StopDiscovery")
        assert reply.message_type == MessageType.ERROR
        assert reply.error_name == "org.bluez.Error.Failed"
        assert (await _call(bus, path, "org.bluez.Adapter1", "StartDiscovery")).message_type \
            == MessageType.METHOD_RETURN
        reply = await _call(bus, path, "org.bluez.Adapter1", "StartDiscovery")
        assert reply.error_name == "org.bluez.Error.InProgress"

        device_path = path + "/dev_" + band.address.replace(":", "_")
        client = await _connect(band)
        try:
            char = next(c for s in client.services for c in s.characteristics if c.uuid == SNC)
            reply = await _call(bus, char.obj[0], "org.bluez.GattCharacteristic1", "StopNotify")
            assert reply.error_name == "org.bluez.Error.Failed"
            reply = await _call(bus, char.obj[0], "org.bluez.GattCharacteristic1", "ReadValue",
                                "a{sv}", [{}])
            assert reply.error_name == "org.bluez.Error.NotPermitted"
            reply = await _call(bus, device_path, "org.freedesktop.DBus.Properties", "Get", "ss",
                                ["org.bluez.Device1", "ServicesResolved"])
            assert reply.body[0].signature == "b" and reply.body[0].value is True
            reply = await _call(bus, device_path, "org.bluez.Device1", "Connect")
            assert reply.error_name == "org.bluez.Error.AlreadyConnected"
        finally:
            await client.disconnect()
    finally:
        bus.disconnect()
