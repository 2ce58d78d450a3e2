"""A fake bleak client and scanner standing in for a band, and builders of band payloads,
for the tests of the device object, the entry object and whole sessions."""

import asyncio
import struct

import pytest

from bleak.backends.device import BLEDevice

import tolva_sdk.service.radio_service as radio_service_module
from tolva_sdk.models.enums import TolvaCharacteristicUUID as Char, TolvaRadioServicesUUID as Svc

ADDRESS = "AA:BB:CC:DD:EE:01"
OTHER_ADDRESS = "AA:BB:CC:DD:EE:02"
COMMAND_UUID = Char.COMMAND_CHARACTERISTIC.value


def ble_record(address=ADDRESS, name="Tolva Band", details=None):
    return BLEDevice(address, name, details)


class FakeCharacteristic:
    def __init__(self, uuid, properties):
        self.uuid = uuid
        self.properties = list(properties)


class FakeService:
    def __init__(self, uuid, characteristics):
        self.uuid = uuid
        self.characteristics = characteristics


def band_services():
    """The GATT layout of a band: every characteristic the transport knows."""
    notify = ["read", "notify"]
    return [
        FakeService(Svc.COMMAND_SERVICE.value, [
            FakeCharacteristic(Char.SNC_CHARACTERISTIC.value, ["notify"]),
            FakeCharacteristic(Char.IMU_CHARACTERISTIC.value, ["notify"]),
            FakeCharacteristic(Char.COMMAND_CHARACTERISTIC.value, ["write", "notify"]),
        ]),
        FakeService(Svc.BATTERY_SERVICE.value, [
            FakeCharacteristic(Char.BATTERY_CHARACTERISTIC.value, notify),
            FakeCharacteristic(Char.CHARGING_STATE.value, notify),
        ]),
        FakeService(Svc.INFORMATION_SERVICE.value, [
            FakeCharacteristic(Char.FIRMWARE_CHARACTERISTIC.value, ["read"]),
            FakeCharacteristic(Char.SERIAL_RIGHT_PART_CHARACTERISTIC.value, ["read"]),
            FakeCharacteristic(Char.SERIAL_LEFT_PART_CHARACTERISTIC.value, ["read"]),
        ]),
    ]


# Values the band answers to the one-time reads after connecting.
BAND_READS = {
    Char.BATTERY_CHARACTERISTIC.value: bytearray([57]),
    Char.CHARGING_STATE.value: bytearray([123]),
    Char.FIRMWARE_CHARACTERISTIC.value: bytearray(b"1.2.3"),
    Char.SERIAL_RIGHT_PART_CHARACTERISTIC.value: bytearray(b"1A2B"),
    Char.SERIAL_LEFT_PART_CHARACTERISTIC.value: bytearray(b"0002"),
}


class FakeBleakClient:
    """One BLE link to a fake band. Every client made is kept in `made`."""

    made = []

    def __init__(self, device, disconnected_callback=None, services=None, reads=None):
        self.device = device
        self.disconnected_callback = disconnected_callback
        self.is_connected = False
        self.services = band_services() if services is None else services
        self.reads = dict(BAND_READS if reads is None else reads)
        self.subscriptions = {}
        self.writes = []
        FakeBleakClient.made.append(self)

    async def connect(self):
        self.is_connected = True

    async def disconnect(self):
        self.is_connected = False

    async def start_notify(self, uuid, callback):
        self.subscriptions[uuid] = callback

    async def read_gatt_char(self, uuid):
        return bytearray(self.reads[uuid])

    async def write_gatt_char(self, uuid, data):
        self.writes.append((uuid, bytes(data)))

    def notify(self, uuid, data):
        """The band notifies `data` on the characteristic `uuid`."""
        self.subscriptions[uuid](uuid, bytearray(data))

    def drop_link(self):
        """The link is lost: bleak reports it through the disconnection callback."""
        self.is_connected = False
        self.disconnected_callback(self)

    def command_writes(self):
        return [data for uuid, data in self.writes if uuid == COMMAND_UUID]


class FakeBleakScanner:
    """Reports the advertisements in `FakeBleakScanner.adverts` once started."""

    adverts = []
    made = []

    def __init__(self, detection_callback):
        self.detection_callback = detection_callback
        self.running = False
        FakeBleakScanner.made.append(self)

    async def start(self):
        self.running = True
        for record in FakeBleakScanner.adverts:
            self.detection_callback(record, None)

    async def stop(self):
        self.running = False


class _FastAsyncio:
    """The transport's view of asyncio with its pauses cut to one loop turn."""

    def __getattr__(self, name):
        return getattr(asyncio, name)

    @staticmethod
    async def sleep(delay, result=None):
        await asyncio.sleep(0)
        return result


@pytest.fixture
def fake_ble(monkeypatch):
    """bleak's client and scanner replaced by fakes, the transport's pauses shortened."""
    FakeBleakClient.made = []
    FakeBleakScanner.made = []
    FakeBleakScanner.adverts = []
    monkeypatch.setattr(radio_service_module, "BleakClient", FakeBleakClient)
    monkeypatch.setattr(radio_service_module, "BleakScanner", FakeBleakScanner)
    monkeypatch.setattr(radio_service_module, "asyncio", _FastAsyncio())
    return FakeBleakClient


def snc_package(samples, timestamp):
    """A 16-bit SNC package without type byte: 54 signed samples, channel k mod 3 for
    sample k, then the time stamp, all little-endian (112 bytes)."""
    assert len(samples) == 54
    return struct.pack("<54hI", *samples, timestamp)


def snc_channels(samples):
    """The channel values a 16-bit SNC package carries: each sample times 2**-15, the
    three channels one after another."""
    return [s / 32768.0 for c in range(3) for s in samples[c::3]]
