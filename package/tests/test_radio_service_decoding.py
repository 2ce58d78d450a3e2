"""RadioService: decoding of every characteristic's records into delegate calls and lines.

COMMAND records are written as wire bytes: the first byte is the event kind (10 stop
advertising, 11 firmware crash, 12 reset fuel gauge, 13 band connection status, 14 mapper
updated, 15 sample type changed, 20 tap, 21 double tap, 22 twist, 23 double twist,
24 release, 30 pressure, 31 navigation delta, 32 navigation direction, 00 none, and 01/02
the general and air-mouse status records)."""

import pytest
from bleak.backends.characteristic import BleakGATTCharacteristic

from tolva_sdk.models.enums import AirMouseButton, GestureType, TolvaCharacteristicUUID
from tolva_sdk.service import RadioService

from transport_fakes import Band, RecordingDelegate, delegate, service  # noqa: F401

ADDRESS = "D0:00:00:00:00:01"
SENDER = "sender-uuid"


def command_line(record_hex):
    return f"COMMAND notification from {SENDER} (device {ADDRESS}): {record_hex}"


def lines(text):
    return text.splitlines()


COMMAND_CASES = [
    # record, lines after the COMMAND line, delegate calls (without the address)
    ("10", ["STOP_ADVERTISING"], []),
    ("11", ["FIRMWARE_CRASH"], []),
    ("12", ["RESET_FUEL_GAUGE"], []),
    ("24", ["GESUTURE_RELEASE"], [("on_airmouse_button_changed_received", AirMouseButton.release)]),
    ("32", ["NAVIGATION_DIRECTION"], []),
    ("14", ["MAPPER_UPDATED"], []),
    ("15", ["SAMPLE_TYPE_CHANGED"], []),
    ("00", ["NONE"], []),
    ("ee", ["Unknown firmware callback"], []),
    ("ff0102", ["Unknown firmware callback"], []),
    ("30c8", [], [("on_pressure_data_received", 200)]),
    ("3000", [], [("on_pressure_data_received", 0)]),
    ("30ff17", [], [("on_pressure_data_received", 255)]),
    ("31ff7f0080", [], [("on_navigation_delta_received", 32767, -32768)]),
    ("310100ffff", [], [("on_navigation_delta_received", 1, -1)]),
    ("3134120000aa", [], [("on_navigation_delta_received", 0x1234, 0)]),
    ("20", [], [("on_gesture_data_received", GestureType.TAP),
                ("on_airmouse_button_changed_received", AirMouseButton.press)]),
    ("21", [], [("on_gesture_data_received", GestureType.DOUBLE_TAP)]),
    ("22", [], [("on_gesture_data_received", GestureType.TWIST)]),
    ("23", [], [("on_gesture_data_received", GestureType.DOUBLE_TWIST)]),
    # Records too short for their kind are named and dropped.
    ("310100ff", ["NAVIGATION_DELTA record is too short: 4 of 5 bytes"], []),
    ("31", ["NAVIGATION_DELTA record is too short: 1 of 5 bytes"], []),
    ("30", ["PRESSURE record is too short: 1 of 2 bytes"], []),
    ("", ["COMMAND record is too short: 0 of 1 bytes"], []),
]


@pytest.mark.parametrize("container", [bytes, bytearray])
@pytest.mark.parametrize("record_hex, printed, calls", COMMAND_CASES)
def test_command_records(service, delegate, capsys, container, record_hex, printed, calls):
    service._command_notification_handler(Band(), SENDER, container(bytes.fromhex(record_hex)))
    assert lines(capsys.readouterr().out) == [command_line(record_hex)] + printed
    assert delegate.calls == [(name, ADDRESS, *args) for name, *args in calls]


@pytest.mark.parametrize("record_hex, printed, calls", COMMAND_CASES)
def test_command_records_without_delegate_print_the_same(capsys, record_hex, printed, calls):
    service = RadioService(None)
    service._command_notification_handler(Band(), SENDER, bytes.fromhex(record_hex))
    assert lines(capsys.readouterr().out) == [command_line(record_hex)] + printed


@pytest.mark.parametrize("record", [bytes.fromhex("130102"), bytes.fromhex("13")])
def test_band_connection_status_is_silent(service, delegate, capsys, record):
    service._command_notification_handler(Band(), SENDER, record)
    assert capsys.readouterr().out == ""
    assert delegate.calls == []


@pytest.mark.parametrize("container", [bytes, bytearray])
@pytest.mark.parametrize("first_byte", [0x01, 0x02])
def test_status_records_are_passed_on_as_received(service, delegate, capsys, container, first_byte):
    record = container([first_byte] + list(range(1, 20)))
    service._command_notification_handler(Band(), SENDER, record)
    [(name, address, passed)] = delegate.calls
    assert (name, address) == ("on_device_status_updated", ADDRESS)
    assert passed is record
    assert lines(capsys.readouterr().out) == [command_line(bytes(record).hex())]


@pytest.mark.parametrize("sender, shown", [(42, "42"), ("0000a003-uuid", "0000a003-uuid")])
def test_printing_handlers_show_sender_and_hex(service, capsys, sender, shown):
    band = Band()
    service._logging_notification_handler(band, sender, bytearray(b"\x00\xab\x10"))
    service._message_notification_handler(band, sender, b"\x7f")
    service._dfu_notification_handler(band, sender, b"")
    service._command_notification_handler(band, sender, b"\x10")
    assert lines(capsys.readouterr().out) == [
        f"LOGGING notification from {shown} (device {ADDRESS}): 00ab10",
        f"MESSAGE notification from {shown} (device {ADDRESS}): 7f",
        f"DFU notification from {shown} (device {ADDRESS}): ",
        f"COMMAND notification from {shown} (device {ADDRESS}): 10",
        "STOP_ADVERTISING",
    ]


def test_bleak_characteristic_as_sender_is_shown_by_its_text(service, delegate, capsys):
    # bleak hands its characteristic object to a notification callback; its text is
    # "<uuid> (Handle: <handle>): <description>", and a vendor UUID is described "Unknown".
    uuid = TolvaCharacteristicUUID.COMMAND_CHARACTERISTIC.value
    sender = BleakGATTCharacteristic(None, 17, uuid, ["write", "notify"], lambda: 20, None)
    service._command_notification_handler(Band(), sender, bytearray(b"\x20"))
    assert capsys.readouterr().out == (
        f"COMMAND notification from {uuid} (Handle: 17): Unknown (device {ADDRESS}): 20\n"
    )
    assert delegate.calls == [
        ("on_gesture_data_received", ADDRESS, GestureType.TAP),
        ("on_airmouse_button_changed_received", ADDRESS, AirMouseButton.press),
    ]


@pytest.mark.parametrize("container", [bytes, bytearray])
def test_sensor_payloads_reach_delegate_unchanged(service, delegate, capsys, container):
    snc, imu = container(b"\x08\x01\x02"), container(b"\x04\x05")
    service._snc_notification_handler(Band(), SENDER, snc)
    service._imu_notification_handler(Band(), SENDER, imu)
    assert delegate.calls == [("handle_snc", ADDRESS, snc), ("handle_imu", ADDRESS, imu)]
    assert delegate.calls[0][2] is snc and delegate.calls[1][2] is imu
    assert capsys.readouterr().out == ""


@pytest.mark.parametrize("container", [bytes, bytearray])
@pytest.mark.parametrize("record, level", [(b"", 0), (b"\x64", 100), (b"\xff\x01", 255), (b"\x00", 0)])
def test_battery(service, delegate, container, record, level):
    service._battery_notification_handler(Band(), SENDER, container(record))
    assert delegate.calls == [("on_battery_level_changed", ADDRESS, level)]
    assert type(delegate.calls[0][2]) is int


@pytest.mark.parametrize("container", [bytes, bytearray])
@pytest.mark.parametrize("record, charging", [(b"\x7b", True), (b"\x01", False), (b"\x00", False),
                                              (b"", False), (b"\x7b\x00", True)])
def test_charging_state(service, delegate, container, record, charging):
    service._charging_notification_handler(Band(), SENDER, container(record))
    assert delegate.calls == [("on_charging_state_changed", ADDRESS, charging)]
    assert type(delegate.calls[0][2]) is bool


def test_charging_value_is_read_through_the_instance(service, delegate):
    service.charging_state_true = 1
    service._charging_notification_handler(Band(), SENDER, b"\x01")
    assert delegate.calls == [("on_charging_state_changed", ADDRESS, True)]


@pytest.mark.parametrize("container", [bytes, bytearray])
@pytest.mark.parametrize(
    "record, value",
    [
        (b"1A2B", 0x1A2B),
        (b"1a2b", 6699),
        (b"0x10", 16),
        (b" 1_0\n", 16),
        (b"-ff", -255),
        (b"zz", 0),
        (b"", 0),
        (b"1A\x00", 0),
        (b"\xff1A", 26),
    ],
)
def test_serial_right_part(service, delegate, container, record, value):
    service._serial_right_notification_handler(Band(), SENDER, container(record))
    assert delegate.calls == [("on_serial_number_right_part_received", ADDRESS, value)]


@pytest.mark.parametrize("record, value", [(b"0002", 2000000), (b"0", 0), (b"nothex", 0), (b"A", 10000000)])
def test_serial_left_part_is_scaled(service, delegate, record, value):
    service._serial_left_notification_handler(Band(), SENDER, bytearray(record))
    assert delegate.calls == [("on_serial_number_left_part_received", ADDRESS, value)]


def test_serial_scale_is_read_through_the_instance(service, delegate):
    service.bar_code_digits = 1000
    service._serial_left_notification_handler(Band(), SENDER, b"3")
    assert delegate.calls == [("on_serial_number_left_part_received", ADDRESS, 3000)]


@pytest.mark.parametrize("container", [bytes, bytearray])
@pytest.mark.parametrize("record, version", [(b"1.2.3\xff", "1.2.3"), (b" 2.0\x00", " 2.0\x00"), (b"", "")])
def test_firmware_version(service, delegate, container, record, version):
    service._firmware_notification_handler(Band(), SENDER, container(record))
    assert delegate.calls == [("on_firmware_version_received", ADDRESS, version)]


@pytest.mark.parametrize(
    "handler, record",
    [
        ("_snc_notification_handler", b"\x01"),
        ("_imu_notification_handler", b"\x01"),
        ("_battery_notification_handler", b""),
        ("_firmware_notification_handler", b"\xff"),
        ("_serial_right_notification_handler", b"zz"),
        ("_serial_left_notification_handler", b"1"),
        ("_charging_notification_handler", b"\x7b"),
        ("_command_notification_handler", b"\x20"),
        ("_command_notification_handler", b"\x31\x01"),
    ],
)
def test_handlers_without_delegate_return_normally(capsys, handler, record):
    service = RadioService(None)
    assert getattr(service, handler)(device=Band(), sender=SENDER, data=record) is None


@pytest.mark.parametrize(
    "byte1, byte2, value",
    [(0xFF, 0xFF, -1), (0x80, 0x00, -32768), (0x7F, 0xFF, 32767), (0x00, 0x01, 1), (0x12, 0x34, 0x1234),
     (1.9, 2.2, 258)],
)
def test_two_byte_conversion(service, byte1, byte2, value):
    assert service._convert_two_bytes_to_navigation_delta(byte1, byte2) == value


@pytest.mark.parametrize("bad", ["1", None, b"\x01"])
def test_two_byte_conversion_rejects_non_numbers(service, bad):
    with pytest.raises(TypeError):
        service._convert_two_bytes_to_navigation_delta(bad, 0)


def test_delegate_error_reaches_the_caller():
    service = RadioService(RecordingDelegate(raise_in={"on_pressure_data_received": ValueError("app")}))
    with pytest.raises(ValueError, match="app"):
        service._command_notification_handler(Band(), SENDER, b"\x30\x10")


def test_malformed_records_then_valid_record_still_decoded(service, delegate):
    band = Band()
    for record in (b"", b"\x31\x01", b"\x30", b"\xee\xee", b"\x31\x02\x00\x03\x00"):
        service._command_notification_handler(band, SENDER, record)
    assert delegate.calls == [("on_navigation_delta_received", ADDRESS, 2, 3)]
