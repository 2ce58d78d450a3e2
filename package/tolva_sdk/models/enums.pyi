from enum import Enum
from typing import Optional, Self, Union


class _UuidEnum(Enum):  # type: ignore[misc]  # a base without members of its own
    @classmethod
    def from_value(cls, uuid: object) -> Optional[Self]: ...

class TolvaRadioServicesUUID(_UuidEnum):
    _value_: str
    COMMAND_SERVICE = ...
    BATTERY_SERVICE = ...
    DFU_SERVICE = ...
    INFORMATION_SERVICE = ...

class TolvaCharacteristicUUID(_UuidEnum):
    _value_: str
    SNC_CHARACTERISTIC = ...
    IMU_CHARACTERISTIC = ...
    COMMAND_CHARACTERISTIC = ...
    LOGGING_CHARACTERISTIC = ...
    MESSAGE_CHARACTERISTIC = ...
    BATTERY_CHARACTERISTIC = ...
    CHARGING_STATE = ...
    DFU_WITHOUT_BONDS = ...
    FIRMWARE_CHARACTERISTIC = ...
    SERIAL_RIGHT_PART_CHARACTERISTIC = ...
    SERIAL_LEFT_PART_CHARACTERISTIC = ...

class FirmwareDataType(Enum):
    snc = 0
    imuQuaternion = 2
    imuGyro = 3
    imuAccelometer = 4
    navigation = 5
    embeddedGesture = 6
    embeddedPressure = 7
    embeddedLevitap = 8

class FirmwareCommand(Enum):
    _value_: int
    id: Optional[bytes]
    @property
    def command_id(self) -> int: ...
    enableSnc = ...
    disableSnc = ...
    enablePressure = ...
    disablePressure = ...
    enableImuAccRaw = ...
    disableImuAccRaw = ...
    enableImuGyro = ...
    disableImuGyro = ...
    enableImuQuaternion = ...
    disableImuQuaternion = ...
    enableNavigation = ...
    disableNavigation = ...
    enableGesture = ...
    disableGesture = ...
    enableEmbeddedLevitap = ...
    disableEmbeddedLevitap = ...
    sendFirmwareOutputTo = ...
    handType = ...

class FirmwareCallbacks(Enum):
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
    def from_data(cls, record: Union[bytes, bytearray, None]) -> Optional[FirmwareCallbacks]: ...

AIR_MOUSE_STATUS_CODE: int

class GestureType(Enum):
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
    def from_value(cls, code: object) -> Optional[GestureType]: ...

class AirMouseButton(Enum):
    press = 1
    release = 0
    @classmethod
    def from_value(cls, byte: object) -> Optional[AirMouseButton]: ...

class HandType(Enum):
    left = 1
    right = 0
    @property
    def op_code(self) -> int: ...

class FirmwareTarget(Enum):
    navigationToHid = 0
    navigationToApp = 1
    gestureToHid = 2
    @property
    def op_code(self) -> int: ...

class ModelType(Enum):
    airMouse = 0
    basicWithoutQuaternion = 1
    pressureEvaluation = 2
    embedded = 3
    weightEvaluation = 4
    @property
    def value_int(self) -> int: ...

class MapperMode(Enum):
    mouse = 0
    scroll = 1
    presentation = 2
    media = 3
    custom = 4
    def __str__(self) -> str: ...
    @classmethod
    def from_value(cls, byte: object) -> Optional[MapperMode]: ...

class BandMode(Enum):
    standard = 0
    airMouse = 1
    developer = 2
    def __str__(self) -> str: ...
    @classmethod
    def from_value(cls, byte: object) -> Optional[BandMode]: ...

class ScrollDirection(Enum):
    normal = 1
    reverse = 0
