"""Status records of a band: storing, change lines, decoded properties, short records."""

import pytest

from tolva_sdk.models.device_status import DeviceStatus, _DummyLogger
from tolva_sdk.models.enums import BandMode, HandType, MapperMode, ScrollDirection


class ListLogger:
    def __init__(self):
        self.lines = []

    def debug(self, msg):
        self.lines.append(msg)


@pytest.fixture
def status():
    s = DeviceStatus()
    s._logger = ListLogger()
    return s


def record(kind, length, **bytes_at):
    """A status record of `length` bytes, kind byte first, zero elsewhere but `bytes_at`
    (given as b<position>=value)."""
    data = bytearray(length)
    data[0] = kind
    for key, value in bytes_at.items():
        data[int(key[1:])] = value
    return bytes(data)


GENERAL = 1
AIR_MOUSE = 2

FLAG_PROPERTIES = [
    "is_navigation_enabled", "is_gesture_enabled", "is_pressure_enabled", "is_snc_enabled",
    "is_acc_enabled", "is_gyro_enabled", "is_quaternion_enabled",
    "is_sends_navigation_to_app_enabled", "is_sends_navigation_to_hid_enabled",
    "is_sends_gesture_to_hid_enabled", "is_levitap_enabled",
]


def assert_no_record_defaults(s, skip=()):
    for name in FLAG_PROPERTIES:
        if name not in skip:
            assert getattr(s, name) is False, name
    expected = {
        "device_mode": -1,
        "pointer_speed_x": 0,
        "pointer_speed_y": 0,
        "scroll_speed": None,
        "hid_frequency": None,
        "band_mode": None,
        "hand_type": HandType.right,
        "scroll_direction": ScrollDirection.reverse,
        "current_mapper_mode": MapperMode.from_value(0),
    }
    for name, value in expected.items():
        if name not in skip:
            assert getattr(s, name) == value, name
    assert type(s.device_mode) is int


def test_new_status_has_no_records_and_answers_every_default():
    s = DeviceStatus()
    assert s.general_status is None and s.air_mouse_status is None
    assert_no_record_defaults(s)


def test_position_constants():
    expected = {
        "SNC_ENABLED_INDEX": 14, "ACC_ENABLED_INDEX": 6, "GYRO_ENABLED_INDEX": 5,
        "QUATERNION_ENABLED_INDEX": 4, "NAVIGATION_ENABLED_INDEX": 10, "GESTURE_ENABLED_INDEX": 11,
        "PRESSURE_ENABLED_INDEX": 15, "LEVITAP_ENABLED_INDEX": 19, "DEVICE_MODE_INDEX": 1,
        "SENDS_NAVIGATION_TO_HID_ENABLED_INDEX": 2, "SENDS_NAVIGATION_TO_APP_ENABLED_INDEX": 3,
        "SENDS_GESTURE_TO_HID_ENABLED_INDEX": 4, "CURRENT_MAPPER_MODE_INDEX": 5, "HAND_INDEX": 9,
        "POINTER_SPEED_X_INDEX": 10, "POINTER_SPEED_Y_INDEX": 11, "HID_FREQUENCY_INDEX": 14,
        "SCROLL_SPEED_INDEX": 15, "SCROLL_DIRECTION_INDEX": 16, "BAND_MODE_INDEX": 17,
    }
    for name, value in expected.items():
        assert getattr(DeviceStatus, name) == value, name


def test_record_annotations():
    assert DeviceStatus.__annotations__ == {
        "general_status": "Optional[List[int]]",
        "air_mouse_status": "Optional[List[int]]",
    }
    assert "general_status" not in vars(DeviceStatus)


def test_first_record_of_each_kind_is_stored_silently(status):
    all_on = bytes([1] * 20)
    status.update(all_on)
    status.update(bytes([2] + [1] * 17))
    assert status._logger.lines == []
    assert status.general_status == [1] * 20
    assert status.air_mouse_status == [2] + [1] * 17


@pytest.mark.parametrize("snc_byte, expected", [(1, True), (0, False), (2, False), (255, False)])
def test_flag_is_on_only_for_byte_one(status, snc_byte, expected):
    status.update(record(GENERAL, 20, b14=snc_byte))
    assert status.is_snc_enabled is expected


def test_general_record_properties_read_their_positions(status):
    positions = {
        "is_quaternion_enabled": 4, "is_gyro_enabled": 5, "is_acc_enabled": 6,
        "is_navigation_enabled": 10, "is_gesture_enabled": 11, "is_snc_enabled": 14,
        "is_pressure_enabled": 15, "is_levitap_enabled": 19,
    }
    for name, position in positions.items():
        s = DeviceStatus()
        s.update(record(GENERAL, 20, **{f"b{position}": 1}))
        on = [n for n in FLAG_PROPERTIES if getattr(s, n)]
        assert on == [name], f"byte {position} switched on {on}"


def test_air_mouse_record_properties_decode_their_bytes(status):
    status.update(record(AIR_MOUSE, 18, b1=7, b2=1, b3=0, b4=1, b5=2, b9=1, b10=33, b11=44,
                         b14=120, b15=9, b16=1, b17=1))
    assert status.device_mode == 7
    assert status.is_sends_navigation_to_hid_enabled is True
    assert status.is_sends_navigation_to_app_enabled is False
    assert status.is_sends_gesture_to_hid_enabled is True
    assert status.current_mapper_mode == MapperMode.from_value(2)
    assert status.hand_type == HandType.left
    assert status.pointer_speed_x == 33
    assert status.pointer_speed_y == 44
    assert status.hid_frequency == 120
    assert status.scroll_speed == 9
    assert status.scroll_direction == ScrollDirection.normal
    assert status.band_mode == BandMode.from_value(1)
    # A general record was never given: its flags keep their defaults.
    assert status.is_navigation_enabled is False


def test_hand_and_scroll_direction_other_values():
    s = DeviceStatus()
    s.update(record(AIR_MOUSE, 18, b9=2, b16=0))
    assert s.hand_type == HandType.right
    assert s.scroll_direction == ScrollDirection.reverse


def test_equal_second_record_logs_nothing(status):
    first = record(GENERAL, 20, b10=1, b14=1)
    status.update(first)
    status.update(first)
    assert status._logger.lines == []


def test_navigation_and_levitap_change_logs_two_lines_in_order(status):
    status.update(record(GENERAL, 20))
    status.update(record(GENERAL, 20, b10=1, b19=1))
    assert status._logger.lines == [
        "Device status : Navigation enabled changed: True",
        "Device status : Levitap enabled changed: True",
    ]


def test_general_change_lines_follow_the_comparison_order(status):
    status.update(record(GENERAL, 20))
    status.update(record(GENERAL, 20, b4=1, b5=1, b6=1, b10=1, b11=1, b14=1, b15=1, b19=1))
    assert status._logger.lines == [
        "Device status : Navigation enabled changed: True",
        "Device status : Gesture enabled changed: True",
        "Device status : Pressure enabled changed: True",
        "Device status : SNC enabled changed: True",
        "Device status : Accelerometer enabled changed: True",
        "Device status : Gyro enabled changed: True",
        "Device status : Quaternion enabled changed: True",
        "Device status : Levitap enabled changed: True",
    ]
    status._logger.lines.clear()
    status.update(record(GENERAL, 20))
    assert all(line.endswith(": False") for line in status._logger.lines)
    assert len(status._logger.lines) == 8


def test_air_mouse_change_lines_follow_the_comparison_order(status):
    status.update(record(AIR_MOUSE, 18))
    status.update(record(AIR_MOUSE, 18, b1=3, b2=1, b3=1, b4=1, b5=1, b9=1, b10=12, b11=13,
                         b14=125, b15=6, b16=1, b17=2))
    assert status._logger.lines == [
        "Device status : Device mode changed: 3",
        "Device status : Sends navigation to app changed: True",
        "Device status : Sends navigation to HID changed: True",
        "Device status : Sends gesture to HID changed: True",
        "Device status : mapper changed: " + str(MapperMode.from_value(1)),
        "Device status : hand changed: left",
        "Device status : pointer speed x changed: 12",
        "Device status : pointer speed y changed: 13",
        "Device status : scrollSpeed changed: 6",
        "Device status : hidFrequency changed: 125",
        "Device status : scrollDirection changed: 1",
        "Device status : bandMode changed: 2",
    ]


def test_hand_change_back_logs_right(status):
    status.update(record(AIR_MOUSE, 18, b9=1))
    status.update(record(AIR_MOUSE, 18, b9=0))
    assert status._logger.lines == ["Device status : hand changed: right"]


def test_flag_change_from_zero_to_two_logs_false(status):
    status.update(record(GENERAL, 20, b11=0))
    status.update(record(GENERAL, 20, b11=2))
    assert status._logger.lines == ["Device status : Gesture enabled changed: False"]
    assert status.is_gesture_enabled is False


def test_scroll_direction_change_logs_the_raw_byte(status):
    status.update(record(AIR_MOUSE, 18, b16=1))
    status.update(record(AIR_MOUSE, 18, b16=0))
    assert status._logger.lines == ["Device status : scrollDirection changed: 0"]
    assert status.scroll_direction == ScrollDirection.reverse


@pytest.mark.parametrize("kind, position", [(GENERAL, 1), (GENERAL, 12), (AIR_MOUSE, 7)])
def test_change_at_unread_position_logs_nothing(status, kind, position):
    length = 20 if kind == GENERAL else 18
    status.update(record(kind, length))
    status.update(record(kind, length, **{f"b{position}": 9}))
    assert status._logger.lines == []
    assert_no_record_defaults(status, skip=("current_mapper_mode", "device_mode", "pointer_speed_x",
                                            "pointer_speed_y", "scroll_speed", "hid_frequency",
                                            "band_mode"))


@pytest.mark.parametrize("kind", [0, 3, 255])
def test_record_of_other_kind_is_ignored(status, kind):
    before = record(GENERAL, 20, b10=1)
    status.update(before)
    status.update(record(kind, 20, b10=0, b14=1))
    assert status.general_status == list(before)
    assert status.air_mouse_status is None
    status.update(before)
    assert status._logger.lines == [], "the next record is compared with the one before the ignored"


def test_empty_record_changes_nothing(status):
    status.update(b"")
    status.update(bytearray())
    assert status.general_status is None and status.air_mouse_status is None
    assert status._logger.lines == []


def test_bytes_and_bytearray_give_the_same_result():
    results = []
    for container in (bytes, bytearray):
        s = DeviceStatus()
        s._logger = ListLogger()
        s.update(container(record(GENERAL, 20)))
        s.update(container(record(GENERAL, 20, b14=1)))
        results.append((s.general_status, s._logger.lines, s.is_snc_enabled))
    assert results[0] == results[1]
    assert all(type(v) is int for v in results[0][0])


@pytest.mark.parametrize("bad", [None, memoryview(b"\x01\x00"), [1, 0], "\x01\x00"])
def test_update_rejects_other_types_before_storing(status, bad):
    status.update(record(GENERAL, 20, b10=1))
    status.update(record(AIR_MOUSE, 18, b1=4))
    with pytest.raises(TypeError):
        status.update(bad)
    assert status.general_status == list(record(GENERAL, 20, b10=1))
    assert status.air_mouse_status == list(record(AIR_MOUSE, 18, b1=4))


def test_kinds_are_independent(status):
    status.update(record(GENERAL, 20, b4=1, b5=1, b6=1, b10=1, b11=1, b14=1, b15=1, b19=1))
    assert_no_record_defaults(status, skip=("is_navigation_enabled", "is_gesture_enabled",
                                            "is_pressure_enabled", "is_snc_enabled",
                                            "is_acc_enabled", "is_gyro_enabled",
                                            "is_quaternion_enabled", "is_levitap_enabled"))
    s = DeviceStatus()
    s.update(bytes([2] + [1] * 17))
    for name in ("is_navigation_enabled", "is_gesture_enabled", "is_snc_enabled", "is_levitap_enabled"):
        assert getattr(s, name) is False


def test_short_record_after_a_complete_one_is_stored_without_error(status):
    status.update(record(GENERAL, 20, b11=1, b14=1))
    short = record(GENERAL, 11, b10=1)
    status.update(short)
    assert status._logger.lines == ["Device status : Navigation enabled changed: True"]
    assert status.general_status == list(short)
    assert status.is_navigation_enabled is True
    # Fields past the short record's end answer their no-record defaults.
    assert status.is_gesture_enabled is False
    assert status.is_snc_enabled is False
    assert status.is_levitap_enabled is False


def test_record_after_a_short_one_compares_only_shared_positions(status):
    status.update(record(GENERAL, 20))
    status.update(record(GENERAL, 11))
    status.update(record(GENERAL, 20, b10=1, b14=1))
    assert status._logger.lines == ["Device status : Navigation enabled changed: True"]
    assert status.is_snc_enabled is True
    status._logger.lines.clear()
    status.update(record(GENERAL, 20, b10=1, b14=0))
    assert status._logger.lines == ["Device status : SNC enabled changed: False"]


def test_short_first_record_and_short_air_mouse_record(status):
    status.update(bytes([2]))
    assert status.air_mouse_status == [2]
    assert status.device_mode == -1
    assert status.scroll_speed is None
    assert status.band_mode is None
    assert status.current_mapper_mode == MapperMode.from_value(0)
    status.update(record(AIR_MOUSE, 6, b1=5, b5=1))
    assert status._logger.lines == []  # the one-byte record has nothing to compare
    assert status.device_mode == 5
    assert status.current_mapper_mode == MapperMode.from_value(1)
    assert status.hand_type == HandType.right
    assert status.pointer_speed_x == 0
    assert status.hid_frequency is None
    status.update(record(AIR_MOUSE, 18, b1=6, b5=1, b17=1))
    assert status._logger.lines == ["Device status : Device mode changed: 6"]
    assert status.band_mode == BandMode.from_value(1)


def test_logger_exception_leaves_the_new_record_stored(status):
    class Failing:
        def debug(self, msg):
            raise RuntimeError("sink down")

    status.update(record(GENERAL, 20))
    status._logger = Failing()
    new = record(GENERAL, 20, b10=1, b11=1)
    with pytest.raises(RuntimeError):
        status.update(new)
    assert status.general_status == list(new)


def test_default_logger_prints_each_change_as_a_line(capsys):
    s = DeviceStatus()
    s.update(record(GENERAL, 20))
    s.update(record(GENERAL, 20, b15=1))
    assert capsys.readouterr().out == "Device status : Pressure enabled changed: True\n"


def test_dummy_logger_takes_only_str(capsys):
    with pytest.raises(TypeError):
        _DummyLogger().debug(b"x")
    _DummyLogger().debug("plain line")
    assert capsys.readouterr().out == "plain line\n"


def test_properties_are_read_only(status):
    with pytest.raises(AttributeError):
        status.is_snc_enabled = True


def test_positions_and_logger_can_be_replaced_on_a_subclass_or_instance():
    class Moved(DeviceStatus):
        SNC_ENABLED_INDEX = 2

    s = Moved()
    s._logger = ListLogger()
    s.update(record(GENERAL, 20, b14=1))
    assert s.is_snc_enabled is False, "byte 14 is no longer the SNC flag"
    s.update(record(GENERAL, 20, b2=1, b14=1))
    assert s.is_snc_enabled is True
    assert s._logger.lines == ["Device status : SNC enabled changed: True"]

    t = DeviceStatus()
    t._logger = ListLogger()
    t.HAND_INDEX = 7
    t.update(record(AIR_MOUSE, 18, b9=1))
    t.update(record(AIR_MOUSE, 18, b7=1))
    assert t.hand_type == HandType.left
    assert t._logger.lines == ["Device status : hand changed: left"]
    assert DeviceStatus.HAND_INDEX == 9


def test_mapper_mode_is_decoded_only_when_its_byte_changed(status, monkeypatch):
    asked = []
    real = MapperMode.from_value

    def counting(value):
        asked.append(value)
        return real(value)

    monkeypatch.setattr(MapperMode, "from_value", counting)
    status.update(record(AIR_MOUSE, 18, b5=1))
    status.update(record(AIR_MOUSE, 18, b5=1, b1=4))
    assert asked == []
    status.update(record(AIR_MOUSE, 18, b5=3, b1=4))
    assert asked == [3]
    assert status._logger.lines == ["Device status : Device mode changed: 4",
                                    "Device status : mapper changed: " + str(real(3))]
