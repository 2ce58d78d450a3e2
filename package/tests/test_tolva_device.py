"""The device object: construction, band events, identity, callback registration and the
switching of the band's streams, with the real native library behind its handle."""

import asyncio
import ctypes

import pytest

import tolva_sdk.models.compute_bridge as compute_bridge_module
from tolva_sdk.models.compute_bridge import ComputeBridge
from tolva_sdk.models.device_status import DeviceStatus
from tolva_sdk.models.enums import (
    AirMouseButton,
    FirmwareCommand,
    FirmwareDataType,
    FirmwareTarget,
    GestureType,
    HandType,
    ModelType,
    TolvaCharacteristicUUID as Char,
    TolvaRadioServicesUUID as Svc,
)
from tolva_sdk.models.tolva import Tolva
from tolva_sdk.models.tolva_device import TolvaDevice
from bleak.backends.device import BLEDevice

from device_fakes import (  # noqa: F401  (fake_ble is a fixture)
    ADDRESS,
    FakeBleakClient,
    ble_record,
    fake_ble,
    snc_channels,
    snc_package,
)

CALLBACK_SLOTS = [
    "_on_pressure_ready", "_on_gesture_ready", "_on_airmouse_button_changed_ready",
    "_on_navigation_ready", "_on_charging_state_changed", "_on_battery_level_changed",
    "_on_snc_ready", "_on_imu_acc_ready", "_on_imu_gyro_ready",
]
MEMBER_NAMES = [m.name for m in FirmwareDataType]


class Recorder:
    def __init__(self):
        self.calls = []

    def __call__(self, *args):
        self.calls.append(args)


@pytest.fixture
def device():
    return TolvaDevice(ble_record())


@pytest.fixture
def linked(device):
    """A device with a live fake link whose COMMAND characteristic is not yet reported."""
    device.client = FakeBleakClient(device)
    device.client.is_connected = True
    return device


def report_command_characteristic(device):
    device.on_characteristic_discovered(Char.COMMAND_CHARACTERISTIC)


def lines(capsys):
    return capsys.readouterr().out.splitlines()


# Construction


def test_new_device_construction_table(capsys):
    Tolva()
    capsys.readouterr()
    record = ble_record(details={"path": "/org/bluez/hci0/dev_AA"})
    d = TolvaDevice(record)
    assert isinstance(d, BLEDevice)
    assert (d.address, d.name, d.details) == (ADDRESS, "Tolva Band", {"path": "/org/bluez/hci0/dev_AA"})
    assert list(d._characteristic_status.items()) == [
        (Char.SNC_CHARACTERISTIC, False), (Char.IMU_CHARACTERISTIC, False),
        (Char.COMMAND_CHARACTERISTIC, False), (Char.LOGGING_CHARACTERISTIC, False),
        (Char.MESSAGE_CHARACTERISTIC, False), (Char.BATTERY_CHARACTERISTIC, False),
        (Char.FIRMWARE_CHARACTERISTIC, False), (Char.SERIAL_RIGHT_PART_CHARACTERISTIC, False),
        (Char.SERIAL_LEFT_PART_CHARACTERISTIC, False), (Char.DFU_WITHOUT_BONDS, False),
        (Char.CHARGING_STATE, False),
    ]
    assert list(d._service_status.items()) == [
        (Svc.COMMAND_SERVICE, False), (Svc.BATTERY_SERVICE, False),
        (Svc.DFU_SERVICE, False), (Svc.INFORMATION_SERVICE, False),
    ]
    assert list(d._state_enabled.items()) == [
        (FirmwareDataType.snc, False), (FirmwareDataType.imuQuaternion, False),
        (FirmwareDataType.imuGyro, False), (FirmwareDataType.imuAccelometer, False),
        (FirmwareDataType.navigation, False), (FirmwareDataType.embeddedGesture, False),
        (FirmwareDataType.embeddedPressure, False), (FirmwareDataType.embeddedLevitap, False),
    ]
    for slot in CALLBACK_SLOTS:
        assert getattr(d, slot) is None, slot
    assert d._serial_number_right_part is None and d._serial_number_left_part is None
    assert d._firmware_version is None
    assert isinstance(d.device_status, DeviceStatus)
    assert d.device_status.general_status is None and d.device_status.air_mouse_status is None
    assert isinstance(d._compute_bridge, ComputeBridge)
    assert d.get_is_charging() is False
    assert d.get_serial_number() is None and d.get_firmware_version() is None
    assert capsys.readouterr().out == "", "construction prints nothing and sends nothing"


def test_construction_creates_an_embedded_handle_with_the_model_path(monkeypatch):
    made = []

    class RecordingBridge(ComputeBridge):
        def __init__(self, *args):
            made.append(args)
            super().__init__(*args)

    monkeypatch.setattr(compute_bridge_module, "ComputeBridge", RecordingBridge)
    d = TolvaDevice(ble_record())
    assert made == [(0, "./models/model.tflite", "./models/model.tflite")]
    lib = Tolva().native_lib
    get_model_type = lib.get_model_type
    get_model_type.argtypes = [ctypes.c_void_p]
    get_model_type.restype = ctypes.c_int
    assert get_model_type(d._compute_bridge._handle) == ModelType.embedded.value_int


def test_each_device_gets_its_own_handle():
    a = TolvaDevice(ble_record())
    b = TolvaDevice(ble_record("AA:BB:CC:DD:EE:09"))
    assert a._compute_bridge is not b._compute_bridge
    assert a._compute_bridge._handle != b._compute_bridge._handle


# Band events


@pytest.mark.parametrize(
    "receiver, slot, args, expected",
    [
        ("on_pressure_data_received", "_on_pressure_ready", (200,), (200,)),
        ("on_pressure_data_received", "_on_pressure_ready", (2.9,), (2,)),
        ("on_gesture_data_received", "_on_gesture_ready", (GestureType.TWIST,), (GestureType.TWIST,)),
        ("on_airmouse_button_changed_received", "_on_airmouse_button_changed_ready",
         (AirMouseButton.release,), (AirMouseButton.release,)),
        ("on_navigation_delta_received", "_on_navigation_ready", (2.9, -1), (2, -1)),
        ("on_navigation_delta_received", "_on_navigation_ready", (-3.7, 0.5), (-3, 0)),
        ("on_charging_state_changed", "_on_charging_state_changed", (0,), (False,)),
        ("on_charging_state_changed", "_on_charging_state_changed", ("yes",), (True,)),
        ("on_charging_state_changed", "_on_charging_state_changed", (None,), (False,)),
        ("on_battery_level_changed", "_on_battery_level_changed", (57,), (57,)),
        ("on_battery_level_changed", "_on_battery_level_changed", (57.9,), (57,)),
    ],
)
def test_receiver_converts_and_calls_its_callback(device, receiver, slot, args, expected):
    callback = Recorder()
    setattr(device, slot, callback)
    assert getattr(device, receiver)(*args) is None
    assert callback.calls == [expected]
    assert all(type(a) is type(e) for a, e in zip(callback.calls[0], expected))


@pytest.mark.parametrize(
    "receiver, slot, args",
    [
        ("on_pressure_data_received", "_on_pressure_ready", (None,)),
        ("on_pressure_data_received", "_on_pressure_ready", ("3",)),
        ("on_navigation_delta_received", "_on_navigation_ready", (None, 1)),
        ("on_navigation_delta_received", "_on_navigation_ready", (1, "2")),
        ("on_battery_level_changed", "_on_battery_level_changed", (None,)),
        ("on_battery_level_changed", "_on_battery_level_changed", ("57",)),
    ],
)
def test_receiver_rejects_a_non_number_before_any_effect(device, receiver, slot, args):
    callback = Recorder()
    setattr(device, slot, callback)
    with pytest.raises(TypeError):
        getattr(device, receiver)(*args)
    assert callback.calls == []
    assert not hasattr(device, "_battery_level")


def test_true_as_a_number_counts_as_one(device):
    callback = Recorder()
    device._on_pressure_ready = callback
    device.on_pressure_data_received(True)
    device.on_battery_level_changed(True)
    assert callback.calls == [(1,)]
    assert device._battery_level == 1


def test_receiver_without_callback_stores_and_calls_nothing(device):
    device.on_battery_level_changed(57)
    device.on_charging_state_changed(1)
    device.on_pressure_data_received(5)
    device.on_navigation_delta_received(1, 2)
    assert device._battery_level == 57
    assert device.get_is_charging() is True


def test_state_is_stored_before_the_callback_runs(device):
    seen = []
    device._on_battery_level_changed = lambda level: seen.append(device._battery_level)
    device._on_charging_state_changed = lambda state: seen.append(device.get_is_charging())
    device.on_battery_level_changed(12)
    device.on_charging_state_changed(True)
    device.on_charging_state_changed(False)
    assert seen == [12, True, False]


def test_repeated_report_calls_the_callback_again(device):
    callback = Recorder()
    device._on_battery_level_changed = callback
    device.on_battery_level_changed(40)
    device.on_battery_level_changed(40)
    assert callback.calls == [(40,), (40,)]


def test_callback_exception_reaches_the_caller(device):
    def failing(value):
        raise RuntimeError("application failed")

    device._on_pressure_ready = failing
    with pytest.raises(RuntimeError, match="application failed"):
        device.on_pressure_data_received(3)


def test_get_is_charging_before_first_report_is_false(device):
    assert device.get_is_charging() is False
    device.on_charging_state_changed(1)
    assert device.get_is_charging() is True


def test_serial_number_needs_both_parts(device):
    assert device.get_serial_number() is None
    device.on_serial_number_left_part_received(2000000)
    assert device.get_serial_number() is None, "only the left part has arrived"
    device.on_serial_number_right_part_received(6699.7)
    assert device.get_serial_number() == 2006699
    device.on_serial_number_right_part_received(1)
    assert device.get_serial_number() == 2000001


def test_serial_number_right_part_alone_gives_none(device):
    device.on_serial_number_right_part_received(6699)
    assert device.get_serial_number() is None


@pytest.mark.parametrize("receiver", ["on_serial_number_right_part_received",
                                      "on_serial_number_left_part_received"])
def test_serial_part_rejects_non_numbers(device, receiver):
    with pytest.raises(TypeError):
        getattr(device, receiver)("12")
    with pytest.raises(TypeError):
        getattr(device, receiver)(None)
    assert device._serial_number_right_part is None and device._serial_number_left_part is None


def test_firmware_version(device):
    assert device.get_firmware_version() is None
    device.on_firmware_version_received("1.2.3")
    assert device.get_firmware_version() == "1.2.3"

    class Text(str):
        pass

    for bad in (None, b"1.2.4", Text("1.2.4")):
        with pytest.raises(TypeError):
            device.on_firmware_version_received(bad)
    assert device.get_firmware_version() == "1.2.3"


def test_characteristic_discovered_prints_and_sets_its_flag(device, capsys):
    device.on_characteristic_discovered(Char.COMMAND_CHARACTERISTIC)
    assert lines(capsys) == [f"Characteristic discovered: {format(Char.COMMAND_CHARACTERISTIC, '')}"]
    assert device._characteristic_status[Char.COMMAND_CHARACTERISTIC] is True
    assert sum(device._characteristic_status.values()) == 1


def test_characteristic_outside_the_table_is_added(device):
    device.on_characteristic_discovered("extra-characteristic")
    assert device._characteristic_status["extra-characteristic"] is True
    assert len(device._characteristic_status) == 12


def test_status_record_goes_to_device_status(device):
    device.on_device_status_updated(bytes([1] + [0] * 13 + [1] + [0] * 5))
    device.on_device_status_updated(bytearray([2, 7] + [0] * 16))
    assert device.device_status.is_snc_enabled is True
    assert device.device_status.device_mode == 7
    with pytest.raises(TypeError):
        device.on_device_status_updated("\x01")


def test_status_decoder_exception_reaches_the_caller(device):
    class Failing:
        def debug(self, msg):
            raise RuntimeError("logger failed")

    device.device_status._logger = Failing()
    device.on_device_status_updated(bytes([1] + [0] * 19))
    with pytest.raises(RuntimeError):
        device.on_device_status_updated(bytes([1] + [1] * 19))


@pytest.mark.parametrize("receiver", ["handle_snc", "handle_imu"])
def test_payload_arrives_as_samples_from_bytes_and_bytearray(receiver):
    samples = [(k * 611) % 20000 - 10000 for k in range(54)]
    package = snc_package(samples, 4242)
    got = []
    d = TolvaDevice(ble_record())
    d._compute_bridge.set_on_snc_ready(lambda *args: got.append(args))
    getattr(d, receiver)(package)
    getattr(d, receiver)(bytearray(package))
    assert len(got) == 2
    for timestamp, data, _frequency, _std, rms in got:
        assert timestamp == 4242
        assert data == snc_channels(samples)
        assert len(rms) == 3
    assert got[0][1] == got[1][1]


@pytest.mark.parametrize("bad", ["text", None, memoryview(b"\x01"), [1, 2]])
def test_payload_of_another_type_is_rejected(device, bad):
    with pytest.raises(TypeError):
        device.handle_snc(bad)
    with pytest.raises(TypeError):
        device.handle_imu(bad)


def test_failed_forwarding_prints_one_line_and_returns(device, capsys, monkeypatch):
    def failing(data, length):
        raise ValueError("native refused")

    monkeypatch.setattr(device._compute_bridge, "handle_data", failing)
    assert device.handle_snc(b"\x08\x00") is None
    assert lines(capsys) == ["Exception in _handle_data: native refused"]


def test_garbled_payloads_do_not_stop_the_stream(device):
    got = []
    device._compute_bridge.set_on_snc_ready(lambda *args: got.append(args[0]))
    samples = list(range(54))
    device.handle_snc(bytes([5, 1, 2, 3]))
    device.handle_snc(b"")
    device.handle_snc(snc_package(samples, 1))
    device.handle_snc(bytes([200]) * 300)
    device.handle_snc(snc_package(samples, 2))
    assert got == [1, 2]


# Commands through the entry object


class EntrySpy:
    def __init__(self):
        self.calls = []

    def method(self, name):
        async def record(*args):
            self.calls.append((name, *args))
        return record


@pytest.fixture
def entry_spy(monkeypatch):
    spy = EntrySpy()
    tolva = Tolva()
    for name in ("connect", "disconnect", "set_hand", "set_firmware_target", "send_general_command"):
        monkeypatch.setattr(tolva, name, spy.method(name))
    return spy


@pytest.mark.asyncio
async def test_connect_and_disconnect_go_through_the_entry_object(device, entry_spy):
    assert await device.connect() is None
    assert await device.disconnect() is None
    assert entry_spy.calls == [("connect", device), ("disconnect", device)]


@pytest.mark.asyncio
async def test_hand_and_target_are_inert_before_the_command_characteristic(device, entry_spy, capsys):
    await device.set_hand(HandType.left)
    await device.set_firmware_target(FirmwareTarget.navigationToApp, True)
    assert entry_spy.calls == []
    assert capsys.readouterr().out == ""
    report_command_characteristic(device)
    await device.set_hand(HandType.left)
    await device.set_firmware_target(FirmwareTarget.navigationToApp, None)
    await device.set_firmware_target(FirmwareTarget.gestureToHid, "on")
    assert entry_spy.calls == [
        ("set_hand", device, HandType.left),
        ("set_firmware_target", device, FirmwareTarget.navigationToApp, False),
        ("set_firmware_target", device, FirmwareTarget.gestureToHid, True),
    ]


@pytest.mark.asyncio
async def test_charging_and_battery_setters_store_when_awaited_only(device, capsys):
    callback = Recorder()
    pending = device.set_on_battery_level_changed(callback)
    assert device._on_battery_level_changed is None
    await pending
    await device.set_on_charging_state_changed(callback)
    assert device._on_battery_level_changed is callback
    assert device._on_charging_state_changed is callback
    assert device.is_on_battery_level_changed_callback_set()
    assert device.is_on_charging_state_changed_callback_set()
    assert capsys.readouterr().out == "", "no stream switching for these two"
    await device.set_on_battery_level_changed(None)
    assert not device.is_on_battery_level_changed_callback_set()


# Callback registration and stream switching


def unchanged(*pairs):
    return [f"Is data needed for {name} is {value}" for name, value in pairs]


def quiet_pass(needed=None):
    """The lines of a state update in which no member changed; `needed` names the members
    whose answer is True."""
    needed = needed or set()
    return ["Updating state enabled for all firmware data types"] + unchanged(
        *[(name, name in needed) for name in MEMBER_NAMES]
    )


def change_lines(name, value, config_line=None, command=None):
    out = [
        f"Is data needed for {name} is {value}",
        f"Updating state enabled for {name} to {value}",
        f"State enabled for {name} is {value}",
        f"Updating configuration for {name}",
    ]
    if config_line is not None:
        out.append(config_line)
    if command is not None:
        out.append(f"Sending general command: {command.hex()}")
    return out


def single_change_pass(name, value, config_line=None, command=None, needed=()):
    out = ["Updating state enabled for all firmware data types"]
    for member in MEMBER_NAMES:
        if member == name:
            out += change_lines(name, value, config_line, command)
        else:
            out += unchanged((member, member in needed))
    return out


# Every setter with the stream the native side then needs, from the callback or flag alone.
NATIVE_SETTERS = [
    ("set_on_snc_ready", "snc", "Updating SNC configuration",
     FirmwareCommand.enableSnc, FirmwareCommand.disableSnc),
    ("set_on_imu_gyro_ready", "imuGyro", "Updating IMU Gyro configuration",
     FirmwareCommand.enableImuGyro, FirmwareCommand.disableImuGyro),
    ("set_on_imu_acc_ready", "imuAccelometer", "Updating IMU Acc configuration",
     FirmwareCommand.enableImuAccRaw, FirmwareCommand.disableImuAccRaw),
    ("set_on_navigation_ready", "navigation", "Updating Navigation configuration",
     FirmwareCommand.enableNavigation, FirmwareCommand.disableNavigation),
    ("set_levitap_active", "embeddedLevitap", "Updating Embedded Levitap configuration",
     FirmwareCommand.enableEmbeddedLevitap, FirmwareCommand.disableEmbeddedLevitap),
    ("set_on_pressure_ready", "embeddedPressure", "Updating Pressure configuration",
     FirmwareCommand.enablePressure, FirmwareCommand.disablePressure),
    ("set_on_gesture_ready", "embeddedGesture", "Updating Embedded Gesture configuration",
     FirmwareCommand.enableGesture, FirmwareCommand.disableGesture),
    # A button callback wakes the gesture recogniser that drives the clicker.
    ("set_on_button_changed", "embeddedGesture", "Updating Embedded Gesture configuration",
     FirmwareCommand.enableGesture, FirmwareCommand.disableGesture),
]


def set_and_clear_values(setter):
    if setter == "set_levitap_active":
        return True, False
    return (lambda *args: None), None


@pytest.mark.asyncio
@pytest.mark.parametrize("setter, name, config_line, enable, disable", NATIVE_SETTERS)
async def test_setter_switches_its_stream_with_exact_lines_and_writes(
        linked, capsys, setter, name, config_line, enable, disable):
    report_command_characteristic(linked)
    capsys.readouterr()
    on, off = set_and_clear_values(setter)

    await getattr(linked, setter)(on)
    assert lines(capsys) == single_change_pass(name, True, config_line, enable.id)
    assert linked.client.command_writes() == [enable.id]
    assert linked._state_enabled[FirmwareDataType[name]] is True

    await getattr(linked, setter)(on)
    assert lines(capsys) == quiet_pass(needed={name}), "the same registration again sends nothing"
    assert linked.client.command_writes() == [enable.id]

    await getattr(linked, setter)(off)
    assert lines(capsys) == single_change_pass(name, False, config_line, disable.id)
    assert linked.client.command_writes() == [enable.id, disable.id]
    assert linked._state_enabled[FirmwareDataType[name]] is False


@pytest.mark.asyncio
@pytest.mark.parametrize("setter, name, config_line, enable, disable", NATIVE_SETTERS)
async def test_before_the_command_characteristic_changes_are_recorded_not_sent(
        linked, capsys, setter, name, config_line, enable, disable):
    on, _ = set_and_clear_values(setter)
    await getattr(linked, setter)(on)
    assert lines(capsys) == single_change_pass(name, True)
    assert linked.client.writes == []
    assert linked._state_enabled[FirmwareDataType[name]] is True
    # The later report of the characteristic replays nothing by itself.
    report_command_characteristic(linked)
    await getattr(linked, setter)(on)
    assert linked.client.writes == []


@pytest.mark.asyncio
async def test_setters_store_slots_and_queries_follow(device):
    class Falsy:
        def __bool__(self):
            return False

        def __call__(self, *args):
            pass

    queries = [
        ("set_on_snc_ready", "is_on_snc_callback_set"),
        ("set_on_imu_acc_ready", "is_on_imu_acc_raw_callback_set"),
        ("set_on_imu_gyro_ready", "is_on_imu_gyro_callback_set"),
        ("set_on_pressure_ready", "is_on_pressure_ready_set"),
        ("set_on_navigation_ready", "is_on_navigation_callback_set"),
        ("set_on_gesture_ready", "is_on_gesture_callback_set"),
        ("set_on_button_changed", "is_on_button_changed_callback_set"),
        ("set_on_charging_state_changed", "is_on_charging_state_changed_callback_set"),
        ("set_on_battery_level_changed", "is_on_battery_level_changed_callback_set"),
    ]
    for setter, query in queries:
        assert getattr(device, query)() is False, query
        callback = Falsy()
        await getattr(device, setter)(callback)
        assert getattr(device, query)() is True, f"{query}: a false callable still counts as set"
        await getattr(device, setter)(None)
        assert getattr(device, query)() is False, query
    assert device._state_enabled == {m: False for m in FirmwareDataType}


CALLBACK_SETTERS = [
    ("set_on_snc_ready", "_on_snc_ready"),
    ("set_on_imu_acc_ready", "_on_imu_acc_ready"),
    ("set_on_imu_gyro_ready", "_on_imu_gyro_ready"),
    ("set_on_pressure_ready", "_on_pressure_ready"),
    ("set_on_navigation_ready", "_on_navigation_ready"),
    ("set_on_gesture_ready", "_on_gesture_ready"),
    ("set_on_button_changed", "_on_airmouse_button_changed_ready"),
    ("set_on_charging_state_changed", "_on_charging_state_changed"),
    ("set_on_battery_level_changed", "_on_battery_level_changed"),
]


@pytest.mark.asyncio
@pytest.mark.parametrize("setter, slot", CALLBACK_SETTERS)
@pytest.mark.parametrize("bad", [42, "print", [print], b"\x07\x00\x01"])
async def test_a_callback_that_cannot_be_called_is_refused_at_registration(
        linked, capsys, setter, slot, bad):
    report_command_characteristic(linked)
    kept = Recorder()
    setattr(linked, slot, kept)
    capsys.readouterr()

    with pytest.raises(TypeError, match="callable"):
        getattr(linked, setter)(bad)  # refused by the call itself, no coroutine to await

    assert getattr(linked, slot) is kept
    assert linked._state_enabled == {m: False for m in FirmwareDataType}
    assert [linked._compute_bridge.is_data_needed(m.value) for m in FirmwareDataType] == \
        [False] * len(FirmwareDataType), "the refused callback reached the handle"
    assert linked.client.writes == [], "a stream was switched on"
    assert capsys.readouterr().out == ""


@pytest.mark.asyncio
async def test_navigation_passes_only_whether_a_callback_is_set(device, monkeypatch):
    passed = []
    monkeypatch.setattr(device._compute_bridge, "set_on_navigation_ready", passed.append)

    def f(dx, dy):
        pass

    await device.set_on_navigation_ready(f)
    await device.set_on_navigation_ready(None)
    assert passed == [True, False]
    assert device._on_navigation_ready is None


@pytest.mark.asyncio
@pytest.mark.parametrize("value, expected", [(0, False), ("", False), (None, False),
                                             ("x", True), (2, True), (True, True)])
async def test_levitap_flag_by_truth_value(device, monkeypatch, value, expected):
    passed = []
    monkeypatch.setattr(device._compute_bridge, "set_levitap_active", passed.append)
    await device.set_levitap_active(value)
    assert passed == [expected]
    assert device._on_embedded_levitap_ready is expected


def test_levitap_truth_error_is_raised_by_the_call(device):
    class Undecided:
        def __bool__(self):
            raise ValueError("no truth value")

    with pytest.raises(ValueError):
        device.set_levitap_active(Undecided())
    assert not hasattr(device, "_on_embedded_levitap_ready")


@pytest.mark.asyncio
async def test_callables_reach_the_handle(device, monkeypatch):
    passed = []
    for name in ("set_on_snc_ready", "set_on_imu_acc_ready", "set_on_imu_gyro_ready",
                 "set_on_pressure_ready", "set_on_gesture_ready", "set_on_button_changed"):
        monkeypatch.setattr(device._compute_bridge, name,
                            lambda callback, name=name: passed.append((name, callback)))
    callback = Recorder()
    await device.set_on_snc_ready(callback)
    await device.set_on_imu_acc_ready(callback)
    await device.set_on_imu_gyro_ready(callback)
    await device.set_on_pressure_ready(callback)
    await device.set_on_gesture_ready(callback)
    await device.set_on_button_changed(None)
    assert passed == [
        ("set_on_snc_ready", callback), ("set_on_imu_acc_ready", callback),
        ("set_on_imu_gyro_ready", callback), ("set_on_pressure_ready", callback),
        ("set_on_gesture_ready", callback), ("set_on_button_changed", None),
    ]


@pytest.mark.asyncio
async def test_setter_coroutine_not_awaited_changes_nothing(device):
    pending = device.set_on_snc_ready(Recorder())
    assert device._on_snc_ready is None
    pending.close()


@pytest.fixture
def scripted_needs(linked, monkeypatch):
    """Replaces the handle's data-need answers by a table the test sets."""
    needs = {}
    monkeypatch.setattr(linked._compute_bridge, "is_data_needed",
                        lambda index: needs.get(index, False))
    return needs


# Every row of the stream table, driven by scripted data-need answers.
STREAM_TABLE = [
    (FirmwareDataType.snc, "Updating SNC configuration",
     FirmwareCommand.enableSnc, FirmwareCommand.disableSnc),
    (FirmwareDataType.embeddedPressure, "Updating Pressure configuration",
     FirmwareCommand.enablePressure, FirmwareCommand.disablePressure),
    (FirmwareDataType.imuAccelometer, "Updating IMU Acc configuration",
     FirmwareCommand.enableImuAccRaw, FirmwareCommand.disableImuAccRaw),
    (FirmwareDataType.imuGyro, "Updating IMU Gyro configuration",
     FirmwareCommand.enableImuGyro, FirmwareCommand.disableImuGyro),
    (FirmwareDataType.imuQuaternion, "Updating IMU Quaternion configuration",
     FirmwareCommand.enableImuQuaternion, FirmwareCommand.disableImuQuaternion),
    (FirmwareDataType.navigation, "Updating Navigation configuration",
     FirmwareCommand.enableNavigation, FirmwareCommand.disableNavigation),
    (FirmwareDataType.embeddedGesture, "Updating Embedded Gesture configuration",
     FirmwareCommand.enableGesture, FirmwareCommand.disableGesture),
    (FirmwareDataType.embeddedLevitap, "Updating Embedded Levitap configuration",
     FirmwareCommand.enableEmbeddedLevitap, FirmwareCommand.disableEmbeddedLevitap),
]


@pytest.mark.asyncio
@pytest.mark.parametrize("member, config_line, enable, disable", STREAM_TABLE)
async def test_each_stream_row_prints_its_line_and_sends_its_commands(
        linked, scripted_needs, capsys, member, config_line, enable, disable):
    report_command_characteristic(linked)
    capsys.readouterr()
    scripted_needs[member.value] = True
    await linked.set_on_gesture_ready(Recorder())
    assert lines(capsys) == single_change_pass(member.name, True, config_line, enable.id)
    scripted_needs[member.value] = False
    await linked.set_on_gesture_ready(None)
    assert lines(capsys) == single_change_pass(member.name, False, config_line, disable.id)
    assert linked.client.command_writes() == [enable.id, disable.id]


@pytest.mark.asyncio
async def test_one_registration_can_switch_several_streams(linked, scripted_needs, capsys):
    report_command_characteristic(linked)
    scripted_needs.update({FirmwareDataType.embeddedGesture.value: True,
                           FirmwareDataType.snc.value: True})
    await linked.set_on_gesture_ready(Recorder())
    assert linked.client.command_writes() == [FirmwareCommand.enableSnc.id,
                                              FirmwareCommand.enableGesture.id]
    scripted_needs.clear()
    await linked.set_on_gesture_ready(None)
    assert linked.client.command_writes()[2:] == [FirmwareCommand.disableSnc.id,
                                                  FirmwareCommand.disableGesture.id]


@pytest.mark.asyncio
async def test_setters_awaited_together_send_each_command_once(linked, monkeypatch):
    # A real write yields to the loop, so the second setter's pass runs while the first
    # one's command is on its way: it must find the first answer already recorded.
    report_command_characteristic(linked)
    written = []

    async def slow_write(uuid, data):
        await asyncio.sleep(0)
        written.append(bytes(data))

    monkeypatch.setattr(linked.client, "write_gatt_char", slow_write)
    gesture = Recorder()
    await asyncio.gather(linked.set_on_snc_ready(Recorder()), linked.set_on_gesture_ready(gesture))
    assert sorted(written) == sorted([FirmwareCommand.enableSnc.id, FirmwareCommand.enableGesture.id])

    written.clear()
    await asyncio.gather(linked.set_on_snc_ready(None), linked.set_on_gesture_ready(None))
    assert sorted(written) == sorted([FirmwareCommand.disableSnc.id, FirmwareCommand.disableGesture.id])


@pytest.mark.asyncio
async def test_member_missing_from_the_record_counts_as_changed(linked, scripted_needs, capsys):
    report_command_characteristic(linked)
    del linked._state_enabled[FirmwareDataType.imuQuaternion]
    capsys.readouterr()
    await linked.set_on_snc_ready(None)
    out = lines(capsys)
    assert "Updating state enabled for imuQuaternion to False" in out
    assert linked.client.command_writes() == [FirmwareCommand.disableImuQuaternion.id]
    assert linked._state_enabled[FirmwareDataType.imuQuaternion] is False


@pytest.mark.asyncio
async def test_member_outside_the_table_prints_its_own_line_and_sends_nothing(linked, capsys):
    class Extra:
        name = "extraStream"
        value = 99

    report_command_characteristic(linked)
    capsys.readouterr()
    linked._state_enabled[Extra] = True
    await linked._update_configuration(Extra)
    assert lines(capsys) == ["Updating configuration for extraStream", "Updating extraStream configuration"]
    assert linked.client.writes == []


@pytest.mark.asyncio
@pytest.mark.parametrize("bad_id", [bytearray(b"\x07\x00\x01"), memoryview(b"\x07"), "070001"])
async def test_command_id_must_be_exact_bytes(linked, scripted_needs, monkeypatch, bad_id):
    report_command_characteristic(linked)
    monkeypatch.setattr(FirmwareCommand.enableSnc, "id", bad_id)
    scripted_needs[FirmwareDataType.snc.value] = True
    with pytest.raises(TypeError, match="bytes"):
        await linked.set_on_snc_ready(Recorder())
    assert linked.client.writes == []
    assert linked._state_enabled[FirmwareDataType.snc] is True, "recorded before the update"


@pytest.mark.asyncio
async def test_command_id_none_sends_nothing(linked, scripted_needs, monkeypatch):
    report_command_characteristic(linked)
    monkeypatch.setattr(FirmwareCommand.enableSnc, "id", None)
    scripted_needs[FirmwareDataType.snc.value] = True
    await linked.set_on_snc_ready(Recorder())
    assert linked.client.writes == []


@pytest.mark.asyncio
async def test_handle_error_stores_the_slot_and_skips_the_update(device, monkeypatch, capsys):
    def failing(callback):
        raise RuntimeError("handle refused")

    monkeypatch.setattr(device._compute_bridge, "set_on_gesture_ready", failing)
    callback = Recorder()
    with pytest.raises(RuntimeError):
        await device.set_on_gesture_ready(callback)
    assert device._on_gesture_ready is callback
    assert capsys.readouterr().out == ""


@pytest.mark.asyncio
async def test_data_need_error_ends_the_pass_at_that_member(linked, monkeypatch, capsys):
    def is_data_needed(index):
        if index == FirmwareDataType.imuGyro.value:
            raise RuntimeError("query failed")
        return index == FirmwareDataType.snc.value

    monkeypatch.setattr(linked._compute_bridge, "is_data_needed", is_data_needed)
    with pytest.raises(RuntimeError):
        await linked.set_on_snc_ready(Recorder())
    out = lines(capsys)
    assert out[-1] == "Is data needed for imuQuaternion is False"
    assert linked._state_enabled[FirmwareDataType.snc] is True


@pytest.mark.asyncio
async def test_get_firmware_command_converts_at_the_call(device, monkeypatch):
    asked = []

    def answer(command):
        asked.append(command)
        return b"\x01\x02"

    monkeypatch.setattr(Tolva(), "get_firmware_command", answer)
    assert await device.get_firmware_command(2.7) == b"\x01\x02"
    assert await device.get_firmware_command(True) == b"\x01\x02"
    assert asked == [2, 1]
    assert type(asked[0]) is int
    for bad in ("2", None, [2]):
        with pytest.raises(TypeError):
            device.get_firmware_command(bad)
    assert len(asked) == 2


@pytest.mark.asyncio
async def test_get_firmware_command_rejects_a_result_that_is_not_bytes(device, monkeypatch):
    monkeypatch.setattr(Tolva(), "get_firmware_command", lambda command: bytearray(b"\x01"))
    with pytest.raises(TypeError, match="bytes"):
        await device.get_firmware_command(3)
    monkeypatch.setattr(Tolva(), "get_firmware_command", lambda command: None)
    assert await device.get_firmware_command(3) is None


@pytest.mark.asyncio
async def test_get_firmware_command_reads_the_native_table(device):
    command = await device.get_firmware_command(FirmwareCommand.enableSnc.value)
    assert type(command) is bytes and len(command) > 0
    assert command == Tolva().get_firmware_command(FirmwareCommand.enableSnc.value)


# Replay after connecting


@pytest.mark.asyncio
async def test_callbacks_registered_before_connecting_switch_streams_on_connect(fake_ble, capsys):
    tolva = Tolva()
    tolva.on_device_discovered(ble_record())
    d = tolva._tolva_devices[ADDRESS]
    await d.set_on_imu_gyro_ready(Recorder())
    await d.set_on_snc_ready(Recorder())
    await d.set_on_navigation_ready(None)
    capsys.readouterr()

    await d.connect()
    client = fake_ble.made[-1]
    assert d.client is client
    assert client.command_writes() == [FirmwareCommand.enableSnc.id, FirmwareCommand.enableImuGyro.id]
    out = lines(capsys)
    replay = out[out.index(next(line for line in out if line.startswith("Successfully connected"))) + 1:]
    assert replay == [
        "Updating configuration for snc",
        "Updating SNC configuration",
        f"Sending general command: {FirmwareCommand.enableSnc.id.hex()}",
        "Updating configuration for imuGyro",
        "Updating IMU Gyro configuration",
        f"Sending general command: {FirmwareCommand.enableImuGyro.id.hex()}",
    ]


@pytest.mark.asyncio
async def test_every_reconnection_replays_the_needed_streams(fake_ble):
    tolva = Tolva()
    tolva.on_device_discovered(ble_record())
    d = tolva._tolva_devices[ADDRESS]
    await d.connect()
    first = fake_ble.made[-1]
    assert first.command_writes() == [], "nothing is needed yet"
    await d.set_on_snc_ready(Recorder())
    await d.set_levitap_active(True)
    assert first.command_writes() == [FirmwareCommand.enableSnc.id,
                                      FirmwareCommand.enableEmbeddedLevitap.id]

    first.drop_link()
    assert d.client is None
    await d.connect()
    second = fake_ble.made[-1]
    assert second is not first
    assert second.command_writes() == [FirmwareCommand.enableSnc.id,
                                       FirmwareCommand.enableEmbeddedLevitap.id]

    await d.set_on_snc_ready(None)
    await d.disconnect()
    await d.connect()
    third = fake_ble.made[-1]
    assert third.command_writes() == [FirmwareCommand.enableEmbeddedLevitap.id]


@pytest.mark.asyncio
async def test_connect_while_connected_or_failing_replays_nothing(fake_ble, monkeypatch):
    tolva = Tolva()
    tolva.on_device_discovered(ble_record())
    d = tolva._tolva_devices[ADDRESS]
    await d.set_on_snc_ready(Recorder())
    await d.connect()
    client = fake_ble.made[-1]
    assert client.command_writes() == [FirmwareCommand.enableSnc.id]
    await d.connect()
    assert len(fake_ble.made) == 1
    assert client.command_writes() == [FirmwareCommand.enableSnc.id], "already connected: no replay"

    await d.disconnect()

    async def refuse(self):
        raise OSError("out of range")

    monkeypatch.setattr(FakeBleakClient, "connect", refuse)
    await d.connect()
    assert fake_ble.made[-1].writes == []
