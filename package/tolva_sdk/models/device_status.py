"""The band's status records: the last general and air-mouse record, their changes
logged field by field, and read-only properties decoding single fields."""

from __future__ import annotations

from typing import Any, List, Optional

from tolva_sdk._args import require_payload, require_str
from tolva_sdk.models.enums import BandMode, HandType, MapperMode, ScrollDirection


class _DummyLogger:
    def debug(self, msg: str):
        print(require_str(msg, "msg"))


def _flag_text(value):
    return "True" if value == 1 else "False"


def _decimal_text(value):
    return str(value)


def _mapper_text(value):
    return str(MapperMode.from_value(value))


def _hand_text(value):
    return "left" if value == 1 else "right"


class DeviceStatus:
    _logger = _DummyLogger()

    general_status: Optional[List[int]]
    air_mouse_status: Optional[List[int]]

    SNC_ENABLED_INDEX = 14
    ACC_ENABLED_INDEX = 6
    GYRO_ENABLED_INDEX = 5
    QUATERNION_ENABLED_INDEX = 4
    NAVIGATION_ENABLED_INDEX = 10
    GESTURE_ENABLED_INDEX = 11
    PRESSURE_ENABLED_INDEX = 15
    LEVITAP_ENABLED_INDEX = 19

    DEVICE_MODE_INDEX = 1
    SENDS_NAVIGATION_TO_HID_ENABLED_INDEX = 2
    SENDS_NAVIGATION_TO_APP_ENABLED_INDEX = 3
    SENDS_GESTURE_TO_HID_ENABLED_INDEX = 4
    CURRENT_MAPPER_MODE_INDEX = 5
    HAND_INDEX = 9
    POINTER_SPEED_X_INDEX = 10
    POINTER_SPEED_Y_INDEX = 11
    HID_FREQUENCY_INDEX = 14
    SCROLL_SPEED_INDEX = 15
    SCROLL_DIRECTION_INDEX = 16
    BAND_MODE_INDEX = 17

    # Watched fields in logging order: (position constant, log prefix, value text).
    _GENERAL_FIELDS = (
        ("NAVIGATION_ENABLED_INDEX", "Device status : Navigation enabled changed: ", _flag_text),
        ("GESTURE_ENABLED_INDEX", "Device status : Gesture enabled changed: ", _flag_text),
        ("PRESSURE_ENABLED_INDEX", "Device status : Pressure enabled changed: ", _flag_text),
        ("SNC_ENABLED_INDEX", "Device status : SNC enabled changed: ", _flag_text),
        ("ACC_ENABLED_INDEX", "Device status : Accelerometer enabled changed: ", _flag_text),
        ("GYRO_ENABLED_INDEX", "Device status : Gyro enabled changed: ", _flag_text),
        ("QUATERNION_ENABLED_INDEX", "Device status : Quaternion enabled changed: ", _flag_text),
        ("LEVITAP_ENABLED_INDEX", "Device status : Levitap enabled changed: ", _flag_text),
    )
    _AIR_MOUSE_FIELDS = (
        ("DEVICE_MODE_INDEX", "Device status : Device mode changed: ", _decimal_text),
        ("SENDS_NAVIGATION_TO_APP_ENABLED_INDEX", "Device status : Sends navigation to app changed: ", _flag_text),
        ("SENDS_NAVIGATION_TO_HID_ENABLED_INDEX", "Device status : Sends navigation to HID changed: ", _flag_text),
        ("SENDS_GESTURE_TO_HID_ENABLED_INDEX", "Device status : Sends gesture to HID changed: ", _flag_text),
        ("CURRENT_MAPPER_MODE_INDEX", "Device status : mapper changed: ", _mapper_text),
        ("HAND_INDEX", "Device status : hand changed: ", _hand_text),
        ("POINTER_SPEED_X_INDEX", "Device status : pointer speed x changed: ", _decimal_text),
        ("POINTER_SPEED_Y_INDEX", "Device status : pointer speed y changed: ", _decimal_text),
        ("SCROLL_SPEED_INDEX", "Device status : scrollSpeed changed: ", _decimal_text),
        ("HID_FREQUENCY_INDEX", "Device status : hidFrequency changed: ", _decimal_text),
        ("SCROLL_DIRECTION_INDEX", "Device status : scrollDirection changed: ", _decimal_text),
        ("BAND_MODE_INDEX", "Device status : bandMode changed: ", _decimal_text),
    )

    def __init__(self):
        self.general_status = None
        self.air_mouse_status = None

    def update(self, data: bytes):
        require_payload(data, "data")
        if len(data) == 0:
            return None
        record = list(data)
        if record[0] == 1:
            attribute, fields = "general_status", self._GENERAL_FIELDS
        elif record[0] == 2:
            attribute, fields = "air_mouse_status", self._AIR_MOUSE_FIELDS
        else:
            return None
        old = getattr(self, attribute)
        setattr(self, attribute, record)
        if old is None:
            return None
        for constant, prefix, text in fields:
            position = getattr(self, constant)
            # A short record carries no value for the fields past its end: nothing to
            # compare there, and the records after it are compared as usual.
            if position >= len(old) or position >= len(record):
                continue
            if old[position] != record[position]:
                self._logger.debug(prefix + text(record[position]))
        return None

    def _byte(self, record: Any, constant: str) -> Optional[int]:
        """The record's byte at the constant's position, or None when the record is
        missing or ends before that position."""
        if not record:
            return None
        position = getattr(self, constant)
        if position >= len(record):
            return None
        return record[position]

    def _general_flag(self, constant: str) -> bool:
        return self._byte(self.general_status, constant) == 1

    def _air_mouse_flag(self, constant: str) -> bool:
        return self._byte(self.air_mouse_status, constant) == 1

    @property
    def is_navigation_enabled(self) -> bool:
        return self._general_flag("NAVIGATION_ENABLED_INDEX")

    @property
    def device_mode(self) -> int:
        value = self._byte(self.air_mouse_status, "DEVICE_MODE_INDEX")
        return -1 if value is None else value

    @property
    def is_gesture_enabled(self) -> bool:
        return self._general_flag("GESTURE_ENABLED_INDEX")

    @property
    def is_pressure_enabled(self) -> bool:
        return self._general_flag("PRESSURE_ENABLED_INDEX")

    @property
    def is_snc_enabled(self) -> bool:
        return self._general_flag("SNC_ENABLED_INDEX")

    @property
    def is_acc_enabled(self) -> bool:
        return self._general_flag("ACC_ENABLED_INDEX")

    @property
    def is_gyro_enabled(self) -> bool:
        return self._general_flag("GYRO_ENABLED_INDEX")

    @property
    def is_quaternion_enabled(self) -> bool:
        return self._general_flag("QUATERNION_ENABLED_INDEX")

    @property
    def is_sends_navigation_to_app_enabled(self) -> bool:
        return self._air_mouse_flag("SENDS_NAVIGATION_TO_APP_ENABLED_INDEX")

    @property
    def is_sends_navigation_to_hid_enabled(self) -> bool:
        return self._air_mouse_flag("SENDS_NAVIGATION_TO_HID_ENABLED_INDEX")

    @property
    def is_sends_gesture_to_hid_enabled(self) -> bool:
        return self._air_mouse_flag("SENDS_GESTURE_TO_HID_ENABLED_INDEX")

    @property
    def is_levitap_enabled(self) -> bool:
        return self._general_flag("LEVITAP_ENABLED_INDEX")

    @property
    def hand_type(self) -> HandType:
        if self._air_mouse_flag("HAND_INDEX"):
            return HandType.left
        return HandType.right

    @property
    def pointer_speed_x(self) -> int:
        value = self._byte(self.air_mouse_status, "POINTER_SPEED_X_INDEX")
        return 0 if value is None else value

    @property
    def pointer_speed_y(self) -> int:
        value = self._byte(self.air_mouse_status, "POINTER_SPEED_Y_INDEX")
        return 0 if value is None else value

    @property
    def scroll_speed(self) -> Optional[int]:
        return self._byte(self.air_mouse_status, "SCROLL_SPEED_INDEX")

    @property
    def hid_frequency(self) -> Optional[int]:
        return self._byte(self.air_mouse_status, "HID_FREQUENCY_INDEX")

    @property
    def band_mode(self) -> Optional[BandMode]:
        value = self._byte(self.air_mouse_status, "BAND_MODE_INDEX")
        if value is None:
            return None
        return BandMode.from_value(value)

    @property
    def current_mapper_mode(self) -> MapperMode:
        value = self._byte(self.air_mouse_status, "CURRENT_MAPPER_MODE_INDEX")
        return MapperMode.from_value(0 if value is None else value)

    @property
    def scroll_direction(self) -> ScrollDirection:
        if self._air_mouse_flag("SCROLL_DIRECTION_INDEX"):
            return ScrollDirection.normal
        return ScrollDirection.reverse
