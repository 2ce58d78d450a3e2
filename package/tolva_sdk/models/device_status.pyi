from typing import List, Optional, Protocol, Union

from tolva_sdk.models.enums import BandMode, HandType, MapperMode, ScrollDirection

class _Logger(Protocol):
    def debug(self, msg: str) -> None: ...

class DeviceStatus:
    # Replaceable: the decoder prints its change lines through this object's debug().
    _logger: _Logger

    general_status: Optional[List[int]]
    air_mouse_status: Optional[List[int]]

    SNC_ENABLED_INDEX: int
    ACC_ENABLED_INDEX: int
    GYRO_ENABLED_INDEX: int
    QUATERNION_ENABLED_INDEX: int
    NAVIGATION_ENABLED_INDEX: int
    GESTURE_ENABLED_INDEX: int
    PRESSURE_ENABLED_INDEX: int
    LEVITAP_ENABLED_INDEX: int

    DEVICE_MODE_INDEX: int
    SENDS_NAVIGATION_TO_HID_ENABLED_INDEX: int
    SENDS_NAVIGATION_TO_APP_ENABLED_INDEX: int
    SENDS_GESTURE_TO_HID_ENABLED_INDEX: int
    CURRENT_MAPPER_MODE_INDEX: int
    HAND_INDEX: int
    POINTER_SPEED_X_INDEX: int
    POINTER_SPEED_Y_INDEX: int
    HID_FREQUENCY_INDEX: int
    SCROLL_SPEED_INDEX: int
    SCROLL_DIRECTION_INDEX: int
    BAND_MODE_INDEX: int

    def __init__(self) -> None: ...
    def update(self, data: Union[bytes, bytearray]) -> None: ...
    @property
    def is_navigation_enabled(self) -> bool: ...
    @property
    def device_mode(self) -> int: ...
    @property
    def is_gesture_enabled(self) -> bool: ...
    @property
    def is_pressure_enabled(self) -> bool: ...
    @property
    def is_snc_enabled(self) -> bool: ...
    @property
    def is_acc_enabled(self) -> bool: ...
    @property
    def is_gyro_enabled(self) -> bool: ...
    @property
    def is_quaternion_enabled(self) -> bool: ...
    @property
    def is_sends_navigation_to_app_enabled(self) -> bool: ...
    @property
    def is_sends_navigation_to_hid_enabled(self) -> bool: ...
    @property
    def is_sends_gesture_to_hid_enabled(self) -> bool: ...
    @property
    def is_levitap_enabled(self) -> bool: ...
    @property
    def hand_type(self) -> HandType: ...
    @property
    def pointer_speed_x(self) -> int: ...
    @property
    def pointer_speed_y(self) -> int: ...
    @property
    def scroll_speed(self) -> Optional[int]: ...
    @property
    def hid_frequency(self) -> Optional[int]: ...
    @property
    def band_mode(self) -> Optional[BandMode]: ...
    @property
    def current_mapper_mode(self) -> Optional[MapperMode]: ...
    @property
    def scroll_direction(self) -> ScrollDirection: ...
