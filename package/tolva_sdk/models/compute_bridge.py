"""ctypes binding of the native computation library's C interface.

A ComputeBridge owns one native computation handle: it feeds the handle BLE payloads,
registers Python callables as native callbacks and turns what the native side passes
back into Python values.
"""

from ctypes import POINTER, c_float, c_int, c_void_p, c_char_p, c_uint8, c_int32, c_size_t, Structure, c_char
import ctypes
from typing import Callable, List, Optional

from tolva_sdk._args import as_bool, as_int, require_optional_callable, require_payload, require_str
from tolva_sdk.models.enums import AirMouseButton, GestureType, ModelType
import tolva_sdk.models.tolva as tolvaModule

OnGestureDataReceivedCallback = Callable[[GestureType], None]
OnAirMouseButtonChangedReceivedCallback = Callable[[AirMouseButton], None]
OnNavigationDeltaReceivedCallback = Callable[[int, int], None]
OnChargingStateChangedCallback = Callable[[bool], None]
OnBatteryLevelChangedCallback = Callable[[int], None]

ComputationHandle = c_void_p

OnRawDataCallback = Callable[[int, List[float], int, float, List[float]], None]
# The native count is a size_t; reading it as such keeps the C signature exact.
OnRawDataCallbackC = ctypes.CFUNCTYPE(
    None, c_int, POINTER(c_float), c_size_t, c_int, c_float, POINTER(c_float)
)

OnPressureCallback = Callable[[int], None]
OnPressureCallbackC = ctypes.CFUNCTYPE(None, c_float)

GestureCallbackC = ctypes.CFUNCTYPE(None, c_int)

OnAirMouseButtonChangedCallbackC = ctypes.CFUNCTYPE(None, c_uint8)


class ByteBuffer(Structure):
    _fields_ = [("data", POINTER(c_uint8)), ("length", c_size_t)]


_INT32_MIN = -(2 ** 31)
_INT32_MAX = 2 ** 31 - 1


def _as_c_int(value, name):
    # ctypes truncates an int that does not fit silently; a wrong command id or data
    # type must not turn into another valid one.
    value = as_int(value, name)
    if value < _INT32_MIN or value > _INT32_MAX:
        raise OverflowError(f"{name} {value} does not fit a 32-bit signed int")
    return value


class ComputeBridge:
    _native_lib = None
    _snc_rms_count = 3

    def __init__(self, index, model_path="./", writable_path="./"):
        index = _as_c_int(index, "index")
        require_str(model_path, "model_path")
        require_str(writable_path, "writable_path")
        self._ensure_native_lib_loaded()
        self._initialize_native_lib()
        # Every wrapper ever handed to the native side stays referenced here for the
        # handle's life: the native side may still hold a pointer the slot attributes
        # no longer name (a replaced or refused registration), and handles are never
        # deleted.
        self._registered_callbacks = []
        handle = self._native_lib.create_computation(
            index, model_path.encode("utf-8"), writable_path.encode("utf-8")
        )
        if handle is None or handle == 0:
            raise RuntimeError("Failed to create computation")
        self._handle = handle

    @classmethod
    def _ensure_native_lib_loaded(cls):
        if cls._native_lib is not None:
            return
        cls._native_lib = tolvaModule.Tolva().get_native_library()
        if cls._native_lib is None:
            raise RuntimeError("Native library is not loaded")

    @classmethod
    def _initialize_native_lib(cls):
        lib = cls._native_lib
        lib.create_computation.argtypes = [c_int, c_char_p, c_char_p]
        lib.create_computation.restype = ComputationHandle
        lib.handle_data.argtypes = [ComputationHandle, POINTER(c_uint8), c_size_t]
        lib.handle_data.restype = None
        lib.is_data_needed.argtypes = [ComputationHandle, c_int]
        lib.is_data_needed.restype = ctypes.c_bool
        lib.set_on_snc_ready.argtypes = [ComputationHandle, OnRawDataCallbackC]
        lib.set_on_snc_ready.restype = None
        lib.set_on_imu_acc_ready.argtypes = [ComputationHandle, OnRawDataCallbackC]
        lib.set_on_imu_acc_ready.restype = None
        lib.set_on_imu_gyro_ready.argtypes = [ComputationHandle, OnRawDataCallbackC]
        lib.set_on_imu_gyro_ready.restype = None
        lib.set_on_pressure_ready.argtypes = [ComputationHandle, OnPressureCallbackC]
        lib.set_on_pressure_ready.restype = None
        lib.set_on_navigation_ready.argtypes = [ComputationHandle, ctypes.c_bool]
        lib.set_on_navigation_ready.restype = None
        lib.set_on_embedded_levitap_ready.argtypes = [ComputationHandle, ctypes.c_bool]
        lib.set_on_embedded_levitap_ready.restype = None
        lib.set_on_gesture_ready.argtypes = [ComputationHandle, GestureCallbackC]
        lib.set_on_gesture_ready.restype = None
        lib.set_on_airmouse_button_changed.argtypes = [ComputationHandle, OnAirMouseButtonChangedCallbackC]
        lib.set_on_airmouse_button_changed.restype = None
        lib.set_model_type.argtypes = [ComputationHandle, c_int]
        lib.set_model_type.restype = None
        lib.get_firmware_command.argtypes = [c_int32]
        lib.get_firmware_command.restype = ByteBuffer
        lib.free_firmware_buffer.argtypes = [POINTER(c_uint8)]
        lib.free_firmware_buffer.restype = None

    def is_data_needed(self, index):
        index = _as_c_int(index, "index")
        return bool(self._native_lib.is_data_needed(self._handle, index))

    def handle_data(self, data, length):
        require_payload(data, "data")
        length = as_int(length, "length")
        if length < 0:
            raise ValueError(f"length must not be negative, got {length}")
        if length > len(data):
            raise ValueError(f"length {length} exceeds the {len(data)} bytes of data")
        buf = (c_uint8 * length).from_buffer_copy(data)
        self._native_lib.handle_data(self._handle, buf, length)

    def _create_raw_callback_wrapper(self, callback, rms_count=0):
        rms_count = as_int(rms_count, "rms_count")

        def _native_cb(timestamp, data_ptr, data_len, frequency, frequency_std, rms_ptr):
            data = data_ptr[:data_len] if data_len else []
            rms = rms_ptr[:rms_count] if rms_count > 0 and rms_ptr else []
            callback(timestamp, data, frequency, frequency_std, rms)

        return OnRawDataCallbackC(_native_cb)

    def _keep(self, wrapper):
        self._registered_callbacks.append(wrapper)
        return wrapper

    def _set_raw_callback(self, setter_func, callback, rms_count=0):
        require_optional_callable(callback)
        if callback is None:
            setter_func(self._handle, ctypes.cast(0, OnRawDataCallbackC))
            return None
        wrapper = self._keep(self._create_raw_callback_wrapper(callback, rms_count))
        setter_func(self._handle, wrapper)
        return wrapper

    def set_on_snc_ready(self, callback):
        self._snc_callback_ref = self._set_raw_callback(
            self._native_lib.set_on_snc_ready, callback, self._snc_rms_count
        )

    def set_on_imu_acc_ready(self, callback):
        self._imu_acc_callback_ref = self._set_raw_callback(
            self._native_lib.set_on_imu_acc_ready, callback, 0
        )

    def set_on_imu_gyro_ready(self, callback):
        self._imu_gyro_callback_ref = self._set_raw_callback(
            self._native_lib.set_on_imu_gyro_ready, callback, 0
        )

    def set_on_pressure_ready(self, callback):
        require_optional_callable(callback)
        if callback is None:
            self._native_lib.set_on_pressure_ready(self._handle, ctypes.cast(0, OnPressureCallbackC))
            return

        def _native_cb(pressure_data):
            callback(pressure_data)

        wrapper = self._keep(OnPressureCallbackC(_native_cb))
        self._pressure_callback_ref = wrapper
        self._native_lib.set_on_pressure_ready(self._handle, wrapper)

    def set_on_navigation_ready(self, active):
        self._native_lib.set_on_navigation_ready(self._handle, ctypes.c_bool(as_bool(active)))

    def set_levitap_active(self, active):
        self._native_lib.set_on_embedded_levitap_ready(self._handle, ctypes.c_bool(as_bool(active)))

    def set_on_gesture_ready(self, callback):
        require_optional_callable(callback)
        if callback is None:
            self._native_lib.set_on_gesture_ready(self._handle, ctypes.cast(0, GestureCallbackC))
            return

        def _native_cb(gesture_type):
            callback(GestureType.from_value(gesture_type))

        wrapper = self._keep(GestureCallbackC(_native_cb))
        self._gesture_callback_ref = wrapper
        self._native_lib.set_on_gesture_ready(self._handle, wrapper)

    def set_on_button_changed(self, callback):
        require_optional_callable(callback)
        if callback is None:
            self._native_lib.set_on_airmouse_button_changed(
                self._handle, ctypes.cast(0, OnAirMouseButtonChangedCallbackC)
            )
            return

        def _native_cb(button):
            callback(AirMouseButton.from_value(button))

        wrapper = self._keep(OnAirMouseButtonChangedCallbackC(_native_cb))
        self._airmouse_button_callback_ref = wrapper
        self._native_lib.set_on_airmouse_button_changed(self._handle, wrapper)

    def set_model_type(self, model_type):
        code = _as_c_int(model_type.value_int, "model_type.value_int")
        self._native_lib.set_model_type(self._handle, c_int(code))

    @staticmethod
    def get_firmware_command_bytes(command):
        command = _as_c_int(command, "command")
        ComputeBridge._ensure_native_lib_loaded()
        ComputeBridge._initialize_native_lib()
        buf = ComputeBridge._native_lib.get_firmware_command(c_int32(command))
        result = bytes(ctypes.cast(buf.data, POINTER(c_uint8 * buf.length)).contents)
        ComputeBridge._native_lib.free_firmware_buffer(buf.data)
        return result


__test__ = {}
