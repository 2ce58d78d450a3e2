"""A whole session through the public API, with a fake bleak client for the band and the
real native library parsing its SNC packages."""

import asyncio

import pytest

from tolva_sdk import Tolva, TolvaDelegate, TolvaDevice
from tolva_sdk.models.enums import FirmwareCommand, TolvaCharacteristicUUID as Char

from device_fakes import (  # noqa: F401  (fake_ble is a fixture)
    ADDRESS,
    FakeBleakScanner,
    ble_record,
    fake_ble,
    snc_channels,
    snc_package,
)

SNC_UUID = Char.SNC_CHARACTERISTIC.value


class Application(TolvaDelegate):
    def __init__(self):
        self.discovered = []
        self.events = []
        self.samples = []
        self.battery = []

    def on_device_discovered(self, device):
        self.discovered.append(device)

    def on_tolva_device_connecting(self, device):
        self.events.append(("connecting", device))

    def on_tolva_device_connected(self, device):
        self.events.append(("connected", device))

    def on_tolva_device_disconnecting(self, device):
        self.events.append(("disconnecting", device))

    def on_tolva_device_disconnected(self, device):
        self.events.append(("disconnected", device))

    def on_tolva_device_connection_failed(self, device, error):
        self.events.append(("failed", device, error))

    def on_snc(self, timestamp, data, frequency, frequency_std, rms):
        self.samples.append((timestamp, data, frequency, frequency_std, rms))


async def wait_for(condition, turns=100):
    for _ in range(turns):
        if condition():
            return
        await asyncio.sleep(0)
    raise AssertionError("condition not reached")


@pytest.mark.asyncio
async def test_scan_connect_stream_disconnect(fake_ble):
    FakeBleakScanner.adverts = [
        ble_record("11:22:33:44:55:66", name="Other watch"),
        ble_record(ADDRESS, name="Tolva Band"),
        ble_record(ADDRESS, name="Tolva Band"),
    ]
    app = Application()
    tolva = Tolva()
    tolva.set_delegate(app)

    await tolva.scan()
    await wait_for(lambda: app.discovered)
    await tolva.stop_scan()
    assert len(app.discovered) == 1, "one report per band and scan, none for other names"
    band = app.discovered[0]
    assert isinstance(band, TolvaDevice) and band.address == ADDRESS

    await band.connect()
    assert app.events == [("connecting", band), ("connected", band)]
    client = fake_ble.made[-1]
    assert band.client is client
    # The one-time reads after connecting reached the device.
    assert band.get_firmware_version() == "1.2.3"
    assert band.get_serial_number() == 2 * 1000000 + 0x1A2B
    assert band.get_is_charging() is True
    assert client.command_writes() == []

    await band.set_on_snc_ready(app.on_snc)
    assert client.command_writes() == [FirmwareCommand.enableSnc.id]

    packages = [[(k * 37 + p * 1001) % 65536 - 32768 for k in range(54)] for p in range(3)]
    for p, samples in enumerate(packages):
        client.notify(SNC_UUID, snc_package(samples, 1000 + p))
    client.notify(SNC_UUID, bytes([5, 5, 5]))  # garbled: dropped, the stream goes on
    client.notify(SNC_UUID, snc_package(packages[0], 2000))

    assert [s[0] for s in app.samples] == [1000, 1001, 1002, 2000]
    for (timestamp, data, frequency, frequency_std, rms), samples in zip(
            app.samples, packages + [packages[0]]):
        assert data == snc_channels(samples)
        assert isinstance(frequency, int) and isinstance(frequency_std, float)
        assert len(rms) == 3 and all(r >= 0 for r in rms)

    await band.disconnect()
    assert app.events[-2:] == [("disconnecting", band), ("disconnected", band)]
    assert band.client is None
    assert Tolva()._tolva_devices[ADDRESS] is band, "the device stays registered"


@pytest.mark.asyncio
async def test_callback_set_before_connecting_delivers_after_connecting(fake_ble):
    FakeBleakScanner.adverts = [ble_record(ADDRESS, name="My Tolva")]
    app = Application()
    tolva = Tolva()
    tolva.set_delegate(app)
    await tolva.scan()
    await wait_for(lambda: app.discovered)
    await tolva.stop_scan()
    band = app.discovered[0]

    await band.set_on_snc_ready(app.on_snc)
    await band.connect()
    client = fake_ble.made[-1]
    assert client.command_writes() == [FirmwareCommand.enableSnc.id]
    samples = list(range(-27, 27))
    client.notify(SNC_UUID, snc_package(samples, 77))
    assert [(s[0], s[1]) for s in app.samples] == [(77, snc_channels(samples))]


@pytest.mark.asyncio
@pytest.mark.parametrize("stop", [KeyboardInterrupt, SystemExit])
async def test_an_interruption_in_the_data_path_is_not_swallowed(fake_ble, monkeypatch, capsys, stop):
    # Only ordinary errors of a payload are printed and dropped; an interruption must
    # reach whoever runs the loop, through the transport's notification handler.
    tolva = Tolva()
    tolva.on_device_discovered(ble_record())
    band = tolva._tolva_devices[ADDRESS]
    await band.connect()
    client = fake_ble.made[-1]

    def interrupted(data, length):
        raise stop()

    monkeypatch.setattr(band._compute_bridge, "handle_data", interrupted)
    capsys.readouterr()
    with pytest.raises(stop):
        client.notify(SNC_UUID, snc_package(list(range(54)), 1))
    assert "Exception in _handle_data" not in capsys.readouterr().out
