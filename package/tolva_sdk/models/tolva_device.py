"""One band as the application sees it: its identity and state, its callbacks, its
computation handle, and the switching of the band's data streams."""

from __future__ import annotations

import asyncio
from typing import Callable, Optional

from bleak.backends.device import BLEDevice

from tolva_sdk._args import (
    as_bool,
    as_int,
    require_optional_bytes,
    require_optional_callable,
    require_payload,
    require_str,
)
from tolva_sdk.models.enums import (
    AirMouseButton,
    FirmwareCommand,
    FirmwareDataType,
    FirmwareTarget,
    GestureType,
    HandType,
    ModelType,
)
from tolva_sdk.models.device_status import DeviceStatus
import tolva_sdk.models.tolva as tolvaModule
import tolva_sdk.models.compute_bridge as computeBridgeModule
from tolva_sdk.service.radio_service import TolvaRadioServicesUUID, TolvaCharacteristicUUID


class TolvaDevice(BLEDevice):
    """One band, as ``Tolva`` found it and handed it to ``on_device_discovered``.

    Keeps the band's identity, battery and charging state and its status records
    (``device_status``), and calls the application's callbacks. ``connect``,
    ``disconnect``, ``get_firmware_command`` and every ``set_...`` method return
    coroutines: await them, or nothing happens. The setters of the data callbacks (SNC,
    IMU, pressure, navigation, gesture, button) and ``set_levitap_active`` also switch
    the band's data streams on or off as needed; set before connecting, they take effect
    on connecting. None clears a callback. Callbacks run on the event loop, inside the
    notification that brought the data: keep them short. Methods whose docstring starts
    with "Internal" are called by ``Tolva``, not by applications.
    """
    def __init__(self, ble_device: BLEDevice):
        BLEDevice.__init__(self, ble_device.address, ble_device.name, ble_device.details)

        self._characteristic_status = {
            TolvaCharacteristicUUID.SNC_CHARACTERISTIC: False,
            TolvaCharacteristicUUID.IMU_CHARACTERISTIC: False,
            TolvaCharacteristicUUID.COMMAND_CHARACTERISTIC: False,
            TolvaCharacteristicUUID.LOGGING_CHARACTERISTIC: False,
            TolvaCharacteristicUUID.MESSAGE_CHARACTERISTIC: False,
            TolvaCharacteristicUUID.BATTERY_CHARACTERISTIC: False,
            TolvaCharacteristicUUID.FIRMWARE_CHARACTERISTIC: False,
            TolvaCharacteristicUUID.SERIAL_RIGHT_PART_CHARACTERISTIC: False,
            TolvaCharacteristicUUID.SERIAL_LEFT_PART_CHARACTERISTIC: False,
            TolvaCharacteristicUUID.DFU_WITHOUT_BONDS: False,
            TolvaCharacteristicUUID.CHARGING_STATE: False,
        }
        self._service_status = {
            TolvaRadioServicesUUID.COMMAND_SERVICE: False,
            TolvaRadioServicesUUID.BATTERY_SERVICE: False,
            TolvaRadioServicesUUID.DFU_SERVICE: False,
            TolvaRadioServicesUUID.INFORMATION_SERVICE: False,
        }
        self._state_enabled = {
            FirmwareDataType.snc: False,
            FirmwareDataType.imuQuaternion: False,
            FirmwareDataType.imuGyro: False,
            FirmwareDataType.imuAccelometer: False,
            FirmwareDataType.navigation: False,
            FirmwareDataType.embeddedGesture: False,
            FirmwareDataType.embeddedPressure: False,
            FirmwareDataType.embeddedLevitap: False,
        }

        self._on_pressure_ready = None
        self._on_gesture_ready = None
        self._on_airmouse_button_changed_ready = None
        self._on_navigation_ready = None
        self._on_charging_state_changed = None
        self._on_battery_level_changed = None
        self._on_snc_ready = None
        self._on_imu_acc_ready = None
        self._on_imu_gyro_ready = None
        self._serial_number_right_part = None
        self._serial_number_left_part = None
        self._firmware_version = None

        self.device_status = DeviceStatus()

        self._compute_bridge = computeBridgeModule.ComputeBridge(
            0, "./models/model.tflite", "./models/model.tflite"
        )
        self._compute_bridge.set_model_type(ModelType.embedded)

    def _is_command_characteristic_ready(self):
        return self._characteristic_status[TolvaCharacteristicUUID.COMMAND_CHARACTERISTIC]

    # Connection and band commands, all through the entry object.

    async def connect(self):
        """Coroutine: connects this band, as ``Tolva().connect(self)`` does."""
        await tolvaModule.Tolva().connect(self)

    async def disconnect(self):
        """Coroutine: disconnects this band, as ``Tolva().disconnect(self)`` does."""
        await tolvaModule.Tolva().disconnect(self)

    def set_firmware_target(self, firmware_target: FirmwareTarget, active: bool):
        """Returns a coroutine (await it) switching the band's output ``firmware_target``.

        ``active`` switches it on or off. Does nothing until the band's COMMAND
        characteristic was found on connecting.
        """
        return self._set_firmware_target(firmware_target, as_bool(active))

    async def _set_firmware_target(self, firmware_target, active):
        if self._is_command_characteristic_ready():
            await tolvaModule.Tolva().set_firmware_target(self, firmware_target, active)

    async def set_hand(self, hand_type: HandType):
        """Coroutine: tells the band on which hand (HandType) it is worn.

        Does nothing until the band's COMMAND characteristic was found on connecting.
        """
        if self._is_command_characteristic_ready():
            await tolvaModule.Tolva().set_hand(self, hand_type)

    def set_on_charging_state_changed(
        self, callback: computeBridgeModule.OnChargingStateChangedCallback
    ):
        """Coroutine (await it, or nothing is registered): sets the charging callback.

        ``callback(is_charging: bool)`` runs at each charging-state report of the band, the
        one read on connecting included: set it before ``connect`` to hear that one. None
        clears it.
        """
        return self._store_callback("_on_charging_state_changed", require_optional_callable(callback))

    def set_on_battery_level_changed(
        self, callback: computeBridgeModule.OnBatteryLevelChangedCallback
    ):
        """Coroutine (await it, or nothing is registered): sets the battery callback.

        ``callback(level: int)`` runs at each battery report of the band (``level`` is the
        band's battery byte, 0-255), the one read on connecting included: set it before
        ``connect`` to hear that one. None clears it.
        """
        return self._store_callback("_on_battery_level_changed", require_optional_callable(callback))

    async def _store_callback(self, slot, callback):
        setattr(self, slot, callback)

    # Band events, called by the entry object with what the transport decoded.

    def on_pressure_data_received(self, pressure_data: int):
        """Internal: the band's pressure event; calls the pressure callback."""
        pressure_data = as_int(pressure_data, "pressure_data")
        if self._on_pressure_ready:
            self._on_pressure_ready(pressure_data)

    def on_gesture_data_received(self, gesture_type: GestureType):
        """Internal: the band's gesture event; calls the gesture callback."""
        if self._on_gesture_ready:
            self._on_gesture_ready(gesture_type)

    def on_airmouse_button_changed_received(self, airmouse_button: AirMouseButton):
        """Internal: the band's button event; calls the button callback."""
        if self._on_airmouse_button_changed_ready:
            self._on_airmouse_button_changed_ready(airmouse_button)

    def on_navigation_delta_received(self, delta_x: int, delta_y: int):
        """Internal: the band's navigation delta; calls the navigation callback."""
        delta_x = as_int(delta_x, "delta_x")
        delta_y = as_int(delta_y, "delta_y")
        if self._on_navigation_ready:
            self._on_navigation_ready(delta_x, delta_y)

    def on_charging_state_changed(self, is_charging: bool):
        """Internal: stores the band's charging state and calls its callback."""
        is_charging = as_bool(is_charging)
        self._is_charging = is_charging
        if self._on_charging_state_changed:
            self._on_charging_state_changed(is_charging)

    def on_battery_level_changed(self, level: int):
        """Internal: stores the band's battery level and calls its callback."""
        level = as_int(level, "level")
        self._battery_level = level
        if self._on_battery_level_changed:
            self._on_battery_level_changed(level)

    def on_serial_number_right_part_received(self, serial_number: int):
        """Internal: stores the right part of the serial number."""
        self._serial_number_right_part = as_int(serial_number, "serial_number")

    def on_serial_number_left_part_received(self, serial_number: int):
        """Internal: stores the left part of the serial number."""
        self._serial_number_left_part = as_int(serial_number, "serial_number")

    def on_firmware_version_received(self, version: str):
        """Internal: stores the band's firmware version."""
        self._firmware_version = require_str(version, "version")

    def on_characteristic_discovered(self, characteristic_uuid: TolvaCharacteristicUUID):
        """Internal: records that the band has this characteristic."""
        print(f"Characteristic discovered: {characteristic_uuid}")
        self._characteristic_status[characteristic_uuid] = True

    def on_device_status_updated(self, data: bytes):
        """Internal: hands a status record to ``device_status``."""
        self.device_status.update(data)

    def handle_snc(self, data: bytes):
        """Internal: feeds an SNC payload to the native computation."""
        self._handle_data(require_payload(data, "data"))

    def handle_imu(self, data: bytes):
        """Internal: feeds an IMU payload to the native computation."""
        self._handle_data(require_payload(data, "data"))

    def _handle_data(self, data):
        try:
            self._compute_bridge.handle_data(data, len(data))
        except Exception as error:
            print(f"Exception in _handle_data: {error}")

    # Identity.

    def get_is_charging(self) -> bool:
        """The band's last reported charging state; False before its first report."""
        # Until the band's first report the band is taken as not charging.
        return getattr(self, "_is_charging", False)

    def get_serial_number(self) -> Optional[int]:
        """The band's serial number, or None until both of its parts have been read."""
        if self._serial_number_right_part is None:
            return None
        if self._serial_number_left_part is None:
            return None
        return self._serial_number_right_part + self._serial_number_left_part

    def get_firmware_version(self) -> Optional[str]:
        """The band's firmware version text, or None until it has been read."""
        return self._firmware_version

    # Callback registration: each one re-examines which band streams are needed.

    # A callback is checked when the setter is called, so a rejected one changes nothing;
    # the registration itself happens when the returned coroutine is awaited.

    def set_on_snc_ready(self, callback: computeBridgeModule.OnRawDataCallback):
        """Coroutine (await it, or nothing is registered): sets the SNC callback.

        ``callback(timestamp, samples, rate, rate_std, rms)``, once per SNC package:

        - timestamp: int, the band's time stamp as a signed 32-bit value (bit 31 carries
          the band's button state); 0 for a 24-bit package;
        - samples: list of floats, channel after channel (all of channel 0, then 1, then 2),
          18 per channel (16-bit package) or 27 (24-bit), scaled to about -1..1;
        - rate: int, packages counted in the last counting period of about a second, 0
          until one has ended. The first period starts when the band is discovered, and a
          period ends with the first package more than a second after it began; so a
          stream that starts later reads 1 at first (its first package ended a period of
          its own) and its true rate about a second after;
        - rate_std: float, the spread of the last ten such counts (large for about ten
          seconds after a stream starts late);
        - rms: 3 floats, each channel's RMS over its last 180 samples.
        """
        return self._register_callback("_on_snc_ready", callback, "set_on_snc_ready")

    def set_on_imu_acc_ready(self, callback: computeBridgeModule.OnRawDataCallback):
        """Coroutine (await it, or nothing is registered): sets the raw accelerometer callback.

        ``callback(timestamp, samples, rate, rate_std, rms)``, once per package: samples
        holds 8 readings as x0, y0, z0, x1, ... (24 floats); rms is empty; timestamp,
        rate and rate_std as for ``set_on_snc_ready``.
        """
        return self._register_callback("_on_imu_acc_ready", callback, "set_on_imu_acc_ready")

    def set_on_imu_gyro_ready(self, callback: computeBridgeModule.OnRawDataCallback):
        """Coroutine (await it, or nothing is registered): sets the gyroscope callback.

        ``callback(timestamp, samples, rate, rate_std, rms)``, once per package: samples
        holds 8 readings as x0, y0, z0, x1, ... (24 floats); rms is empty; timestamp,
        rate and rate_std as for ``set_on_snc_ready``.
        """
        return self._register_callback("_on_imu_gyro_ready", callback, "set_on_imu_gyro_ready")

    def set_on_pressure_ready(self, callback: computeBridgeModule.OnPressureCallback):
        """Coroutine (await it, or nothing is registered): sets ``callback(pressure)``.

        ``pressure``: the band's pressure events as an int 0-255; the native library's
        pressure value, where it computes one, as a float 0..1.
        """
        return self._register_callback("_on_pressure_ready", callback, "set_on_pressure_ready")

    def set_on_navigation_ready(
        self, callback: computeBridgeModule.OnNavigationDeltaReceivedCallback
    ):
        """Coroutine (await it, or nothing is registered): sets ``callback(delta_x, delta_y)``.

        The band's pointer movement, two signed ints per event. Setting it switches the
        band's navigation on; None switches it off.
        """
        # The band reports navigation itself: the handle only learns whether it is wanted.
        callback = require_optional_callable(callback)
        return self._register(
            "_on_navigation_ready", callback, "set_on_navigation_ready", callback != None
        )

    def set_on_gesture_ready(
        self, callback: computeBridgeModule.OnGestureDataReceivedCallback
    ):
        """Coroutine (await it, or nothing is registered): sets ``callback(gesture)``.

        ``gesture``: a GestureType member, for the band's own TAP, DOUBLE_TAP, TWIST and
        DOUBLE_TWIST and for the gestures the native library reports.
        """
        return self._register_callback("_on_gesture_ready", callback, "set_on_gesture_ready")

    def set_on_button_changed(
        self, callback: computeBridgeModule.OnAirMouseButtonChangedReceivedCallback
    ):
        """Coroutine (await it, or nothing is registered): sets ``callback(button)``.

        ``button``: AirMouseButton.press (the band's tap) or AirMouseButton.release (its
        gesture release), and the native library's clicks.
        """
        return self._register_callback(
            "_on_airmouse_button_changed_ready", callback, "set_on_button_changed"
        )

    def set_levitap_active(self, active: bool):
        """Coroutine (await it, or nothing changes): switches the band's embedded Levitap.

        ``active`` on or off; no callback of the SDK receives Levitap events.
        """
        active = as_bool(active)
        return self._register("_on_embedded_levitap_ready", active, "set_levitap_active", active)

    def _register_callback(self, slot, callback, bridge_setter):
        callback = require_optional_callable(callback)
        return self._register(slot, callback, bridge_setter, callback)

    async def _register(self, slot, value, bridge_setter, bridge_value):
        setattr(self, slot, value)
        getattr(self._compute_bridge, bridge_setter)(bridge_value)
        await self._update_state_enabled()

    def is_on_imu_gyro_callback_set(self) -> bool:
        """Whether a gyroscope callback is registered."""
        return self._on_imu_gyro_ready is not None

    def is_on_snc_callback_set(self) -> bool:
        """Whether an SNC callback is registered."""
        return self._on_snc_ready is not None

    def is_on_imu_acc_raw_callback_set(self) -> bool:
        """Whether a raw accelerometer callback is registered."""
        return self._on_imu_acc_ready is not None

    def is_on_pressure_ready_set(self) -> bool:
        """Whether a pressure callback is registered."""
        return self._on_pressure_ready is not None

    def is_on_gesture_callback_set(self) -> bool:
        """Whether a gesture callback is registered."""
        return self._on_gesture_ready is not None

    def is_on_button_changed_callback_set(self) -> bool:
        """Whether a button callback is registered."""
        return self._on_airmouse_button_changed_ready is not None

    def is_on_navigation_callback_set(self) -> bool:
        """Whether a navigation callback is registered."""
        return self._on_navigation_ready is not None

    def is_on_charging_state_changed_callback_set(self) -> bool:
        """Whether a charging-state callback is registered."""
        return self._on_charging_state_changed is not None

    def is_on_battery_level_changed_callback_set(self) -> bool:
        """Whether a battery-level callback is registered."""
        return self._on_battery_level_changed is not None

    def get_firmware_command(self, command: int):
        """Returns a coroutine (await it) giving the bytes of a band command.

        ``command`` is the command's native id, an int such as
        ``FirmwareCommand.enableSnc.value`` (the member itself is refused with TypeError);
        nothing is sent.
        """
        return self._get_firmware_command(as_int(command, "command"))

    async def _get_firmware_command(self, command):
        return require_optional_bytes(tolvaModule.Tolva().get_firmware_command(command), "command bytes")

    async def _update_state_enabled(self):
        print("Updating state enabled for all firmware data types")
        for firmware_data_type in FirmwareDataType:
            await self._update_data_enabled(firmware_data_type)

    async def _update_data_enabled(self, firmware_data_type):
        name = firmware_data_type.name
        is_needed = self._compute_bridge.is_data_needed(firmware_data_type.value)
        print(f"Is data needed for {name} is {is_needed}")
        if not is_needed != self._state_enabled.get(firmware_data_type):
            return None
        print(f"Updating state enabled for {name} to {is_needed}")
        self._state_enabled[firmware_data_type] = is_needed
        print(f"State enabled for {name} is {self._state_enabled.get(firmware_data_type)}")
        await self._update_configuration(firmware_data_type)

    async def _update_configuration(self, firmware_data_type):
        print(f"Updating configuration for {firmware_data_type.name}")
        if not self._is_command_characteristic_ready():
            return None
        cmd = None
        for member, line, enable, disable in _STREAM_COMMANDS:
            if firmware_data_type == member:
                print(line)
                if self._state_enabled.get(firmware_data_type):
                    cmd = require_optional_bytes(enable.id, "command")
                else:
                    cmd = require_optional_bytes(disable.id, "command")
                break
        else:
            print(f"Updating {firmware_data_type.name} configuration")
        if cmd is not None:
            await tolvaModule.Tolva().send_general_command(self, cmd)

    async def _replay_enabled_streams(self):
        """Switches on again every stream recorded as needed: a new link starts with the
        band's streams off, whatever was registered before it."""
        if not self._is_command_characteristic_ready():
            return None
        for firmware_data_type, enabled in list(self._state_enabled.items()):
            if enabled is True:
                await self._update_configuration(firmware_data_type)


# Data type, line printed, enable and disable command; compared in this order.
_STREAM_COMMANDS = (
    (FirmwareDataType.snc, "Updating SNC configuration",
     FirmwareCommand.enableSnc, FirmwareCommand.disableSnc),
    (FirmwareDataType.embeddedPressure, "Updating Pressure configuration",
     FirmwareCommand.enablePressure, FirmwareCommand.disablePressure),
    (FirmwareDataType.imuAccelometer, "Updating IMU Acc configuration",
     FirmwareCommand.enableImuAccRaw, FirmwareCommand.disableImuAccRaw),
    (FirmwareDataType.imuGyro, "Updating IMU Gyro configuration",
     FirmwareCommand.enableImuGyro, FirmwareCommand.disableImuGyro),
    (FirmwareDataType.imuQuaternion, "Updating IMU Quaternion configuration",
     FirmwareCommand.enableImuQuaternion, FirmwareCommand.disableImuQuaternion),
    (FirmwareDataType.navigation, "Updating Navigation configuration",
     FirmwareCommand.enableNavigation, FirmwareCommand.disableNavigation),
    (FirmwareDataType.embeddedGesture, "Updating Embedded Gesture configuration",
     FirmwareCommand.enableGesture, FirmwareCommand.disableGesture),
    (FirmwareDataType.embeddedLevitap, "Updating Embedded Levitap configuration",
     FirmwareCommand.enableEmbeddedLevitap, FirmwareCommand.disableEmbeddedLevitap),
)
