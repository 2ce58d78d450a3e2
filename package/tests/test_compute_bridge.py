"""The compute bridge against the real native library: payloads in, Python values out,
callback registration and clearing, data-need answers, command bytes, argument rules."""

import ctypes
import gc
import math
import struct
import sys
import threading
import time
import weakref

import pytest

from tolva_sdk.models import tolva as tolva_module
from tolva_sdk.models.compute_bridge import ComputeBridge
from tolva_sdk.models.enums import AirMouseButton, GestureType, ModelType
from tolva_sdk.models.tolva import Tolva

SNC_SCALE = 2.0 ** -15
ACC_SCALE = 8192.0


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


GYRO_SCALE = f32(16.384)


def snc_payload(samples, timestamp, type_byte=False):
    """A 16-bit SNC package: 54 interleaved samples (channel k mod 3), then the time stamp."""
    assert len(samples) == 54
    head = b"\x08" if type_byte else b""
    return head + struct.pack("<54h", *samples) + struct.pack("<I", timestamp)


def imu_payload(package_type, samples, timestamp):
    """A raw inertial package: type byte, eight x/y/z samples, time stamp."""
    assert len(samples) == 24
    return bytes([package_type]) + struct.pack("<24h", *samples) + struct.pack("<I", timestamp)


def quaternion_payload(values, timestamp):
    return b"\x0b" + struct.pack("<16h", *values) + struct.pack("<I", timestamp)


def snc_samples(seed):
    return [((k * 37 + seed * 101) % 2001) - 1000 for k in range(54)]


def expected_snc_data(samples):
    """Channel after channel, each sample scaled to full scale (an exact power-of-two product)."""
    return [s * SNC_SCALE for c in range(3) for s in samples[c::3]]


def expected_rms(samples):
    return [math.sqrt(sum((s * SNC_SCALE) ** 2 for s in samples[c::3]) / 18) for c in range(3)]


def signed32(value):
    return value - (1 << 32) if value & 0x80000000 else value


class Recorder:
    def __init__(self):
        self.calls = []

    def __call__(self, *args):
        self.calls.append(args)


def timed(action):
    """`action()`'s result, and the monotonic times before and after it ran."""
    before = time.monotonic()
    result = action()
    return result, (before, time.monotonic())


def first_package_rates(made, fed):
    """The rates a stream's first package can carry, from the times around the making of
    the bridge (`made`) and around the feeding of the package (`fed`). The analyzer's first
    counting period begins while the bridge is made; a package within its first second
    carries 0, and the first one after it ends the period, which then counted that package
    alone: 1. Only a machine held up for about a second in between leaves both open."""
    rates = set()
    if fed[0] - made[1] <= 1.0:
        rates.add(0)
    if fed[1] - made[0] > 1.0:
        rates.add(1)
    return rates


@pytest.fixture
def bridge():
    return ComputeBridge(0)


# Data types (native DataType codes).
SNC, IMU_QUATERNION, IMU_GYRO, IMU_ACC_RAW = 0, 2, 3, 4
NAVIGATION, GESTURE, PRESSURE, EMBEDDED_LEVITAP = 5, 6, 7, 8


def test_snc_package_arrives_as_54_floats_with_rate_and_three_rms():
    bridge, made = timed(lambda: ComputeBridge(0))
    received = Recorder()
    bridge.set_on_snc_ready(received)
    samples = snc_samples(1)
    samples[0], samples[1], samples[2] = -32768, 32767, 0
    _, fed = timed(lambda: bridge.handle_data(snc_payload(samples, 0x00012345), 112))

    assert len(received.calls) == 1
    timestamp, data, frequency, frequency_std, rms = received.calls[0]
    assert timestamp == 0x00012345
    assert type(data) is list and all(type(v) is float for v in data)
    assert data == expected_snc_data(samples)
    assert data[0] == -1.0 and data[18] == f32(32767 / 32768) and data[36] == 0.0
    # Within the analyzer's first second nothing has been counted yet.
    assert frequency in first_package_rates(made, fed) and type(frequency) is int
    assert frequency_std == 0.0 and type(frequency_std) is float
    assert type(rms) is list and len(rms) == 3
    assert rms == pytest.approx(expected_rms(samples), rel=1e-6)


def test_snc_package_with_type_byte_split_over_two_notifications(bridge):
    received = Recorder()
    bridge.set_on_snc_ready(received)
    samples = snc_samples(2)
    payload = snc_payload(samples, 77, type_byte=True)
    assert len(payload) == 113
    bridge.handle_data(payload[:60], 60)
    assert received.calls == []
    bridge.handle_data(bytearray(payload[60:]), 53)
    assert len(received.calls) == 1
    assert received.calls[0][1] == expected_snc_data(samples)


def test_24_bit_snc_package_arrives_as_81_floats_with_time_stamp_zero(bridge):
    received = Recorder()
    bridge.set_on_snc_ready(received)
    samples = [((k * 104729) % 16777216) - 8388608 for k in range(81)]
    samples[0], samples[1] = 8388607, -8388608
    payload = b"".join((s & 0xFFFFFF).to_bytes(3, "little") for s in samples)
    assert len(payload) == 243
    bridge.handle_data(payload, 243)

    assert len(received.calls) == 1
    timestamp, data, frequency, frequency_std, rms = received.calls[0]
    assert timestamp == 0
    # Single-precision product with the float nearest 1/(2**23 - 1), channel after channel.
    scale = f32(1 / 8388607)
    expected = [f32(s * scale) for c in range(3) for s in samples[c::3]]
    assert len(data) == 81 and data == expected
    assert data[0] == 1.0 and data[27] == f32(-8388608 * scale)
    assert rms == pytest.approx(
        [math.sqrt(sum(v * v for v in expected[27 * c:27 * (c + 1)]) / 27) for c in range(3)], rel=1e-6
    )


def test_timestamp_bit_31_arrives_as_a_signed_int(bridge):
    received = Recorder()
    bridge.set_on_snc_ready(received)
    bridge.handle_data(snc_payload(snc_samples(3), 0x80000005), 112)
    assert received.calls[0][0] == signed32(0x80000005) == -2147483643


def test_rms_covers_the_last_ten_packages(bridge):
    received = Recorder()
    bridge.set_on_snc_ready(received)
    history = []
    for seed in range(12):
        samples = snc_samples(seed)
        history.append(samples)
        bridge.handle_data(snc_payload(samples, seed), 112)
    last_ten = [s for samples in history[-10:] for s in samples]
    expected = [
        math.sqrt(sum((s * SNC_SCALE) ** 2 for s in last_ten[c::3]) / 180) for c in range(3)
    ]
    assert received.calls[-1][4] == pytest.approx(expected, rel=1e-6)


@pytest.mark.parametrize("setter, package_type, scale", [
    ("set_on_imu_acc_ready", 10, ACC_SCALE),
    ("set_on_imu_gyro_ready", 4, GYRO_SCALE),
])
def test_inertial_packages_arrive_as_24_values_with_empty_rms(setter, package_type, scale):
    bridge, made = timed(lambda: ComputeBridge(0))
    received = Recorder()
    getattr(bridge, setter)(received)
    samples = [(-1) ** i * (i * 1361 % 32768) for i in range(24)]
    samples[0] = -32768
    _, fed = timed(lambda: bridge.handle_data(imu_payload(package_type, samples, 0x01020304), 53))

    assert len(received.calls) == 1
    timestamp, data, frequency, frequency_std, rms = received.calls[0]
    assert timestamp == 0x01020304
    assert data == [f32(s / scale) for s in samples]
    assert frequency in first_package_rates(made, fed) and frequency_std == 0.0
    assert rms == []


def test_each_stream_reaches_only_its_own_callable(bridge):
    snc, acc, gyro = Recorder(), Recorder(), Recorder()
    bridge.set_on_snc_ready(snc)
    bridge.set_on_imu_acc_ready(acc)
    bridge.set_on_imu_gyro_ready(gyro)
    gyro_package = imu_payload(4, list(range(24)), 1)
    acc_package = imu_payload(10, list(range(24)), 2)
    quaternion = quaternion_payload(list(range(16)), 3)
    # One notification, three packages: gyroscope, quaternion (no Python slot), raw accelerometer.
    payload = gyro_package + quaternion + acc_package
    bridge.handle_data(payload, len(payload))
    assert [c[0] for c in gyro.calls] == [1]
    assert [c[0] for c in acc.calls] == [2]
    assert snc.calls == []


def test_length_limits_the_bytes_passed(bridge):
    received = Recorder()
    bridge.set_on_snc_ready(received)
    samples = snc_samples(4)
    # With the trailing garbage the queue would not hold exactly one package.
    payload = snc_payload(samples, 9) + b"\x05" * 10
    bridge.handle_data(payload, 112)
    assert len(received.calls) == 1
    assert received.calls[0][1] == expected_snc_data(samples)


def test_empty_payload_is_passed_without_effect(bridge):
    received = Recorder()
    bridge.set_on_snc_ready(received)
    bridge.handle_data(b"", 0)
    bridge.handle_data(bytearray(), 0)
    bridge.handle_data(snc_payload(snc_samples(5), 1), 112)
    assert len(received.calls) == 1


def test_unknown_package_type_is_dropped_and_the_stream_recovers(bridge):
    received = Recorder()
    bridge.set_on_snc_ready(received)
    bridge.handle_data(b"\x05\x01\x02\x03", 4)
    bridge.handle_data(b"\xff" * 300, 300)
    samples = snc_samples(6)
    bridge.handle_data(snc_payload(samples, 2, type_byte=True), 113)
    assert len(received.calls) == 1
    assert received.calls[0][1] == expected_snc_data(samples)


def test_clearing_a_raw_callback_stops_deliveries_and_drops_the_slot_attribute(bridge):
    received = Recorder()
    bridge.set_on_snc_ready(received)
    assert bridge._snc_callback_ref is not None
    bridge.set_on_snc_ready(None)
    assert bridge._snc_callback_ref is None
    bridge.handle_data(snc_payload(snc_samples(7), 1), 112)
    assert received.calls == []


def test_replacing_a_callable_delivers_only_to_the_new_one(bridge):
    first, second = Recorder(), Recorder()
    bridge.set_on_imu_gyro_ready(first)
    bridge.handle_data(imu_payload(4, [1] * 24, 1), 53)
    bridge.set_on_imu_gyro_ready(second)
    bridge.handle_data(imu_payload(4, [2] * 24, 2), 53)
    assert [c[0] for c in first.calls] == [1]
    assert [c[0] for c in second.calls] == [2]


def test_callables_stay_alive_after_the_setter_returns(bridge):
    received = []
    bridge.set_on_snc_ready(lambda *args: received.append(args[0]))
    gc.collect()
    for stamp in range(5):
        bridge.handle_data(snc_payload(snc_samples(stamp), stamp), 112)
        gc.collect()
    assert received == [0, 1, 2, 3, 4]


@pytest.mark.parametrize("setter", [
    "set_on_snc_ready", "set_on_imu_acc_ready", "set_on_imu_gyro_ready",
    "set_on_pressure_ready", "set_on_gesture_ready", "set_on_button_changed",
])
def test_every_wrapper_ever_registered_stays_referenced(bridge, setter):
    # The native side may still hold a replaced pointer (for example when a setter is
    # refused on re-entry), so no wrapper handed to it may be freed while the handle lives.
    getattr(bridge, setter)(Recorder())
    slot = {
        "set_on_snc_ready": "_snc_callback_ref",
        "set_on_imu_acc_ready": "_imu_acc_callback_ref",
        "set_on_imu_gyro_ready": "_imu_gyro_callback_ref",
        "set_on_pressure_ready": "_pressure_callback_ref",
        "set_on_gesture_ready": "_gesture_callback_ref",
        "set_on_button_changed": "_airmouse_button_callback_ref",
    }[setter]
    first = weakref.ref(getattr(bridge, slot))
    getattr(bridge, setter)(Recorder())
    getattr(bridge, setter)(None)
    gc.collect()
    assert first() is not None


@pytest.mark.parametrize("setter, slot", [
    ("set_on_pressure_ready", "_pressure_callback_ref"),
    ("set_on_gesture_ready", "_gesture_callback_ref"),
    ("set_on_button_changed", "_airmouse_button_callback_ref"),
])
def test_clearing_a_value_callback_keeps_the_slot_attribute(bridge, setter, slot):
    getattr(bridge, setter)(Recorder())
    wrapper = getattr(bridge, slot)
    getattr(bridge, setter)(None)
    assert getattr(bridge, slot) is wrapper


def test_value_callbacks_convert_native_values(bridge):
    pressures, gestures, buttons = Recorder(), Recorder(), Recorder()
    bridge.set_on_pressure_ready(pressures)
    bridge.set_on_gesture_ready(gestures)
    bridge.set_on_button_changed(buttons)
    # Call the registered C function pointers the way the native side does.
    bridge._pressure_callback_ref(0.25)
    bridge._gesture_callback_ref(2)
    bridge._gesture_callback_ref(7)
    bridge._airmouse_button_callback_ref(1)
    bridge._airmouse_button_callback_ref(0)
    assert pressures.calls == [(0.25,)]
    assert gestures.calls == [(GestureType.from_value(2),), (GestureType.from_value(7),)]
    assert gestures.calls[0][0] is GestureType.INDEX_TAP
    assert buttons.calls == [(AirMouseButton.press,), (AirMouseButton.release,)]


def test_exception_in_a_callable_does_not_reach_the_native_side(bridge, monkeypatch):
    unraisable = []
    monkeypatch.setattr(sys, "unraisablehook", lambda info: unraisable.append(info.exc_type))
    calls = []

    def failing(*args):
        calls.append(args[0])
        raise RuntimeError("application error")

    bridge.set_on_snc_ready(failing)
    two = snc_payload(snc_samples(1), 1, type_byte=True) + snc_payload(snc_samples(2), 2, type_byte=True)
    bridge.handle_data(two, len(two))
    assert calls == [1, 2]
    assert unraisable == [RuntimeError, RuntimeError]


REENTRANT_CALLS = [
    lambda b: b.handle_data(b"", 0),
    lambda b: b.set_on_snc_ready(None),
    lambda b: b.set_on_snc_ready(Recorder()),
    lambda b: b.set_on_imu_acc_ready(Recorder()),
    lambda b: b.set_on_pressure_ready(Recorder()),
    lambda b: b.set_on_gesture_ready(None),
    lambda b: b.set_on_button_changed(Recorder()),
    lambda b: b.set_on_navigation_ready(True),
    lambda b: b.set_levitap_active(True),
    lambda b: b.set_model_type(ModelType.embedded),
    lambda b: b.is_data_needed(SNC),
]


@pytest.mark.parametrize("reenter", REENTRANT_CALLS)
def test_calls_from_inside_a_callback_into_the_same_handle_do_not_hang(bridge, reenter):
    stamps = []

    def on_snc(timestamp, *rest):
        stamps.append(timestamp)
        if len(stamps) == 1:
            reenter(bridge)

    bridge.set_on_snc_ready(on_snc)
    # A hang would keep this thread alive; it is a daemon so the run still ends.
    worker = threading.Thread(
        target=bridge.handle_data, args=(snc_payload(snc_samples(1), 1), 112), daemon=True
    )
    worker.start()
    worker.join(timeout=30)
    assert not worker.is_alive(), "the native call hung on a call back into the same handle"
    # The native side refused the locking calls, so the first callable stays registered,
    # and its wrapper, no longer named by the slot attribute, must still be alive.
    gc.collect()
    bridge.handle_data(snc_payload(snc_samples(2), 2), 112)
    assert stamps == [1, 2]


def test_a_callback_may_use_another_bridge(bridge):
    other = ComputeBridge(1)
    seen = []
    other.set_on_snc_ready(lambda *args: seen.append(args[0]))
    bridge.set_on_snc_ready(lambda *args: other.handle_data(snc_payload(snc_samples(2), 99), 112))
    bridge.handle_data(snc_payload(snc_samples(1), 1), 112)
    assert seen == [99]


RAW_SLOTS = [
    ("set_on_snc_ready", SNC),
    ("set_on_imu_acc_ready", IMU_ACC_RAW),
    ("set_on_imu_gyro_ready", IMU_GYRO),
]


@pytest.mark.parametrize("setter, data_type", RAW_SLOTS)
def test_data_need_follows_raw_callback_registration(bridge, setter, data_type):
    others = [t for _, t in RAW_SLOTS if t != data_type]
    assert bridge.is_data_needed(data_type) is False
    getattr(bridge, setter)(Recorder())
    assert bridge.is_data_needed(data_type) is True
    assert [bridge.is_data_needed(t) for t in others] == [False, False]
    getattr(bridge, setter)(None)
    assert bridge.is_data_needed(data_type) is False


def test_navigation_flag_decides_navigation_need(bridge):
    assert bridge.is_data_needed(NAVIGATION) is False
    bridge.set_on_navigation_ready(1)
    assert bridge.is_data_needed(NAVIGATION) is True
    bridge.set_on_navigation_ready("")
    assert bridge.is_data_needed(NAVIGATION) is False


@pytest.mark.parametrize("register, clear, data_type", [
    (lambda b: b.set_levitap_active(True), lambda b: b.set_levitap_active(None), EMBEDDED_LEVITAP),
    (lambda b: b.set_on_gesture_ready(Recorder()), lambda b: b.set_on_gesture_ready(None), GESTURE),
    (lambda b: b.set_on_pressure_ready(Recorder()), lambda b: b.set_on_pressure_ready(None), PRESSURE),
])
def test_embedded_model_needs_the_bands_own_outputs_while_registered(bridge, register, clear, data_type):
    bridge.set_model_type(ModelType.embedded)
    assert bridge.is_data_needed(data_type) is False
    register(bridge)
    assert bridge.is_data_needed(data_type) is True
    clear(bridge)
    assert bridge.is_data_needed(data_type) is False


CALLBACK_SETTERS = [
    ("set_on_snc_ready", SNC),
    ("set_on_imu_acc_ready", IMU_ACC_RAW),
    ("set_on_imu_gyro_ready", IMU_GYRO),
    ("set_on_pressure_ready", PRESSURE),
    ("set_on_gesture_ready", GESTURE),
    ("set_on_button_changed", GESTURE),
]


@pytest.mark.parametrize("setter, data_type", CALLBACK_SETTERS)
@pytest.mark.parametrize("bad", [42, "print", [print]])
def test_a_callback_that_cannot_be_called_is_refused_and_registers_nothing(bridge, setter, data_type, bad):
    bridge.set_model_type(ModelType.embedded)
    with pytest.raises(TypeError, match="callable"):
        getattr(bridge, setter)(bad)
    assert bridge.is_data_needed(data_type) is False, "the refused callback was registered"
    assert bridge._registered_callbacks == []


def test_two_bridges_have_separate_handles_and_callbacks():
    first, second = ComputeBridge(0), ComputeBridge(1, "./", "./")
    assert first._handle != second._handle
    a, b = Recorder(), Recorder()
    first.set_on_snc_ready(a)
    second.set_on_snc_ready(b)
    first.handle_data(snc_payload(snc_samples(1), 11), 112)
    assert [c[0] for c in a.calls] == [11] and b.calls == []
    assert second.is_data_needed(IMU_GYRO) is False
    first.set_on_imu_gyro_ready(Recorder())
    assert second.is_data_needed(IMU_GYRO) is False
    assert ComputeBridge._native_lib is Tolva().get_native_library()


# The native command table, by id.
COMMANDS = {
    0: "06 00 01", 1: "06 00 00", 2: "02", 3: "07 00 01", 4: "07 00 00", 5: "07 01 01",
    6: "07 01 00", 7: "07 02 01", 8: "07 02 00", 9: "07 03 01", 10: "07 03 00", 11: "01",
    12: "53 00", 13: "08 00", 14: "09 00", 15: "47 00", 16: "07 08 01", 17: "07 08 00",
    18: "06 01 01", 19: "06 01 00", 20: "07 07 01", 21: "07 07 00", 22: "25 01", 23: "25 00",
    24: "75 01", 25: "75 02", 26: "22 00", 27: "93 00", 28: "55 00 00", 29: "43 00",
    30: "A0 00", 31: "9A 00 00", 32: "9A 01 00", 33: "44 00 00 00 00", 34: "46 00 00 00 00",
    35: "20 00", 36: "51 00", 37: "0A 01", 38: "42 00", 39: "45 00 00", 40: "14 00",
    41: "00", 42: "FF 01", 43: "94", 44: "92 03 00", 45: "75 03 00", 46: "75 03 01",
    47: "01", 48: "58 00 00", 49: "48 07 00", 50: "58 01 00", 51: "5A 00", 52: "9A",
}


@pytest.mark.parametrize("command", sorted(COMMANDS))
def test_command_bytes_equal_the_native_table(command):
    result = ComputeBridge.get_firmware_command_bytes(command)
    assert type(result) is bytes
    assert result == bytes.fromhex(COMMANDS[command])


@pytest.mark.parametrize("command", [-1, 53, 1000, 2 ** 31 - 1, -(2 ** 31)])
def test_unknown_command_ids_give_one_zero_byte(command):
    assert ComputeBridge.get_firmware_command_bytes(command) == b"\x00"


class CommandBufferSpy:
    """The real library, except that the buffers get_firmware_command hands out and those
    handed back to free_firmware_buffer are recorded. A buffer is overwritten before it is
    really freed, so that bytes read from it after its release come out wrong."""

    def __init__(self, library):
        self._library = library
        self.given = {}
        self.freed = []

        def get_firmware_command(command):
            buffer = library.get_firmware_command(command)
            self.given[ctypes.cast(buffer.data, ctypes.c_void_p).value] = buffer.length
            return buffer

        def free_firmware_buffer(data):
            address = ctypes.cast(data, ctypes.c_void_p).value
            self.freed.append(address)
            if address in self.given:
                ctypes.memset(address, 0xEE, self.given[address])
            library.free_firmware_buffer(data)

        # Plain functions, so the bridge may set their prototypes as it does on the library's.
        self.get_firmware_command = get_firmware_command
        self.free_firmware_buffer = free_firmware_buffer

    def __getattr__(self, name):
        return getattr(self._library, name)


# A stream switch, the longest command, and an unknown id (one zero byte).
@pytest.mark.parametrize("command, expected", [(3, "07 00 01"), (33, "44 00 00 00 00"), (53, "00")])
def test_each_command_buffer_is_handed_back_once_after_its_bytes_are_copied(command, expected):
    ComputeBridge._ensure_native_lib_loaded()
    ComputeBridge._initialize_native_lib()
    spy = CommandBufferSpy(ComputeBridge._native_lib)
    ComputeBridge._native_lib = spy

    assert ComputeBridge.get_firmware_command_bytes(command) == bytes.fromhex(expected), (
        "the command's bytes were read after its buffer was released")
    given = list(spy.given)
    assert len(given) == 1 and given[0], "one buffer was expected from the library"
    assert spy.freed == given, (
        f"buffer {given[0]:#x} was handed back {spy.freed.count(given[0])} times "
        f"(free_firmware_buffer got {spy.freed})")


def test_command_lookup_creates_the_entry_object_first(capsys):
    assert Tolva._instance is None
    assert ComputeBridge.get_firmware_command_bytes(2) == b"\x02"
    assert Tolva._instance is not None
    assert ComputeBridge._native_lib is Tolva._instance.get_native_library()
    assert "Native library loaded: " in capsys.readouterr().out


def test_without_a_library_bridge_and_commands_raise_runtimeerror(monkeypatch, capsys):
    def missing(*args):
        raise FileNotFoundError("no library here")

    monkeypatch.setattr(tolva_module, "load_library", missing)
    with pytest.raises(RuntimeError, match="^Native library is not loaded$"):
        ComputeBridge(0)
    assert "Warning: Could not load native library: no library here" in capsys.readouterr().out
    with pytest.raises(RuntimeError, match="^Native library is not loaded$"):
        ComputeBridge.get_firmware_command_bytes(1)
    assert ComputeBridge._native_lib is None


class FakeFunction:
    def __init__(self, result=None):
        self.result = result
        self.calls = []

    def __call__(self, *args):
        self.calls.append(args)
        return self.result


class FakeLibrary:
    """Stands in for a library whose create_computation gives back a null handle; the
    other functions only take their prototypes."""

    def __init__(self, handle):
        self.create_computation = FakeFunction(handle)

    def __getattr__(self, name):
        function = FakeFunction()
        setattr(self, name, function)
        return function


@pytest.mark.parametrize("null", [None, 0])
def test_null_handle_raises_failed_to_create_computation(null):
    fake = FakeLibrary(null)
    ComputeBridge._native_lib = fake
    with pytest.raises(RuntimeError, match="^Failed to create computation$"):
        ComputeBridge(4, "./m\u00fc/", "w/")
    assert fake.create_computation.calls == [(4, b"./m\xc3\xbc/", b"w/")]
    # The library stays bound, and with it set the entry object was never asked.
    assert ComputeBridge._native_lib is fake
    assert Tolva._instance is None


@pytest.mark.parametrize("call", [
    lambda: ComputeBridge("0"),
    lambda: ComputeBridge(0, b"./"),
    lambda: ComputeBridge(2 ** 31),
    lambda: ComputeBridge.get_firmware_command_bytes(None),
    lambda: ComputeBridge.get_firmware_command_bytes(2 ** 32 + 3),
])
def test_rejected_arguments_leave_no_entry_object_behind(call):
    with pytest.raises((TypeError, OverflowError)):
        call()
    assert Tolva._instance is None
    assert ComputeBridge._native_lib is None


@pytest.mark.parametrize("number, same_as", [(2.9, 2), (True, 1), (ModelType.embedded.value_int, 3)])
def test_numbers_are_converted_as_int_does(bridge, number, same_as):
    assert ComputeBridge.get_firmware_command_bytes(number) == ComputeBridge.get_firmware_command_bytes(same_as)
    bridge.set_on_imu_gyro_ready(Recorder())
    assert bridge.is_data_needed(float(IMU_GYRO) + 0.7) is True
    received = Recorder()
    bridge.set_on_snc_ready(received)
    bridge.handle_data(snc_payload(snc_samples(1), 1), 112.9)
    assert len(received.calls) == 1


@pytest.mark.parametrize("value", [2 ** 31, -(2 ** 31) - 1, 2 ** 32 + 3, 2 ** 64])
def test_ids_outside_32_bit_int_raise_overflowerror(bridge, value):
    # ctypes would truncate 2**32 + 3 to the valid id 3.
    with pytest.raises(OverflowError):
        ComputeBridge.get_firmware_command_bytes(value)
    with pytest.raises(OverflowError):
        bridge.is_data_needed(value)
    with pytest.raises(OverflowError):
        ComputeBridge(value)


@pytest.mark.parametrize("call", [
    lambda b: ComputeBridge("0"),
    lambda b: ComputeBridge(None),
    lambda b: ComputeBridge(0, b"./"),
    lambda b: ComputeBridge(0, "./", None),
    lambda b: b.is_data_needed(None),
    lambda b: b.is_data_needed("3"),
    lambda b: b.handle_data("not bytes", 3),
    lambda b: b.handle_data([8, 0, 0], 3),
    lambda b: b.handle_data(None, 0),
    lambda b: b.handle_data(b"\x08", "1"),
    lambda b: b.handle_data(b"\x08", None),
    lambda b: ComputeBridge.get_firmware_command_bytes("1"),
    lambda b: ComputeBridge.get_firmware_command_bytes(None),
    lambda b: ComputeBridge.get_firmware_command_bytes(b"\x01"),
])
def test_rejected_arguments_raise_typeerror(bridge, call):
    handles_before = bridge._handle
    with pytest.raises(TypeError):
        call(bridge)
    assert bridge._handle == handles_before


@pytest.mark.parametrize("length", [-1, 4, 1000])
def test_length_outside_the_payload_raises_valueerror_before_the_native_call(bridge, length):
    received = Recorder()
    bridge.set_on_snc_ready(received)
    with pytest.raises(ValueError):
        bridge.handle_data(b"\x08\x00\x00", length)
    # Nothing reached the native queue: a following package is cut cleanly.
    bridge.handle_data(snc_payload(snc_samples(1), 1), 112)
    assert len(received.calls) == 1


def test_payload_length_is_declared_as_size_t(bridge):
    import ctypes

    from tolva_sdk.models.compute_bridge import ByteBuffer

    lib = ComputeBridge._native_lib
    assert lib.handle_data.argtypes[2] is ctypes.c_size_t
    assert lib.get_firmware_command.argtypes == [ctypes.c_int32]
    assert lib.get_firmware_command.restype is ByteBuffer
    assert [name for name, _ in ByteBuffer._fields_] == ["data", "length"]
    assert ByteBuffer._fields_[1][1] is ctypes.c_size_t


def test_set_model_type_needs_value_int(bridge):
    with pytest.raises(AttributeError):
        bridge.set_model_type(3)


def test_is_data_needed_answers_exactly_true_or_false(bridge):
    answers = [bridge.is_data_needed(t) for t in range(9)]
    assert all(a is True or a is False for a in answers)
