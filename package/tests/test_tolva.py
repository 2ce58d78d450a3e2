"""The entry object: single instance, native library, band commands, the device registry and
the routing of every transport event to the right device and to the application."""

import pytest

import tolva_sdk.models.tolva as tolva_module
from tolva_sdk.models.callbacks import RadioServiceDelegate
from tolva_sdk.models.compute_bridge import ComputeBridge
from tolva_sdk.models.enums import (
    AirMouseButton,
    FirmwareTarget,
    GestureType,
    HandType,
    TolvaCharacteristicUUID as Char,
)
from tolva_sdk.models.tolva import Tolva
from tolva_sdk.models.tolva_device import TolvaDevice
from tolva_sdk.service.radio_service import RadioService

from device_fakes import ADDRESS, OTHER_ADDRESS, ble_record


def lines(capsys):
    return capsys.readouterr().out.splitlines()


class AppDelegate:
    """Records every call the application receives."""

    def __init__(self):
        self.calls = []

    def __getattr__(self, name):
        if not name.startswith("on_"):
            raise AttributeError(name)

        def record(*args):
            self.calls.append((name, *args))

        return record


class Spy:
    def __init__(self):
        self.calls = []

    def plain(self, name):
        def record(*args):
            self.calls.append((name, *args))
        return record

    def coroutine(self, name, result=None):
        async def record(*args):
            self.calls.append((name, *args))
            return result
        return record


# Single instance and native library


def test_every_construction_returns_one_initialised_object(capsys):
    first = Tolva()
    out = lines(capsys)
    assert len(out) == 1 and out[0].startswith("Native library loaded: ")
    assert out[0] == f"Native library loaded: {first.native_lib}"
    second = Tolva()
    assert second is first
    assert capsys.readouterr().out == ""
    assert isinstance(first._radio_service, RadioService)
    assert RadioService._instance is first._radio_service
    assert first._radio_service._delegate is first
    assert first.native_lib is first.get_native_library() is not None
    assert isinstance(first, RadioServiceDelegate)


def test_construction_with_arguments_fails_but_keeps_the_instance(capsys):
    with pytest.raises(TypeError):
        Tolva(1)
    stored = Tolva._instance
    assert stored is not None and stored._initialized is False
    with pytest.raises(TypeError):
        Tolva(x=1)
    assert capsys.readouterr().out == ""
    again = Tolva()
    assert again is stored and again._initialized is True
    assert lines(capsys)[0].startswith("Native library loaded: ")
    assert again._radio_service is RadioService._instance


def test_missing_library_is_a_warning_and_leaves_no_library(monkeypatch, capsys):
    def not_found(library_name, base_name=None):
        raise FileNotFoundError("Library 'TolvaSDK' not found")

    monkeypatch.setattr(tolva_module, "load_library", not_found)
    tolva = Tolva()
    assert lines(capsys) == ["Warning: Could not load native library: Library 'TolvaSDK' not found"]
    assert tolva.native_lib is None and tolva.get_native_library() is None
    assert isinstance(tolva._radio_service, RadioService)
    with pytest.raises(RuntimeError, match="Native library is not loaded"):
        tolva.get_firmware_command(1)
    Tolva()
    assert capsys.readouterr().out == "", "loading is not retried"


def test_unloadable_library_is_a_warning(monkeypatch, capsys):
    def broken(library_name, base_name=None):
        raise OSError("bad ELF header")

    monkeypatch.setattr(tolva_module, "load_library", broken)
    assert Tolva().native_lib is None
    assert lines(capsys) == ["Warning: Could not load native library: bad ELF header"]


def test_loader_asked_for_tolvasdk(monkeypatch):
    asked = []
    real = tolva_module.load_library

    def recording(*args):
        asked.append(args)
        return real(*args)

    monkeypatch.setattr(tolva_module, "load_library", recording)
    Tolva()
    assert asked == [("TolvaSDK", "TolvaSDK")]


def test_import_error_of_the_loader_leaves_the_object_uninitialised(monkeypatch):
    def no_ctypes(library_name, base_name=None):
        raise ImportError("ctypes is not available on this platform")

    monkeypatch.setattr(tolva_module, "load_library", no_ctypes)
    with pytest.raises(ImportError):
        Tolva()
    assert Tolva._instance._initialized is False
    monkeypatch.undo()
    assert Tolva().native_lib is not None


def test_device_without_library_is_refused_and_not_registered(monkeypatch):
    def not_found(library_name, base_name=None):
        raise FileNotFoundError("gone")

    monkeypatch.setattr(tolva_module, "load_library", not_found)
    tolva = Tolva()
    app = AppDelegate()
    tolva.set_delegate(app)
    with pytest.raises(RuntimeError, match="Native library is not loaded"):
        tolva.on_device_discovered(ble_record())
    assert tolva._tolva_devices == {}
    assert app.calls == []


# Command bytes and band commands


def test_firmware_command_argument_conversion():
    tolva = Tolva()
    assert type(tolva.get_firmware_command(1)) is bytes
    assert tolva.get_firmware_command(True) == tolva.get_firmware_command(1)
    assert tolva.get_firmware_command(2.7) == tolva.get_firmware_command(2)
    for bad in ("2", None, b"\x02"):
        with pytest.raises(TypeError, match="command"):
            tolva.get_firmware_command(bad)


def test_firmware_command_result_must_be_bytes(monkeypatch):
    tolva = Tolva()
    monkeypatch.setattr(ComputeBridge, "get_firmware_command_bytes", staticmethod(lambda c: bytearray(b"\x01")))
    with pytest.raises(TypeError):
        tolva.get_firmware_command(1)


@pytest.fixture
def radio_spy(monkeypatch):
    spy = Spy()
    radio = Tolva()._radio_service
    for name in ("send_general_command", "connect", "disconnect", "scan", "stop_scanning",
                 "set_firmware_target", "set_hand"):
        monkeypatch.setattr(radio, name, spy.coroutine(name, result="transport result"))
    monkeypatch.setattr(radio, "is_connected", lambda device: False)
    return spy


@pytest.mark.asyncio
async def test_band_commands_pass_to_the_transport_and_answer_none(radio_spy):
    tolva = Tolva()
    band = ble_record()
    assert await tolva.send_general_command(band, b"\x07\x00\x01") is None
    assert await tolva.send_general_command(band, b"") is None
    assert await tolva.connect(band) is None
    assert await tolva.disconnect(band) is None
    assert await tolva.scan() is None
    assert await tolva.stop_scan() is None
    assert await tolva.set_firmware_target(band, FirmwareTarget.gestureToHid, None) is None
    assert await tolva.set_firmware_target(band, FirmwareTarget.gestureToHid, "on") is None
    assert await tolva.set_hand(band, HandType.right) is None
    assert radio_spy.calls == [
        ("send_general_command", band, b"\x07\x00\x01"),
        ("send_general_command", band, b""),
        ("connect", band),
        ("disconnect", band),
        ("scan",),
        ("stop_scanning",),
        ("set_firmware_target", band, FirmwareTarget.gestureToHid, False),
        ("set_firmware_target", band, FirmwareTarget.gestureToHid, True),
        ("set_hand", band, HandType.right),
    ]


class BytesChild(bytes):
    pass


@pytest.mark.parametrize("bad", [bytearray(b"\x01"), memoryview(b"\x01"), None, "01", BytesChild(b"\x01")])
def test_general_command_must_be_exact_bytes_at_the_call(radio_spy, bad):
    with pytest.raises(TypeError, match="command"):
        Tolva().send_general_command(ble_record(), bad)
    assert radio_spy.calls == []


@pytest.mark.asyncio
async def test_band_command_not_awaited_sends_nothing(radio_spy):
    pending = Tolva().send_general_command(ble_record(), b"\x01")
    assert radio_spy.calls == []
    pending.close()


@pytest.mark.asyncio
async def test_band_command_before_initialisation_raises_attribute_error():
    bare = Tolva.__new__(Tolva)
    with pytest.raises(AttributeError):
        await bare.scan()


@pytest.mark.parametrize("call", [
    lambda t: t.connect(), lambda t: t.scan(1), lambda t: t.set_hand(ble_record()),
    lambda t: t.send_general_command(ble_record(), b"", 1),
])
def test_wrong_argument_count_raises(call):
    with pytest.raises(TypeError):
        call(Tolva())


# Registry


def test_discovery_registers_once_and_hands_the_same_device_each_time():
    tolva = Tolva()
    app = AppDelegate()
    tolva.set_delegate(app)
    tolva.on_device_discovered(ble_record(name="Tolva Band"))
    tolva.on_device_discovered(ble_record(name="Tolva Band renamed"))
    device = tolva._tolva_devices[ADDRESS]
    assert isinstance(device, TolvaDevice)
    assert app.calls == [("on_device_discovered", device), ("on_device_discovered", device)]
    assert device.name == "Tolva Band", "later discovery records are not used"
    assert list(Tolva._tolva_devices) == [ADDRESS]


def test_discovery_without_delegate_registers_and_replays_nothing_later():
    tolva = Tolva()
    tolva.on_device_discovered(ble_record())
    assert ADDRESS in tolva._tolva_devices
    app = AppDelegate()
    tolva.set_delegate(app)
    assert app.calls == []


def test_falsy_delegate_is_not_called():
    class Falsy(AppDelegate):
        def __bool__(self):
            return False

    tolva = Tolva()
    app = Falsy()
    tolva.set_delegate(app)
    tolva.on_device_discovered(ble_record())
    tolva.on_tolva_device_connected(ble_record())
    assert app.calls == []


def test_device_stays_registered_after_disconnection():
    tolva = Tolva()
    tolva.on_device_discovered(ble_record())
    device = tolva._tolva_devices[ADDRESS]
    tolva.on_tolva_device_disconnected(device)
    tolva.on_device_discovered(ble_record())
    assert tolva._tolva_devices[ADDRESS] is device


def test_create_device_can_be_replaced_by_a_subclass():
    made = []

    class Custom(Tolva):
        def _create_device(self, device):
            made.append(device.address)
            return "custom device"

    app = AppDelegate()
    custom = Custom()
    custom.set_delegate(app)
    custom.on_device_discovered(ble_record())
    assert made == [ADDRESS] and app.calls == [("on_device_discovered", "custom device")]


# Routing of the band events


@pytest.fixture
def two_devices(monkeypatch):
    """Two registered devices whose receivers record their calls."""
    tolva = Tolva()
    tolva.on_device_discovered(ble_record(ADDRESS))
    tolva.on_device_discovered(ble_record(OTHER_ADDRESS, name="Tolva Two"))
    spies = {}
    for address in (ADDRESS, OTHER_ADDRESS):
        spy = Spy()
        device = tolva._tolva_devices[address]
        for name in ("on_pressure_data_received", "on_gesture_data_received",
                     "on_airmouse_button_changed_received", "on_device_status_updated",
                     "handle_snc", "handle_imu", "on_navigation_delta_received",
                     "on_charging_state_changed", "on_serial_number_right_part_received",
                     "on_serial_number_left_part_received", "on_firmware_version_received",
                     "on_battery_level_changed", "on_characteristic_discovered"):
            monkeypatch.setattr(device, name, spy.plain(name))
        spies[address] = spy
    return tolva, spies


PAYLOAD = bytearray(b"\x08\x01\x02")

ROUTES = [
    ("on_pressure_data_received", (200,), (200,)),
    ("on_pressure_data_received", (7.9,), (7,)),
    ("on_gesture_data_received", (GestureType.DOUBLE_TAP,), (GestureType.DOUBLE_TAP,)),
    ("on_airmouse_button_changed_received", (AirMouseButton.press,), (AirMouseButton.press,)),
    ("on_device_status_updated", (b"\x01\x00",), (b"\x01\x00",)),
    ("handle_snc", (b"\x00" * 112,), (b"\x00" * 112,)),
    ("handle_imu", (PAYLOAD,), (PAYLOAD,)),
    ("on_navigation_delta_received", (3, -4.5), (3, -4)),
    ("on_charging_state_changed", (1,), (True,)),
    ("on_charging_state_changed", (None,), (False,)),
    ("on_serial_number_right_part_received", (6699,), (6699,)),
    ("on_serial_number_left_part_received", (2000000.0,), (2000000,)),
    ("on_firmware_version_received", ("1.2.3",), ("1.2.3",)),
    ("on_battery_level_changed", (57.9,), (57,)),
]


@pytest.mark.parametrize("method, args, expected", ROUTES)
def test_event_reaches_only_the_device_of_its_address(two_devices, capsys, method, args, expected):
    tolva, spies = two_devices
    capsys.readouterr()
    assert getattr(tolva, method)(OTHER_ADDRESS, *args) is None
    assert spies[OTHER_ADDRESS].calls == [(method, *expected)]
    assert spies[ADDRESS].calls == []
    received = spies[OTHER_ADDRESS].calls[0][1:]
    assert all(type(r) is type(e) for r, e in zip(received, expected))
    assert capsys.readouterr().out == ""


def test_payload_container_is_passed_on_unchanged(two_devices):
    tolva, spies = two_devices
    tolva.handle_snc(ADDRESS, PAYLOAD)
    assert spies[ADDRESS].calls[0][1] is PAYLOAD


@pytest.mark.parametrize("method, args, expected", ROUTES)
def test_event_for_an_unknown_address_is_ignored(two_devices, capsys, method, args, expected):
    tolva, spies = two_devices
    capsys.readouterr()
    assert getattr(tolva, method)("11:22:33:44:55:66", *args) is None
    assert spies[ADDRESS].calls == [] and spies[OTHER_ADDRESS].calls == []
    assert capsys.readouterr().out == ""


@pytest.mark.parametrize("method, args", [
    ("on_pressure_data_received", (None, 1)),
    ("on_pressure_data_received", (ADDRESS, "1")),
    ("on_battery_level_changed", (ADDRESS, "57")),
    ("on_battery_level_changed", (b"AA", 57)),
    ("on_navigation_delta_received", (ADDRESS, None, 1)),
    ("on_serial_number_left_part_received", (ADDRESS, None)),
    ("on_firmware_version_received", (ADDRESS, None)),
    ("on_firmware_version_received", (ADDRESS, b"1.2.3")),
    ("handle_snc", (ADDRESS, "text")),
    ("handle_imu", (ADDRESS, memoryview(b"\x01"))),
    ("on_device_status_updated", (ADDRESS, None)),
    ("on_gesture_data_received", (None, GestureType.TAP)),
    ("on_charging_state_changed", (None, True)),
])
def test_bad_argument_raises_and_forwards_nothing(two_devices, method, args):
    tolva, spies = two_devices
    with pytest.raises(TypeError):
        getattr(tolva, method)(*args)
    assert spies[ADDRESS].calls == []


def test_number_conversion_comes_before_the_address_check(two_devices):
    tolva, _ = two_devices
    with pytest.raises(TypeError, match="level"):
        tolva.on_battery_level_changed(None, "57")
    with pytest.raises(TypeError, match="device_address"):
        tolva.on_battery_level_changed(None, 57)


def test_device_exception_reaches_the_transport(two_devices, monkeypatch):
    tolva, _ = two_devices

    def failing(level):
        raise RuntimeError("device failed")

    monkeypatch.setattr(tolva._tolva_devices[ADDRESS], "on_battery_level_changed", failing)
    with pytest.raises(RuntimeError, match="device failed"):
        tolva.on_battery_level_changed(ADDRESS, 1)


def test_characteristic_report_for_a_registered_device(two_devices, capsys):
    tolva, spies = two_devices
    capsys.readouterr()
    band = ble_record(OTHER_ADDRESS, name=None)
    tolva.on_ble_characteristic_discovered(band, Char.SNC_CHARACTERISTIC)
    assert lines(capsys) == ["on_ble_characteristic_discovered: None"]
    assert spies[OTHER_ADDRESS].calls == [("on_characteristic_discovered", Char.SNC_CHARACTERISTIC)]
    assert spies[ADDRESS].calls == []


def test_characteristic_report_for_an_unknown_device(two_devices, capsys):
    tolva, spies = two_devices
    capsys.readouterr()
    tolva.on_ble_characteristic_discovered(ble_record("11:22:33:44:55:66", name=None), Char.SNC_CHARACTERISTIC)
    tolva.on_ble_characteristic_discovered(ble_record("11:22:33:44:55:66", name="Other"), Char.SNC_CHARACTERISTIC)
    assert lines(capsys) == ["on_ble_characteristic_discovered: Device not found: None",
                             "on_ble_characteristic_discovered: Device not found: Other"]
    assert spies[ADDRESS].calls == [] and spies[OTHER_ADDRESS].calls == []


def test_characteristic_report_reaches_the_real_device(capsys):
    tolva = Tolva()
    tolva.on_device_discovered(ble_record())
    capsys.readouterr()
    tolva.on_ble_characteristic_discovered(ble_record(), Char.COMMAND_CHARACTERISTIC)
    assert lines(capsys) == [
        "on_ble_characteristic_discovered: Tolva Band",
        f"Characteristic discovered: {format(Char.COMMAND_CHARACTERISTIC, '')}",
    ]
    assert tolva._tolva_devices[ADDRESS]._characteristic_status[Char.COMMAND_CHARACTERISTIC] is True


def test_real_devices_keep_their_own_state():
    tolva = Tolva()
    tolva.on_device_discovered(ble_record(ADDRESS))
    tolva.on_device_discovered(ble_record(OTHER_ADDRESS))
    tolva.on_battery_level_changed(ADDRESS, 57)
    tolva.on_charging_state_changed(OTHER_ADDRESS, True)
    tolva.on_firmware_version_received(OTHER_ADDRESS, "2.0")
    tolva.on_serial_number_left_part_received(ADDRESS, 2000000)
    tolva.on_serial_number_right_part_received(ADDRESS, 6699)
    first, second = tolva._tolva_devices[ADDRESS], tolva._tolva_devices[OTHER_ADDRESS]
    assert first._battery_level == 57 and not hasattr(second, "_battery_level")
    assert first.get_is_charging() is False and second.get_is_charging() is True
    assert first.get_firmware_version() is None and second.get_firmware_version() == "2.0"
    assert first.get_serial_number() == 2006699 and second.get_serial_number() is None


# Connection events for the application


CONNECTION_EVENTS = ["on_tolva_device_connecting", "on_tolva_device_connected",
                     "on_tolva_device_disconnecting", "on_tolva_device_disconnected"]


@pytest.mark.parametrize("event", CONNECTION_EVENTS)
def test_connection_event_reaches_the_application_with_the_object_passed(event):
    tolva = Tolva()
    tolva.on_device_discovered(ble_record())
    app = AppDelegate()
    tolva.set_delegate(app)
    passed = ble_record()
    getattr(tolva, event)(passed)
    assert app.calls == [(event, passed)]
    assert app.calls[0][1] is passed


@pytest.mark.parametrize("event", CONNECTION_EVENTS)
def test_connection_event_of_unknown_address_or_without_delegate_is_dropped(event):
    tolva = Tolva()
    app = AppDelegate()
    tolva.set_delegate(app)
    getattr(tolva, event)(ble_record())
    assert app.calls == []
    tolva.on_device_discovered(ble_record())
    app.calls.clear()
    tolva.set_delegate(None)
    getattr(tolva, event)(ble_record())
    assert app.calls == []


def test_connection_failed_needs_a_str_error():
    tolva = Tolva()
    tolva.on_device_discovered(ble_record())
    app = AppDelegate()
    tolva.set_delegate(app)
    band = ble_record()
    tolva.on_tolva_device_connection_failed(band, "Failed to initialize radio services")
    assert app.calls == [("on_tolva_device_connection_failed", band, "Failed to initialize radio services")]
    with pytest.raises(TypeError):
        tolva.on_tolva_device_connection_failed(band, None)
    assert len(app.calls) == 1


def test_bluetooth_state_reaches_the_application_as_bool():
    tolva = Tolva()
    tolva.on_bluetooth_state_changed(1)
    app = AppDelegate()
    tolva.set_delegate(app)
    tolva.on_bluetooth_state_changed(1)
    tolva.on_bluetooth_state_changed(None)
    assert app.calls == [("on_bluetooth_state_changed", True), ("on_bluetooth_state_changed", False)]


def test_application_exceptions_propagate():
    class Failing:
        def on_device_discovered(self, device):
            raise RuntimeError("application failed")

    tolva = Tolva()
    tolva.set_delegate(Failing())
    with pytest.raises(RuntimeError, match="application failed"):
        tolva.on_device_discovered(ble_record())
    assert ADDRESS in tolva._tolva_devices, "registered before the application is told"
    with pytest.raises(AttributeError):
        tolva.on_tolva_device_connected(ble_record())


def test_data_events_reach_devices_after_the_delegate_is_cleared():
    tolva = Tolva()
    app = AppDelegate()
    tolva.set_delegate(app)
    tolva.on_device_discovered(ble_record())
    tolva.set_delegate(None)
    got = []
    tolva._tolva_devices[ADDRESS]._on_battery_level_changed = got.append
    tolva.on_battery_level_changed(ADDRESS, 80)
    tolva.on_tolva_device_connected(ble_record())
    assert got == [80]
    assert app.calls == [("on_device_discovered", tolva._tolva_devices[ADDRESS])]
