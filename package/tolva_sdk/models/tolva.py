"""The SDK entry object: one per process, holds the native library and the BLE transport."""

from bleak import BLEDevice
from tolva_sdk.models.compute_bridge import ComputeBridge
from tolva_sdk.models.enums import AirMouseButton, GestureType, HandType, FirmwareTarget
from tolva_sdk.service import RadioService, TolvaCharacteristicUUID
from tolva_sdk.libs import load_library
from ctypes import CDLL
from typing import Optional
import tolva_sdk.models.tolva_device as tolvaDeviceModule
from tolva_sdk.models.callbacks import RadioServiceDelegate, TolvaDelegate

from tolva_sdk._args import as_int


class Tolva(RadioServiceDelegate):
    _instance = None
    _delegate: Optional[TolvaDelegate] = None
    _radio_service: Optional[RadioService] = None
    _tolva_devices: "dict[str, tolvaDeviceModule.TolvaDevice]" = {}

    def __new__(cls, *args, **kwargs):
        if cls._instance is None:
            instance = super().__new__(cls)
            cls._instance = instance
            instance._initialized = False
        return cls._instance

    def __init__(self):
        if getattr(self, "_initialized", False):
            return
        self._native_lib = None
        self._load_native_library()
        self._radio_service = RadioService(delegate=self)
        self._initialized = True

    def _load_native_library(self):
        """Load the native library for the current platform.
        This will automatically detect the platform and load the correct .dll/.so/.dylib"""
        try:
            self._native_lib = load_library("TolvaSDK", "TolvaSDK")
            print(f"Native library loaded: {self._native_lib}")
        except (FileNotFoundError, OSError) as error:
            print(f"Warning: Could not load native library: {error}")
            self._native_lib = None

    @property
    def native_lib(self):
        """Get the loaded native library, or None if not loaded."""
        return self._native_lib

    def get_native_library(self):
        return self._native_lib

    def get_firmware_command(self, command):
        command = as_int(command, "command")
        result = ComputeBridge.get_firmware_command_bytes(command)
        if result is not None and not isinstance(result, bytes):
            raise TypeError(f"firmware command bytes must be bytes, not {type(result).__name__}")
        return result
