"""The SDK entry object: one per process, holds the native library and the BLE transport,
keeps one device object per band address and routes every band event to it."""

from __future__ import annotations

from bleak import BLEDevice
from tolva_sdk.models.compute_bridge import ComputeBridge
from tolva_sdk.models.enums import AirMouseButton, GestureType, HandType, FirmwareTarget
from tolva_sdk.service import RadioService, TolvaCharacteristicUUID
from tolva_sdk.libs import load_library
from ctypes import CDLL
from typing import Optional
import tolva_sdk.models.tolva_device as tolvaDeviceModule
from tolva_sdk.models.callbacks import RadioServiceDelegate, TolvaDelegate

from tolva_sdk._args import (
    as_bool, as_int, require_bytes, require_optional_bytes, require_payload, require_str,
)


class Tolva(RadioServiceDelegate):
    """The SDK's entry object: every ``Tolva()`` returns the one instance of the process.

    The first ``Tolva()`` loads the native library and creates the BLE transport. Each band
    that ``scan`` finds becomes a TolvaDevice, kept for the life of the process and handed to
    the delegate set with ``set_delegate``. Methods whose docstring starts with "Internal" are
    called by the transport, not by applications.
    """
    _instance = None
    _delegate: Optional[TolvaDelegate] = None
    _radio_service: Optional[RadioService] = None
    _tolva_devices: dict[str, tolvaDeviceModule.TolvaDevice] = {}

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
    def native_lib(self) -> Optional[CDLL]:
        """Get the loaded native library, or None if not loaded."""
        return self._native_lib

    def get_native_library(self) -> Optional[CDLL]:
        """The loaded native library (ctypes CDLL), or None if it could not be loaded."""
        return self._native_lib

    def send_general_command(self, device: tolvaDeviceModule.TolvaDevice, command: bytes):
        """Returns a coroutine (await it) that writes ``command`` to the band.

        ``command`` must be exactly bytes (checked at the call). It goes to the band's
        COMMAND characteristic as it is. A band that is not connected, or a failed write,
        is printed, not raised.
        """
        return self._send_general_command(device, require_bytes(command, "command"))

    async def _send_general_command(self, device, command):
        await self._radio_service.send_general_command(device, command)

    def get_firmware_command(self, command: int) -> bytes:
        """The bytes of the band command with the native id ``command``.

        ``command`` is an int, such as ``FirmwareCommand.enableSnc.value``; the member itself
        is refused with TypeError.
        """
        command = as_int(command, "command")
        return require_optional_bytes(
            ComputeBridge.get_firmware_command_bytes(command), "firmware command bytes")

    async def connect(self, device: tolvaDeviceModule.TolvaDevice):
        """Coroutine: connects the band and sets up its services; returns once done or failed.

        Takes a fixed 10 s pause after the link comes up. Progress and failure go to the
        delegate (``on_tolva_device_connecting``, ``..._connected``, ``..._connection_failed``);
        a failure is not raised. A new link switches on again the streams that the band's
        registered callbacks need.
        """
        is_tolva_device = isinstance(device, tolvaDeviceModule.TolvaDevice)
        was_connected = is_tolva_device and self._radio_service.is_connected(device)
        await self._radio_service.connect(device)
        # A new link starts with the band's streams off: switch on again what the
        # callbacks registered so far need.
        if is_tolva_device and not was_connected and self._radio_service.is_connected(device):
            await device._replay_enabled_streams()

    async def disconnect(self, device: tolvaDeviceModule.TolvaDevice):
        """Coroutine: disconnects the band; the delegate hears disconnecting and disconnected.

        On a band that is not connected (its link has dropped already, say) it only prints
        "Device ... is not connected", and the delegate hears nothing.
        """
        await self._radio_service.disconnect(device)

    async def scan(self):
        """Coroutine: starts scanning in the background and returns at once.

        Each band whose advertised name contains "Tolva" reaches the delegate's
        ``on_device_discovered`` once per scan. A scan already running is left as it is.
        """
        await self._radio_service.scan()

    async def stop_scan(self):
        """Coroutine: stops the scan that ``scan`` started; does nothing when none runs."""
        await self._radio_service.stop_scanning()

    def set_firmware_target(
        self, device: tolvaDeviceModule.TolvaDevice, firmware_target: FirmwareTarget, active: bool
    ):
        """Returns a coroutine (await it) switching the band's output ``firmware_target``.

        ``active`` switches it on or off.
        """
        return self._set_firmware_target(device, firmware_target, as_bool(active))

    async def _set_firmware_target(self, device, firmware_target, active):
        await self._radio_service.set_firmware_target(device, firmware_target, active)

    async def set_hand(self, device: tolvaDeviceModule.TolvaDevice, hand_type: HandType):
        """Coroutine: tells the band on which hand (HandType) it is worn."""
        await self._radio_service.set_hand(device, hand_type)

    def _registered(self, device_address):
        return self._tolva_devices.get(device_address)

    def on_ble_characteristic_discovered(
        self, device: tolvaDeviceModule.TolvaDevice, characteristic_uuid: TolvaCharacteristicUUID
    ):
        """Internal: the transport found a characteristic of the band; tells its TolvaDevice."""
        if device.address in self._tolva_devices:
            print(f"on_ble_characteristic_discovered: {str(device.name)}")
            self._tolva_devices[device.address].on_characteristic_discovered(characteristic_uuid)
        else:
            print(f"on_ble_characteristic_discovered: Device not found: {str(device.name)}")

    def on_pressure_data_received(self, device_address: str, pressure_data: int):
        """Internal: routes the band's pressure event to its TolvaDevice."""
        pressure_data = as_int(pressure_data, "pressure_data")
        require_str(device_address, "device_address")
        tolva_device = self._registered(device_address)
        if tolva_device is not None:
            tolva_device.on_pressure_data_received(pressure_data)

    def on_gesture_data_received(self, device_address: str, gesture_type: GestureType):
        """Internal: routes the band's gesture event to its TolvaDevice."""
        require_str(device_address, "device_address")
        tolva_device = self._registered(device_address)
        if tolva_device is not None:
            tolva_device.on_gesture_data_received(gesture_type)

    def on_airmouse_button_changed_received(self, device_address: str, airmouse_button: AirMouseButton):
        """Internal: routes the band's button event to its TolvaDevice."""
        require_str(device_address, "device_address")
        tolva_device = self._registered(device_address)
        if tolva_device is not None:
            tolva_device.on_airmouse_button_changed_received(airmouse_button)

    def on_device_status_updated(self, device_address: str, data: bytes):
        """Internal: routes the band's status record to its TolvaDevice."""
        require_str(device_address, "device_address")
        require_payload(data, "data")
        tolva_device = self._registered(device_address)
        if tolva_device is not None:
            tolva_device.on_device_status_updated(data)

    def handle_snc(self, device_address: str, data: bytes):
        """Internal: routes an SNC payload to the band's TolvaDevice."""
        require_str(device_address, "device_address")
        require_payload(data, "data")
        tolva_device = self._registered(device_address)
        if tolva_device is not None:
            tolva_device.handle_snc(data)

    def handle_imu(self, device_address: str, data: bytes):
        """Internal: routes an IMU payload to the band's TolvaDevice."""
        require_str(device_address, "device_address")
        require_payload(data, "data")
        tolva_device = self._registered(device_address)
        if tolva_device is not None:
            tolva_device.handle_imu(data)

    def on_navigation_delta_received(self, device_address: str, delta_x: int, delta_y: int):
        """Internal: routes the band's navigation delta to its TolvaDevice."""
        delta_x = as_int(delta_x, "delta_x")
        delta_y = as_int(delta_y, "delta_y")
        require_str(device_address, "device_address")
        tolva_device = self._registered(device_address)
        if tolva_device is not None:
            tolva_device.on_navigation_delta_received(delta_x, delta_y)

    def on_charging_state_changed(self, device_address: str, is_charging: bool):
        """Internal: routes the band's charging state to its TolvaDevice."""
        is_charging = as_bool(is_charging)
        require_str(device_address, "device_address")
        tolva_device = self._registered(device_address)
        if tolva_device is not None:
            tolva_device.on_charging_state_changed(is_charging)

    def on_serial_number_right_part_received(self, device_address: str, serial_number: int):
        """Internal: routes the band's serial number's right part to its TolvaDevice."""
        serial_number = as_int(serial_number, "serial_number")
        require_str(device_address, "device_address")
        tolva_device = self._registered(device_address)
        if tolva_device is not None:
            tolva_device.on_serial_number_right_part_received(serial_number)

    def on_serial_number_left_part_received(self, device_address: str, serial_number: int):
        """Internal: routes the band's serial number's left part to its TolvaDevice."""
        serial_number = as_int(serial_number, "serial_number")
        require_str(device_address, "device_address")
        tolva_device = self._registered(device_address)
        if tolva_device is not None:
            tolva_device.on_serial_number_left_part_received(serial_number)

    def on_firmware_version_received(self, device_address: str, version: str):
        """Internal: routes the band's firmware version to its TolvaDevice."""
        require_str(device_address, "device_address")
        require_str(version, "version")
        tolva_device = self._registered(device_address)
        if tolva_device is not None:
            tolva_device.on_firmware_version_received(version)

    def on_battery_level_changed(self, device_address: str, level: int):
        """Internal: routes the band's battery level to its TolvaDevice."""
        level = as_int(level, "level")
        require_str(device_address, "device_address")
        tolva_device = self._registered(device_address)
        if tolva_device is not None:
            tolva_device.on_battery_level_changed(level)

    def _create_device(self, device: BLEDevice) -> tolvaDeviceModule.TolvaDevice:
        if device.address in self._tolva_devices:
            return self._tolva_devices[device.address]
        tolva_device = tolvaDeviceModule.TolvaDevice(device)
        self._tolva_devices[device.address] = tolva_device
        return tolva_device

    def set_delegate(self, delegate: TolvaDelegate):
        """Sets the application's TolvaDelegate (None stops the calls); replays no past event."""
        self._delegate = delegate

    def on_device_discovered(self, device: BLEDevice):
        """Internal: the transport found a band; registers its TolvaDevice, tells the delegate."""
        tolva_device = self._create_device(device)
        if self._delegate:
            self._delegate.on_device_discovered(tolva_device)

    def on_tolva_device_disconnected(self, device: BLEDevice):
        """Internal: passes the transport's report on to the delegate."""
        if device.address in self._tolva_devices and self._delegate:
            self._delegate.on_tolva_device_disconnected(device)

    def on_tolva_device_disconnecting(self, device: BLEDevice):
        """Internal: passes the transport's report on to the delegate."""
        if device.address in self._tolva_devices and self._delegate:
            self._delegate.on_tolva_device_disconnecting(device)

    def on_tolva_device_connected(self, device: BLEDevice):
        """Internal: passes the transport's report on to the delegate."""
        if device.address in self._tolva_devices and self._delegate:
            self._delegate.on_tolva_device_connected(device)

    def on_tolva_device_connecting(self, device: BLEDevice):
        """Internal: passes the transport's report on to the delegate."""
        if device.address in self._tolva_devices and self._delegate:
            self._delegate.on_tolva_device_connecting(device)

    def on_tolva_device_connection_failed(self, device: BLEDevice, error: str):
        """Internal: passes the transport's report on to the delegate."""
        require_str(error, "error")
        if device.address in self._tolva_devices and self._delegate:
            self._delegate.on_tolva_device_connection_failed(device, error)

    def on_bluetooth_state_changed(self, state: bool):
        """Internal: passes the adapter's on/off state on to the delegate."""
        state = as_bool(state)
        if self._delegate:
            self._delegate.on_bluetooth_state_changed(state)
