import ctypes
from ctypes import CDLL, Structure, c_size_t, c_uint8, c_void_p
from typing import Any, Callable, ClassVar, List, Optional, Union

from tolva_sdk.models.enums import AirMouseButton, GestureType, ModelType

OnGestureDataReceivedCallback = Callable[[GestureType], None]
OnAirMouseButtonChangedReceivedCallback = Callable[[AirMouseButton], None]
OnNavigationDeltaReceivedCallback = Callable[[int, int], None]
OnChargingStateChangedCallback = Callable[[bool], None]
OnBatteryLevelChangedCallback = Callable[[int], None]

ComputationHandle = c_void_p

# Timestamp, samples (channel after channel), package rate, its spread, RMS per channel.
OnRawDataCallback = Callable[[int, List[float], int, float, List[float]], None]
OnRawDataCallbackC: type[ctypes._CFunctionType]

# The native pressure value arrives as a float in 0..1, the band's own pressure events as an int.
OnPressureCallback = Callable[[int], None]
OnPressureCallbackC: type[ctypes._CFunctionType]

GestureCallbackC: type[ctypes._CFunctionType]

OnAirMouseButtonChangedCallbackC: type[ctypes._CFunctionType]

class ByteBuffer(Structure):
    data: ctypes._Pointer[c_uint8]
    length: int

class ComputeBridge:
    _native_lib: ClassVar[Optional[CDLL]]
    _snc_rms_count: ClassVar[int]
    _handle: int

    def __init__(self, index: int, model_path: str = "./", writable_path: str = "./") -> None: ...
    @classmethod
    def _ensure_native_lib_loaded(cls) -> None: ...
    @classmethod
    def _initialize_native_lib(cls) -> None: ...
    def is_data_needed(self, index: int) -> bool: ...
    def handle_data(self, data: Union[bytes, bytearray], length: int) -> None: ...
    def set_on_snc_ready(self, callback: Optional[OnRawDataCallback]) -> None: ...
    def set_on_imu_acc_ready(self, callback: Optional[OnRawDataCallback]) -> None: ...
    def set_on_imu_gyro_ready(self, callback: Optional[OnRawDataCallback]) -> None: ...
    def set_on_pressure_ready(self, callback: Optional[OnPressureCallback]) -> None: ...
    def set_on_navigation_ready(self, active: bool) -> None: ...
    def set_levitap_active(self, active: bool) -> None: ...
    def set_on_gesture_ready(self, callback: Optional[OnGestureDataReceivedCallback]) -> None: ...
    def set_on_button_changed(
        self, callback: Optional[OnAirMouseButtonChangedReceivedCallback]
    ) -> None: ...
    def set_model_type(self, model_type: ModelType) -> None: ...
    @staticmethod
    def get_firmware_command_bytes(command: int) -> bytes: ...

__test__: dict[str, str]
