"""Stand-ins for bleak's scanner, client and GATT objects, a delegate that records every call,
and a way to skip the transport's 10-second pause, for the RadioService tests."""

import asyncio

import pytest

from tolva_sdk.service import radio_service


class Band:
    """Enough of a BLEDevice (and of a TolvaDevice) for the transport."""

    def __init__(self, address="D0:00:00:00:00:01", name="Tolva Band"):
        self.address = address
        self.name = name

    def __repr__(self):
        return f"Band({self.address!r})"


class RecordingDelegate:
    """Records every delegate call as a tuple (method name, *arguments)."""

    def __init__(self, raise_in=None):
        self.calls = []
        self._raise_in = raise_in or {}

    def __getattr__(self, name):
        if not (name.startswith("on_") or name.startswith("handle_")):
            raise AttributeError(name)

        def record(*args):
            self.calls.append((name, *args))
            error = self._raise_in.get(name)
            if error is not None:
                raise error

        return record

    def names(self):
        return [call[0] for call in self.calls]


class PauseSkippingAsyncio:
    """Takes the place of the transport module's ``asyncio``: the 10-second pause after a
    link comes up is recorded and becomes sleep(0); everything else is the real asyncio."""

    def __init__(self):
        self.pauses = []
        self.on_pause = None

    def __getattr__(self, name):
        return getattr(asyncio, name)

    async def sleep(self, delay, result=None):
        if delay == 10:
            self.pauses.append(delay)
            if self.on_pause is not None:
                self.on_pause()
            delay = 0
        return await asyncio.sleep(delay, result)


class FakeScanner:
    """BleakScanner stand-in; class attributes steer the next scanners."""

    instances = []
    start_error = None
    stop_error = None

    def __init__(self, *args, **kwargs):
        self.args = args
        self.kwargs = kwargs
        self.detection_callback = kwargs.get("detection_callback")
        self.start_calls = 0
        self.stop_calls = 0
        type(self).instances.append(self)

    async def start(self):
        self.start_calls += 1
        if self.start_error is not None:
            raise self.start_error

    async def stop(self):
        self.stop_calls += 1
        if self.stop_error is not None:
            raise self.stop_error


class FakeCharacteristic:
    def __init__(self, uuid, properties):
        self.uuid = uuid
        self.properties = list(properties)


class FakeService:
    def __init__(self, uuid, characteristics):
        self.uuid = uuid
        self.characteristics = list(characteristics)


class FakeClient:
    """BleakClient stand-in. ``behaviour`` (shared by every client of a test) says what the
    band does: errors to raise, values to answer reads with, whether a disconnect calls
    the disconnection callback before it returns (as bleak's BlueZ backend does), and
    whether a read of a subscribed characteristic is also notified (as BlueZ does)."""

    def __init__(self, device, disconnected_callback=None, *args, **kwargs):
        self.behaviour = type(self).behaviour
        self.device = device
        self.disconnected_callback = disconnected_callback
        self.extra_args = args
        self.extra_kwargs = kwargs
        self.is_connected = False
        self.services = self.behaviour.services
        self.connect_calls = 0
        self.disconnect_calls = 0
        self.notifications = {}
        self.reads = []
        self.writes = []
        self.behaviour.clients.append(self)

    async def connect(self, *args, **kwargs):
        self.connect_calls += 1
        self.connect_args = (args, kwargs)
        if self.behaviour.connect_gate is not None:
            await self.behaviour.connect_gate.wait()
        if self.behaviour.connect_error is not None:
            raise self.behaviour.connect_error
        self.is_connected = True

    async def disconnect(self):
        self.disconnect_calls += 1
        if self.behaviour.disconnect_error is not None:
            raise self.behaviour.disconnect_error
        was_connected = self.is_connected
        self.is_connected = False
        if self.behaviour.callback_on_disconnect and was_connected and self.disconnected_callback:
            self.disconnected_callback(self)

    async def start_notify(self, uuid, callback, *args, **kwargs):
        error = self.behaviour.notify_errors.get(uuid)
        if error is not None:
            raise error
        self.behaviour.operations.append(("start_notify", uuid))
        self.notifications[uuid] = callback

    async def read_gatt_char(self, uuid, *args, **kwargs):
        self.reads.append(uuid)
        self.behaviour.operations.append(("read_gatt_char", uuid))
        value = self.behaviour.read_values.get(uuid)
        if isinstance(value, BaseException):
            raise value
        value = bytearray(value if value is not None else b"")
        if self.behaviour.echo_reads_as_notifications and uuid in self.notifications:
            self.notifications[uuid](uuid, bytearray(value))
        return value

    async def write_gatt_char(self, uuid, data, *args, **kwargs):
        if self.behaviour.write_error is not None:
            raise self.behaviour.write_error
        self.writes.append((uuid, data, args, kwargs))


class ClientBehaviour:
    def __init__(self):
        self.clients = []
        self.services = []
        self.connect_error = None
        self.connect_gate = None
        self.disconnect_error = None
        self.write_error = None
        self.notify_errors = {}
        self.read_values = {}
        self.callback_on_disconnect = True
        self.echo_reads_as_notifications = False
        # ("start_notify" or "read_gatt_char", uuid) in the order the transport asked.
        self.operations = []


@pytest.fixture
def delegate():
    return RecordingDelegate()


@pytest.fixture
def service(delegate):
    return radio_service.RadioService(delegate=delegate)


@pytest.fixture
def fake_scanner(monkeypatch):
    scanner_class = type("FakeScanner", (FakeScanner,), {"instances": []})
    monkeypatch.setattr(radio_service, "BleakScanner", scanner_class)
    return scanner_class


@pytest.fixture
def band_behaviour(monkeypatch):
    behaviour = ClientBehaviour()
    client_class = type("FakeClient", (FakeClient,), {"behaviour": behaviour})
    monkeypatch.setattr(radio_service, "BleakClient", client_class)
    return behaviour


@pytest.fixture
def skip_pause(monkeypatch):
    fake = PauseSkippingAsyncio()
    monkeypatch.setattr(radio_service, "asyncio", fake)
    return fake


async def settle(rounds=5):
    """Let tasks that are ready run a few steps."""
    for _ in range(rounds):
        await asyncio.sleep(0)
