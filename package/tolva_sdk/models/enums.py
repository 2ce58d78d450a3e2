"""Enumerations shared by the transport, the device object, the status decoder and the bridge.

Every member is a plain enumeration member: hashable, distinct, truthy, compared with ``==``.
The lookups (``from_value``, ``from_data``) answer None for a code they do not hold and
never raise for one.
"""

from enum import Enum

# All of the band's services and characteristics share one vendor base; only the short
# number in the first group differs. Texts are lowercase, as bleak reports them.
_UUID_BASE = "0000{:04x}-746f-6c76-612d-62616e640000"


def _uuid(short):
    return _UUID_BASE.format(short)


class _UuidEnum(Enum):
    @classmethod
    def from_value(cls, uuid):
        """The member for a UUID text in any letter case, else None."""
        if not isinstance(uuid, str):
            return None
        uuid = uuid.lower()
        for member in cls:
            if member.value == uuid:
                return member
        return None


class TolvaRadioServicesUUID(_UuidEnum):
    COMMAND_SERVICE = _uuid(0xA000)
    BATTERY_SERVICE = _uuid(0xB000)
    DFU_SERVICE = _uuid(0xD000)
    INFORMATION_SERVICE = _uuid(0xE000)


class TolvaCharacteristicUUID(_UuidEnum):
    SNC_CHARACTERISTIC = _uuid(0xA001)
    IMU_CHARACTERISTIC = _uuid(0xA002)
    COMMAND_CHARACTERISTIC = _uuid(0xA003)
    LOGGING_CHARACTERISTIC = _uuid(0xA004)
    MESSAGE_CHARACTERISTIC = _uuid(0xA005)
    BATTERY_CHARACTERISTIC = _uuid(0xB001)
    CHARGING_STATE = _uuid(0xB002)
    DFU_WITHOUT_BONDS = _uuid(0xD001)
    FIRMWARE_CHARACTERISTIC = _uuid(0xE001)
    SERIAL_RIGHT_PART_CHARACTERISTIC = _uuid(0xE002)
    SERIAL_LEFT_PART_CHARACTERISTIC = _uuid(0xE003)


class FirmwareDataType(Enum):
    """The band's switchable data streams; the value is the native DataType code."""

    snc = 0
    imuQuaternion = 2
    imuGyro = 3
    imuAccelometer = 4
    navigation = 5
    embeddedGesture = 6
    embeddedPressure = 7
    embeddedLevitap = 8


class FirmwareCommand(Enum):
    """Band commands. The value is the id in the native command table, ``id`` the bytes sent.

    The native table gives its rows no names, so which row each member stands for is our own
    reading of the table (stream switches are the opcode 06/07 on/off pairs).
    """

    def __new__(cls, command_id, hex_bytes):
        member = object.__new__(cls)
        member._value_ = command_id
        member.id = bytes.fromhex(hex_bytes)
        return member

    @property
    def command_id(self):
        return self._value_

    enableSnc = (3, "07 00 01")
    disableSnc = (4, "07 00 00")
    enablePressure = (20, "07 07 01")
    disablePressure = (21, "07 07 00")
    enableImuAccRaw = (5, "07 01 01")
    disableImuAccRaw = (6, "07 01 00")
    enableImuGyro = (7, "07 02 01")
    disableImuGyro = (8, "07 02 00")
    enableImuQuaternion = (9, "07 03 01")
    disableImuQuaternion = (10, "07 03 00")
    enableNavigation = (0, "06 00 01")
    disableNavigation = (1, "06 00 00")
    enableGesture = (18, "06 01 01")
    disableGesture = (19, "06 01 00")
    enableEmbeddedLevitap = (16, "07 08 01")
    disableEmbeddedLevitap = (17, "07 08 00")
    # Templates: byte 1 (and for the output target byte 2) is filled in before sending.
    sendFirmwareOutputTo = (39, "45 00 00")
    handType = (36, "51 00")


class FirmwareCallbacks(Enum):
    """Kinds of the band's COMMAND event records; the value is the record's first byte."""

    NONE = 0x00
    DEVICE_STATUS = 0x01
    STOP_ADVERTISING = 0x10
    FIRMWARE_CRASH = 0x11
    RESET_FUEL_GAUGE = 0x12
    BAND_CONNECTION_STATUS = 0x13
    MAPPER_UPDATED = 0x14
    SAMPLE_TYPE_CHANGED = 0x15
    GESTURE_TAP = 0x20
    GESTURE_DOUBLE_TAP = 0x21
    GESTURE_TWIST = 0x22
    GESTURE_DOUBLE_TWIST = 0x23
    GESUTURE_RELEASE = 0x24
    PRESSURE = 0x30
    NAVIGATION_DELTA = 0x31
    NAVIGATION_DIRECTION = 0x32

    @classmethod
    def from_data(cls, record):
        """The kind of a COMMAND record, or None for an empty or unknown record."""
        if not record:
            return None
        return _CALLBACK_BY_CODE.get(record[0])


# A status record starts with its own kind, 1 (general) or 2 (air-mouse), and the status
# decoder reads that same byte, so both first bytes classify as a status record.
AIR_MOUSE_STATUS_CODE = 0x02
_CALLBACK_BY_CODE = {member.value: member for member in FirmwareCallbacks}
_CALLBACK_BY_CODE[AIR_MOUSE_STATUS_CODE] = FirmwareCallbacks.DEVICE_STATUS


class GestureType(Enum):
    """Gestures: the band's own (TAP, DOUBLE_TAP, TWIST, DOUBLE_TWIST) and the native ones."""

    NONE = "None"
    TAP = "Tap"
    DOUBLE_TAP = "DoubleTap"
    TWIST = "Twist"
    DOUBLE_TWIST = "DoubleTwist"
    MIDDLE_TAP = "MiddleTap"
    INDEX_TAP = "IndexTap"
    THUMB = "Thumb"
    SNAP = "Snap"
    BLOOM = "Bloom"
    PINKY_TAP = "PinkyTap"
    DOUBLE_INDEX_TAP = "DoubleIndexTap"
    DOUBLE_MIDDLE_TAP = "DoubleMiddleTap"
    SWIPE_LEFT = "SwipeLeft"
    SWIPE_RIGHT = "SwipeRight"
    LONG_PRESS = "LongPress"
    FITTING = "Fitting"
    PINCHING = "Pinching"

    @classmethod
    def from_value(cls, code):
        """The member for a native gesture code, None for a code the library does not define."""
        return _GESTURE_BY_NATIVE_CODE.get(code) if isinstance(code, int) else None


_GESTURE_BY_NATIVE_CODE = {
    0: GestureType.NONE,
    1: GestureType.MIDDLE_TAP,
    2: GestureType.INDEX_TAP,
    3: GestureType.THUMB,
    4: GestureType.SNAP,
    5: GestureType.BLOOM,
    6: GestureType.PINKY_TAP,
    7: GestureType.TWIST,
    8: GestureType.DOUBLE_INDEX_TAP,
    9: GestureType.DOUBLE_MIDDLE_TAP,
    10: GestureType.SWIPE_LEFT,
    11: GestureType.SWIPE_RIGHT,
    12: GestureType.LONG_PRESS,
    13: GestureType.FITTING,
    14: GestureType.PINCHING,
}


def _byte_code(value):
    """An int code from an int or from a one-byte bytes object (ctypes hands c_char as bytes)."""
    if isinstance(value, (bytes, bytearray)):
        return value[0] if len(value) == 1 else None
    if isinstance(value, int):
        return value
    return None


def _member_with_value(enum_class, code):
    if code is None:
        return None
    for member in enum_class:
        if member.value == code:
            return member
    return None


class AirMouseButton(Enum):
    press = 1
    release = 0

    @classmethod
    def from_value(cls, byte):
        return _member_with_value(cls, _byte_code(byte))


class HandType(Enum):
    # Op codes follow the band's own status record, where 1 means the left hand.
    left = 1
    right = 0

    @property
    def op_code(self):
        return self._value_


class FirmwareTarget(Enum):
    """Where the band sends an output; the op code is byte 1 of the output-target command."""

    navigationToHid = 0
    navigationToApp = 1
    gestureToHid = 2

    @property
    def op_code(self):
        return self._value_


class ModelType(Enum):
    """Recognition models; the value is the native ModelType code."""

    airMouse = 0
    basicWithoutQuaternion = 1
    pressureEvaluation = 2
    embedded = 3
    weightEvaluation = 4

    @property
    def value_int(self):
        return self._value_


class MapperMode(Enum):
    mouse = 0
    scroll = 1
    presentation = 2
    media = 3
    custom = 4

    def __str__(self):
        return self.name

    @classmethod
    def from_value(cls, byte):
        return _member_with_value(cls, _byte_code(byte))


class BandMode(Enum):
    standard = 0
    airMouse = 1
    developer = 2

    def __str__(self):
        return self.name

    @classmethod
    def from_value(cls, byte):
        return _member_with_value(cls, _byte_code(byte))


class ScrollDirection(Enum):
    normal = 1
    reverse = 0
