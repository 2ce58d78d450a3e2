"""The package enumerations: members, codes, UUID texts and lookups."""

import enum
import re
from pathlib import Path

import pytest

from tolva_sdk.models import enums
from tolva_sdk.models.enums import (
    AirMouseButton,
    BandMode,
    FirmwareCallbacks,
    FirmwareCommand,
    FirmwareDataType,
    FirmwareTarget,
    GestureType,
    HandType,
    MapperMode,
    ModelType,
    ScrollDirection,
    TolvaCharacteristicUUID,
    TolvaRadioServicesUUID,
)

ALL_ENUMS = [
    TolvaCharacteristicUUID, TolvaRadioServicesUUID, FirmwareDataType, FirmwareCommand,
    FirmwareCallbacks, GestureType, AirMouseButton, HandType, FirmwareTarget, ModelType,
    MapperMode, BandMode, ScrollDirection,
]

# The native command table, id -> bytes, as the band expects them (copied by hand).
NATIVE_COMMAND_TABLE = {
    0: "06 00 01", 1: "06 00 00", 2: "02", 3: "07 00 01", 4: "07 00 00", 5: "07 01 01",
    6: "07 01 00", 7: "07 02 01", 8: "07 02 00", 9: "07 03 01", 10: "07 03 00", 11: "01",
    12: "53 00", 13: "08 00", 14: "09 00", 15: "47 00", 16: "07 08 01", 17: "07 08 00",
    18: "06 01 01", 19: "06 01 00", 20: "07 07 01", 21: "07 07 00", 22: "25 01", 23: "25 00",
    24: "75 01", 25: "75 02", 26: "22 00", 27: "93 00", 28: "55 00 00", 29: "43 00", 30: "A0 00",
    31: "9A 00 00", 32: "9A 01 00", 33: "44 00 00 00 00", 34: "46 00 00 00 00", 35: "20 00",
    36: "51 00", 37: "0A 01", 38: "42 00", 39: "45 00 00", 40: "14 00", 41: "00", 42: "FF 01",
    43: "94", 44: "92 03 00", 45: "75 03 00", 46: "75 03 01", 47: "01", 48: "58 00 00",
    49: "48 07 00", 50: "58 01 00", 51: "5A 00", 52: "9A",
}

# Which native command each member stands for.
COMMAND_IDS = {
    "enableSnc": 3, "disableSnc": 4,
    "enablePressure": 20, "disablePressure": 21,
    "enableImuAccRaw": 5, "disableImuAccRaw": 6,
    "enableImuGyro": 7, "disableImuGyro": 8,
    "enableImuQuaternion": 9, "disableImuQuaternion": 10,
    "enableNavigation": 0, "disableNavigation": 1,
    "enableGesture": 18, "disableGesture": 19,
    "enableEmbeddedLevitap": 16, "disableEmbeddedLevitap": 17,
    "sendFirmwareOutputTo": 39,
    "handType": 36,
}


@pytest.mark.parametrize("enum_class", ALL_ENUMS, ids=lambda c: c.__name__)
def test_members_are_plain_truthy_distinct_and_hashable(enum_class):
    assert issubclass(enum_class, enum.Enum)
    assert not issubclass(enum_class, int)
    members = list(enum_class)
    assert members, "every enumeration the package relies on has members"
    assert all(bool(member) for member in members)
    assert len(set(members)) == len(members) == len(enum_class.__members__)
    for a in members:
        for b in members:
            assert (a == b) is (a is b)


def test_firmware_data_type_order_and_native_data_type_codes():
    assert [(m.name, m.value) for m in FirmwareDataType] == [
        ("snc", 0), ("imuQuaternion", 2), ("imuGyro", 3), ("imuAccelometer", 4),
        ("navigation", 5), ("embeddedGesture", 6), ("embeddedPressure", 7), ("embeddedLevitap", 8),
    ]


def test_firmware_command_members_match_native_table():
    assert set(FirmwareCommand.__members__) == set(COMMAND_IDS)
    for name, command_id in COMMAND_IDS.items():
        member = FirmwareCommand[name]
        assert type(member.id) is bytes, name
        assert member.command_id == command_id, name
        assert member.id == bytes.fromhex(NATIVE_COMMAND_TABLE[command_id]), name


def test_stream_switch_pairs_differ_only_in_last_byte():
    for kind in ("Snc", "Pressure", "ImuAccRaw", "ImuGyro", "ImuQuaternion", "Navigation", "Gesture",
                 "EmbeddedLevitap"):
        on, off = FirmwareCommand["enable" + kind].id, FirmwareCommand["disable" + kind].id
        assert on[:-1] == off[:-1] and on[-1] == 1 and off[-1] == 0, kind


def test_command_templates_are_long_enough():
    assert len(FirmwareCommand.sendFirmwareOutputTo.id) >= 3
    assert len(FirmwareCommand.handType.id) >= 2


def test_firmware_commands_equal_the_native_library_answers():
    from tolva_sdk.models.tolva import Tolva

    tolva = Tolva()
    if tolva.native_lib is None:
        pytest.skip("the native library is not built")
    for member in FirmwareCommand:
        assert tolva.get_firmware_command(member.command_id) == member.id, member.name


UUID_FORM = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")


@pytest.mark.parametrize("enum_class", [TolvaCharacteristicUUID, TolvaRadioServicesUUID])
def test_uuid_texts_and_lookup(enum_class):
    assert {m.name for m in enum_class} >= set(
        {
            TolvaCharacteristicUUID: [
                "SNC_CHARACTERISTIC", "IMU_CHARACTERISTIC", "COMMAND_CHARACTERISTIC",
                "LOGGING_CHARACTERISTIC", "MESSAGE_CHARACTERISTIC", "BATTERY_CHARACTERISTIC",
                "FIRMWARE_CHARACTERISTIC", "SERIAL_RIGHT_PART_CHARACTERISTIC",
                "SERIAL_LEFT_PART_CHARACTERISTIC", "DFU_WITHOUT_BONDS", "CHARGING_STATE",
            ],
            TolvaRadioServicesUUID: ["COMMAND_SERVICE", "BATTERY_SERVICE", "DFU_SERVICE", "INFORMATION_SERVICE"],
        }[enum_class]
    )
    for member in enum_class:
        assert UUID_FORM.match(member.value), member
        assert enum_class.from_value(member.value) is member
        assert enum_class.from_value(member.value.upper()) is member
    for unknown in ("0000180f-0000-1000-8000-00805f9b34fb", "", "snc", None, 42, b"x"):
        assert enum_class.from_value(unknown) is None


def test_uuids_are_unique_across_services_and_characteristics():
    values = [m.value for m in TolvaCharacteristicUUID] + [m.value for m in TolvaRadioServicesUUID]
    assert len(set(values)) == len(values)


# Every service and characteristic identifier, written out in full: the band answers only
# to these texts, so a member that names another characteristic (or none) loses its data.
# Vendor base "0000xxxx-746f-6c76-612d-62616e640000" ("tolva-band" in ASCII).
UUID_TEXTS = [
    (TolvaRadioServicesUUID.COMMAND_SERVICE, "0000a000-746f-6c76-612d-62616e640000"),
    (TolvaRadioServicesUUID.BATTERY_SERVICE, "0000b000-746f-6c76-612d-62616e640000"),
    (TolvaRadioServicesUUID.DFU_SERVICE, "0000d000-746f-6c76-612d-62616e640000"),
    (TolvaRadioServicesUUID.INFORMATION_SERVICE, "0000e000-746f-6c76-612d-62616e640000"),
    (TolvaCharacteristicUUID.SNC_CHARACTERISTIC, "0000a001-746f-6c76-612d-62616e640000"),
    (TolvaCharacteristicUUID.IMU_CHARACTERISTIC, "0000a002-746f-6c76-612d-62616e640000"),
    (TolvaCharacteristicUUID.COMMAND_CHARACTERISTIC, "0000a003-746f-6c76-612d-62616e640000"),
    (TolvaCharacteristicUUID.LOGGING_CHARACTERISTIC, "0000a004-746f-6c76-612d-62616e640000"),
    (TolvaCharacteristicUUID.MESSAGE_CHARACTERISTIC, "0000a005-746f-6c76-612d-62616e640000"),
    (TolvaCharacteristicUUID.BATTERY_CHARACTERISTIC, "0000b001-746f-6c76-612d-62616e640000"),
    (TolvaCharacteristicUUID.CHARGING_STATE, "0000b002-746f-6c76-612d-62616e640000"),
    (TolvaCharacteristicUUID.DFU_WITHOUT_BONDS, "0000d001-746f-6c76-612d-62616e640000"),
    (TolvaCharacteristicUUID.FIRMWARE_CHARACTERISTIC, "0000e001-746f-6c76-612d-62616e640000"),
    (TolvaCharacteristicUUID.SERIAL_RIGHT_PART_CHARACTERISTIC,
     "0000e002-746f-6c76-612d-62616e640000"),
    (TolvaCharacteristicUUID.SERIAL_LEFT_PART_CHARACTERISTIC,
     "0000e003-746f-6c76-612d-62616e640000"),
]


@pytest.mark.parametrize("member, text", [pytest.param(m, t, id=m.name) for m, t in UUID_TEXTS])
def test_uuid_text_of_each_service_and_characteristic(member, text):
    assert member.value == text, f"{member.name} has the UUID {member.value}, the band's is {text}"
    assert type(member).from_value(text) is member, f"the band's {text} is not read as {member.name}"


def test_every_uuid_member_has_its_text_pinned():
    assert {member for member, _ in UUID_TEXTS} == (
        set(TolvaRadioServicesUUID) | set(TolvaCharacteristicUUID))


@pytest.mark.parametrize("container", [bytes, bytearray])
@pytest.mark.parametrize(
    "record_hex, kind",
    [
        ("00", FirmwareCallbacks.NONE), ("01", FirmwareCallbacks.DEVICE_STATUS),
        ("02ff", FirmwareCallbacks.DEVICE_STATUS), ("10", FirmwareCallbacks.STOP_ADVERTISING),
        ("11", FirmwareCallbacks.FIRMWARE_CRASH), ("12", FirmwareCallbacks.RESET_FUEL_GAUGE),
        ("13", FirmwareCallbacks.BAND_CONNECTION_STATUS), ("14", FirmwareCallbacks.MAPPER_UPDATED),
        ("15", FirmwareCallbacks.SAMPLE_TYPE_CHANGED), ("20", FirmwareCallbacks.GESTURE_TAP),
        ("21", FirmwareCallbacks.GESTURE_DOUBLE_TAP), ("22", FirmwareCallbacks.GESTURE_TWIST),
        ("23", FirmwareCallbacks.GESTURE_DOUBLE_TWIST), ("24", FirmwareCallbacks.GESUTURE_RELEASE),
        ("30c8", FirmwareCallbacks.PRESSURE), ("3101020304", FirmwareCallbacks.NAVIGATION_DELTA),
        ("32", FirmwareCallbacks.NAVIGATION_DIRECTION),
        ("", None), ("03", None), ("ff", None), ("99aa", None),
    ],
)
def test_firmware_callbacks_from_data(container, record_hex, kind):
    assert FirmwareCallbacks.from_data(container(bytes.fromhex(record_hex))) is kind


def test_every_firmware_callback_kind_is_reachable():
    reached = {FirmwareCallbacks.from_data(bytes([code])) for code in range(256)}
    assert reached - {None} == set(FirmwareCallbacks)


@pytest.mark.parametrize(
    "code, gesture",
    [(0, GestureType.NONE), (1, GestureType.MIDDLE_TAP), (2, GestureType.INDEX_TAP), (7, GestureType.TWIST),
     (8, GestureType.DOUBLE_INDEX_TAP), (14, GestureType.PINCHING), (15, None), (-1, None), ("7", None)],
)
def test_gesture_from_native_code(code, gesture):
    assert GestureType.from_value(code) is gesture


def test_band_gestures_exist():
    for name in ("TAP", "DOUBLE_TAP", "TWIST", "DOUBLE_TWIST"):
        assert isinstance(GestureType[name], GestureType)


@pytest.mark.parametrize(
    "byte, button",
    [(1, AirMouseButton.press), (0, AirMouseButton.release), (b"\x01", AirMouseButton.press),
     (b"\x00", AirMouseButton.release), (2, None), (b"", None), (None, None)],
)
def test_air_mouse_button_from_value(byte, button):
    assert AirMouseButton.from_value(byte) is button


@pytest.mark.parametrize("enum_class", [HandType, FirmwareTarget])
def test_op_codes_fit_one_byte_and_differ(enum_class):
    codes = [member.op_code for member in enum_class]
    assert all(type(code) is int and 0 <= code <= 255 for code in codes)
    assert len(set(codes)) == len(codes)


def test_hand_op_codes_follow_the_status_record():
    # The band's status record says 1 for the left hand.
    assert HandType.left.op_code == 1
    assert HandType.right.op_code != 1


def test_model_type_native_codes():
    assert [(m.name, m.value_int) for m in ModelType] == [
        ("airMouse", 0), ("basicWithoutQuaternion", 1), ("pressureEvaluation", 2), ("embedded", 3),
        ("weightEvaluation", 4),
    ]


@pytest.mark.parametrize("enum_class", [MapperMode, BandMode])
def test_mode_lookups(enum_class):
    first = enum_class.from_value(0)
    assert isinstance(first, enum_class)
    assert str(first) == first.name
    assert enum_class.from_value(bytes([0])) is first
    assert enum_class.from_value(200) is None
    assert enum_class.from_value(None) is None


def test_scroll_direction_members():
    assert {m.name for m in ScrollDirection} == {"normal", "reverse"}


def test_module_exposes_nothing_that_raises_on_lookup():
    for value in (None, "", b"", bytearray(), 10**9, -5, 3.5, object()):
        for lookup in (GestureType.from_value, AirMouseButton.from_value, MapperMode.from_value,
                       BandMode.from_value, TolvaCharacteristicUUID.from_value,
                       TolvaRadioServicesUUID.from_value):
            lookup(value)
    assert enums.FirmwareCallbacks.from_data(b"") is None


# The C header's codes (native/compute_bridge.h) against the members standing for them here.
HEADER = Path(__file__).resolve().parents[2] / "native" / "compute_bridge.h"


def header_codes(prefix):
    """The header's constants whose names start with prefix, by the rest of their names."""
    codes = {}
    for name, value in re.findall(r"\b(TOLVA_[A-Z0-9_]+) = (\d+)", HEADER.read_text()):
        if name.startswith(prefix):
            codes[name[len(prefix):]] = int(value)
    assert codes, f"no {prefix}... constants in {HEADER}"
    return codes


def upper_snake(camel):
    return re.sub(r"(?<=[a-z0-9])(?=[A-Z])", "_", camel).upper()


# The package's data-stream names where they differ from the header's.
DATA_TYPE_IN_HEADER = {
    "snc": "SNC", "imuQuaternion": "IMU_QUATERNION", "imuGyro": "IMU_GYRO",
    "imuAccelometer": "IMU_ACC_RAW", "navigation": "NAVIGATION", "embeddedGesture": "GESTURE",
    "embeddedPressure": "PRESSURE", "embeddedLevitap": "EMBEDDED_LEVITAP",
}


def test_header_data_types_are_the_firmware_data_type_values():
    header = header_codes("TOLVA_DATA_")
    assert {DATA_TYPE_IN_HEADER[m.name]: m.value for m in FirmwareDataType} == {
        name: code for name, code in header.items() if name != "IMU_ACC_NORM"
    }


def test_header_model_types_are_the_model_type_values():
    assert {upper_snake(m.name): m.value for m in ModelType} == header_codes("TOLVA_MODEL_")


def test_header_gesture_codes_are_the_native_codes_of_the_gestures():
    header = header_codes("TOLVA_GESTURE_")
    assert {name: GestureType.from_value(code) for name, code in header.items()} == {
        name: GestureType[name] for name in header
    }
    assert set(header.values()) == set(enums._GESTURE_BY_NATIVE_CODE)


def test_header_button_states_are_the_air_mouse_button_values():
    assert {m.name.upper(): m.value for m in AirMouseButton} == header_codes("TOLVA_BUTTON_")


def test_header_command_ids_are_the_firmware_command_ids():
    header = header_codes("TOLVA_COMMAND_")
    del header["FIRST"], header["LAST"]
    assert {upper_snake(m.name): m.command_id for m in FirmwareCommand} == header
