"""BLE transport: scans for bands, connects them, subscribes to their characteristics,
decodes their notifications into delegate calls and writes commands to them.

Everything runs on the application's asyncio event loop. ``asyncio`` is looked up in this
module at each use, so its ``sleep`` can be replaced for a test without touching the rest.
"""

# Annotations stay text, the same in plain Python and in the compiled module.
from __future__ import annotations

import asyncio
from typing import Optional

from bleak import BleakClient, BleakScanner
from bleak.backends.device import BLEDevice
from bleak.backends.service import BleakGATTServiceCollection

from tolva_sdk._args import as_bool, as_int, require_bytes
from tolva_sdk.models.callbacks import RadioServiceDelegate
from tolva_sdk.models.enums import (
    AirMouseButton,
    FirmwareCallbacks,
    FirmwareCommand,
    FirmwareTarget,
    GestureType,
    HandType,
    TolvaCharacteristicUUID,
    TolvaRadioServicesUUID,
)

# Shortest record of each COMMAND kind that reads bytes beyond the kind byte.
_NAVIGATION_DELTA_LENGTH = 5
_PRESSURE_LENGTH = 2


def _forwarder(handler, device):
    """A notification callback for bleak that hands each record to ``handler`` with the device."""

    def forward(sender, data):
        return handler(device, sender, data)

    return forward


def _byte_value(code):
    code = code if isinstance(code, int) else int(code)
    if not 0 <= code <= 255:
        raise OverflowError(f"op code {code} does not fit in one byte")
    return code


def _report_too_short(kind_name, data, needed):
    print(f"{kind_name} record is too short: {len(data)} of {needed} bytes")


def _retrieve_exception(task):
    # The scan task's failure has been printed already; nothing awaits the task, so take
    # its exception here rather than have asyncio complain about it at collection.
    if not task.cancelled():
        task.exception()


def _own_task_cancelling():
    task = asyncio.current_task()
    return task is not None and task.cancelling() > 0


class RadioService:
    _instance = None
    _delegate: Optional[RadioServiceDelegate] = None
    charging_state_true = 123
    bar_code_digits = 1000000

    def __new__(cls, *args, **kwargs):
        if cls._instance is None:
            cls._instance = super().__new__(cls)
        return cls._instance

    def __init__(self, delegate):
        if hasattr(self, "_initialized"):
            return
        self._discovered_devices = set()
        self._scan_task = None
        self._scanner = None
        self._delegate = delegate
        self._connected_clients = {}
        # Addresses whose connect() is between creating the client and registering it.
        self._pending_connections = set()
        self._initialized = True

    # Scanning

    @property
    def _is_scanning(self):
        """Check if currently scanning for devices."""
        return self._scan_task is not None and not self._scan_task.done()

    async def scan(self):
        """Start scanning for BLE devices."""
        if self._is_scanning:
            return None
        print("Starting scan")
        self._discovered_devices.clear()
        self._scan_task = asyncio.create_task(self._scan_loop())
        self._scan_task.add_done_callback(_retrieve_exception)
        return None

    async def stop_scanning(self):
        """Stop scanning for BLE devices."""
        if not self._is_scanning:
            return None
        print("Stopping scan")
        task = self._scan_task
        if task is not None and not task.done():
            task.cancel()
            try:
                await task
            except asyncio.CancelledError:
                # The scan task's own cancellation is the expected end; a cancellation of
                # the task that awaits us must still go through.
                if _own_task_cancelling():
                    raise
        if self._scanner is not None:
            try:
                await self._scanner.stop()
            except Exception:
                pass
            finally:
                self._scanner = None
        self._scan_task = None
        return None

    async def _scan_loop(self):
        """Internal method that performs the actual scanning."""
        try:
            self._scanner = BleakScanner(detection_callback=self._on_device_detected)
            await self._scanner.start()
            print("Scan started successfully")
            while True:
                await asyncio.sleep(1)
        except asyncio.CancelledError:
            print("Scan cancelled")
            if self._scanner is not None:
                try:
                    await self._scanner.stop()
                except Exception:
                    pass
            raise
        except Exception as e:
            print(f"Error during scan: {e}")
            # A scanner that may have started keeps listening unless it is stopped here.
            if self._scanner is not None:
                try:
                    await self._scanner.stop()
                except Exception:
                    pass
            raise
        finally:
            self._scanner = None
            self._scan_task = None

    def _on_device_detected(self, device, advertisement_data):
        """Internal callback when a BLE device is detected."""
        if not self._delegate:
            return None
        try:
            name = device.name
            if not name or "Tolva" not in name:
                return None
            if device.address in self._discovered_devices:
                return None
            self._discovered_devices.add(device.address)
            self._delegate.on_device_discovered(device)
        except Exception as e:
            print(f"Error processing device {device.address}: {e}")
        return None

    # Connection lifecycle

    async def connect(self, device: BLEDevice):
        print(f"Connecting to device: {device.name}")
        address = device.address
        if address in self._connected_clients:
            print(f"Device {address} is already connected")
            return None
        if address in self._pending_connections:
            print(f"Device {address} is already connecting")
            return None
        self._pending_connections.add(address)
        client = None
        link_up = False
        try:
            if self._delegate:
                self._delegate.on_tolva_device_connecting(device)

            def disconnected_callback(client):
                return self._on_disconnect_callback(device)

            client = BleakClient(device, disconnected_callback=disconnected_callback)
            print(f"Calling BleakClient.connect() for {address}")
            await client.connect()
            link_up = True
            await asyncio.sleep(10)
            self._connected_clients[address] = client
            self._pending_connections.discard(address)
            device.client = client
            print(f"Discovering services for {device.name}")
            services = client.services
            if self._delegate:
                self._delegate.on_tolva_device_connected(device)
            if not await self.init_radio_services(device, services):
                print(f"Failed to initialize radio services for {device.name} ({address})")
                await self.disconnect(device)
                if self._delegate:
                    self._delegate.on_tolva_device_connection_failed(
                        device, "Failed to initialize radio services"
                    )
                return None
            device.services = services
            print(f"Successfully connected to {device.name} ({address})")
        except Exception as e:
            error_msg = str(e)
            print(f"Failed to connect to {address}: {error_msg}")
            try:
                if self._delegate:
                    self._delegate.on_tolva_device_connection_failed(device, error_msg)
            finally:
                self._connected_clients.pop(address, None)
                if link_up:
                    await self._drop_failed_link(device, client)
        except asyncio.CancelledError as e:
            # The caller gave up (a time-out around connect, for one). A link left up here
            # would be registered nowhere and could never be disconnected, so it is closed
            # as after a failure, and the cancellation goes on to the caller. Either way the
            # delegate hears how the connect ended: bleak reports the closed link as a
            # disconnection; without a link (bleak has cancelled its own attempt) nothing
            # else would follow "connecting", so the end is reported as a failure.
            self._connected_clients.pop(address, None)
            if link_up:
                device.client = None
                await self._drop_failed_link(device, client)
            else:
                error_msg = str(e) or type(e).__name__
                print(f"Failed to connect to {address}: {error_msg}")
                if self._delegate:
                    self._delegate.on_tolva_device_connection_failed(device, error_msg)
            raise
        finally:
            self._pending_connections.discard(address)
        return None

    async def _drop_failed_link(self, device, client):
        # A link that came up belongs to no one after a failed connect: forget it on the
        # device and close it. bleak then reports the disconnection through the callback.
        if getattr(device, "client", None) is client:
            device.client = None
        try:
            await client.disconnect()
        except Exception:
            pass

    async def disconnect(self, device: BLEDevice):
        address = device.address
        if address not in self._connected_clients:
            print(f"Device {address} is not connected")
            return None
        try:
            if self._delegate:
                self._delegate.on_tolva_device_disconnecting(device)
            client = self._connected_clients[address]
            if getattr(client, "is_connected", False):
                await client.disconnect()
            del self._connected_clients[address]
            device.client = None
            if self._delegate:
                self._delegate.on_tolva_device_disconnected(device)
            print(f"Successfully disconnected from {device.name} ({address})")
        except Exception:
            self._connected_clients.pop(address, None)
            device.client = None
        return None

    def _on_disconnect_callback(self, device: BLEDevice):
        """Internal callback triggered when device disconnects unexpectedly."""
        address = device.address
        print(f"Device {address} disconnected unexpectedly")
        if address in self._connected_clients:
            del self._connected_clients[address]
            device.client = None
        if self._delegate:
            self._delegate.on_tolva_device_disconnected(device)
        return None

    def is_connected(self, device: BLEDevice) -> bool:
        """Check if a device is currently connected."""
        address = device.address
        if address not in self._connected_clients:
            return False
        return bool(self._connected_clients[address].is_connected)

    async def disconnect_all(self):
        """Disconnect all connected devices."""
        for address in list(self._connected_clients):
            client = self._connected_clients.get(address)
            if client is None:
                # Its link dropped while an earlier band was being disconnected.
                continue
            try:
                await client.disconnect()
            except Exception as e:
                print(f"Error disconnecting {address}: {e}")
            finally:
                self._connected_clients.pop(address, None)
        return None

    # Service discovery, subscription and initial reads

    def _characteristic_table(self):
        """Per characteristic, in the order of comparison: subscription rule ("notify" for
        notify or indicate, "indicate" for indicate only, None for never), subscription
        line, handler, and the one-time read's reading line and failure text (or None)."""
        uuids = TolvaCharacteristicUUID
        return (
            (uuids.SNC_CHARACTERISTIC, "notify",
             "Subscribing to notifications for SNC characteristic: ",
             self._snc_notification_handler, None),
            (uuids.IMU_CHARACTERISTIC, "notify",
             "Subscribing to notifications for IMU characteristic: ",
             self._imu_notification_handler, None),
            (uuids.COMMAND_CHARACTERISTIC, "notify",
             "Subscribing to notifications for COMMAND characteristic: ",
             self._command_notification_handler, None),
            (uuids.LOGGING_CHARACTERISTIC, "notify",
             "Subscribing to notifications for LOGGING characteristic: ",
             self._logging_notification_handler, None),
            (uuids.MESSAGE_CHARACTERISTIC, "notify",
             "Subscribing to notifications for MESSAGE characteristic: ",
             self._message_notification_handler, None),
            (uuids.BATTERY_CHARACTERISTIC, "notify",
             "Subscribing to notifications for BATTERY characteristic: ",
             self._battery_notification_handler,
             ("Reading BATTERY characteristic: ", "Failed to read BATTERY characteristic ")),
            (uuids.FIRMWARE_CHARACTERISTIC, None, None,
             self._firmware_notification_handler,
             ("Reading FIRMWARE characteristic: ", "Failed to read FIRMWARE characteristic ")),
            (uuids.SERIAL_RIGHT_PART_CHARACTERISTIC, None, None,
             self._serial_right_notification_handler,
             ("Reading SERIAL RIGHT PART characteristic: ",
              "Failed to read SERIAL RIGHT PART characteristic ")),
            (uuids.SERIAL_LEFT_PART_CHARACTERISTIC, None, None,
             self._serial_left_notification_handler,
             ("Reading SERIAL LEFT PART characteristic: ",
              "Failed to read SERIAL LEFT PART characteristic ")),
            (uuids.DFU_WITHOUT_BONDS, "indicate",
             "Subscribing to indications for DFU WITHOUT BONDS characteristic: ",
             self._dfu_notification_handler, None),
            (uuids.CHARGING_STATE, "notify",
             "Subscribing to notifications for CHARGING STATE characteristic: ",
             self._charging_notification_handler,
             ("Reading CHARGING STATE characteristic: ",
              "Failed to read CHARGING STATE characteristic ")),
        )

    async def init_radio_services(self, device: BLEDevice, services: BleakGATTServiceCollection):
        client = device.client
        for service in services:
            service_enum = TolvaRadioServicesUUID.from_value(service.uuid)
            if service_enum:
                print(f"  -> Recognized as: {service_enum.name}")
            for char in service.characteristics:
                char_enum = TolvaCharacteristicUUID.from_value(char.uuid)
                print(f"    Properties: {char.properties}")
                can_notify = "notify" in char.properties
                can_indicate = "indicate" in char.properties
                if char_enum and self._delegate:
                    self._delegate.on_ble_characteristic_discovered(device, char_enum)
                try:
                    handled = False
                    for member, rule, line, handler, read in self._characteristic_table():
                        if char_enum != member:
                            continue
                        handled = True
                        if (rule == "notify" and (can_notify or can_indicate)) or (
                            rule == "indicate" and can_indicate
                        ):
                            print(f"{line}{char.uuid}")
                            await client.start_notify(char.uuid, _forwarder(handler, device))
                        if read is not None:
                            reading_line, failure_text = read
                            print(f"{reading_line}{char.uuid}")
                            try:
                                value = await client.read_gatt_char(char.uuid)
                                handler(device, char.uuid, value)
                            except Exception as e:
                                print(f"{failure_text}{char.uuid}: {e}")
                        break
                    if not handled and char_enum:
                        print(f"No notification handler for: {char_enum.name}")
                    elif not char_enum:
                        print(f"Unrecognized characteristic: {char.uuid}")
                except Exception as e:
                    print(f"Failed to subscribe/read {char.uuid}: {e}")
                    return False
        return True

    # Notification decoding

    def _snc_notification_handler(self, device, sender, data):
        if self._delegate:
            self._delegate.handle_snc(device.address, data)

    def _imu_notification_handler(self, device, sender, data):
        if self._delegate:
            self._delegate.handle_imu(device.address, data)

    def _command_notification_handler(self, device, sender, data):
        address = device.address
        kind = FirmwareCallbacks.from_data(data)
        if kind != FirmwareCallbacks.BAND_CONNECTION_STATUS:
            print(f"COMMAND notification from {sender} (device {address}): {data.hex()}")
        delegate = self._delegate
        if not data:
            _report_too_short("COMMAND", data, 1)
        elif kind == FirmwareCallbacks.STOP_ADVERTISING:
            print("STOP_ADVERTISING")
        elif kind == FirmwareCallbacks.FIRMWARE_CRASH:
            print("FIRMWARE_CRASH")
        elif kind == FirmwareCallbacks.RESET_FUEL_GAUGE:
            print("RESET_FUEL_GAUGE")
        elif kind == FirmwareCallbacks.GESUTURE_RELEASE:
            print("GESUTURE_RELEASE")
            if delegate:
                delegate.on_airmouse_button_changed_received(address, AirMouseButton.release)
        elif kind == FirmwareCallbacks.DEVICE_STATUS:
            if delegate:
                delegate.on_device_status_updated(address, data)
        elif kind == FirmwareCallbacks.NAVIGATION_DELTA:
            if len(data) < _NAVIGATION_DELTA_LENGTH:
                _report_too_short(kind.name, data, _NAVIGATION_DELTA_LENGTH)
                return
            delta_x = self._convert_two_bytes_to_navigation_delta(data[2], data[1])
            delta_y = self._convert_two_bytes_to_navigation_delta(data[4], data[3])
            if delegate:
                delegate.on_navigation_delta_received(address, delta_x, delta_y)
        elif kind == FirmwareCallbacks.NAVIGATION_DIRECTION:
            print("NAVIGATION_DIRECTION")
        elif kind == FirmwareCallbacks.PRESSURE:
            if len(data) < _PRESSURE_LENGTH:
                _report_too_short(kind.name, data, _PRESSURE_LENGTH)
                return
            if delegate:
                delegate.on_pressure_data_received(address, data[1])
        elif kind == FirmwareCallbacks.GESTURE_TAP:
            if delegate:
                delegate.on_gesture_data_received(address, GestureType.TAP)
                delegate.on_airmouse_button_changed_received(address, AirMouseButton.press)
        elif kind == FirmwareCallbacks.GESTURE_DOUBLE_TAP:
            if delegate:
                delegate.on_gesture_data_received(address, GestureType.DOUBLE_TAP)
        elif kind == FirmwareCallbacks.GESTURE_TWIST:
            if delegate:
                delegate.on_gesture_data_received(address, GestureType.TWIST)
        elif kind == FirmwareCallbacks.GESTURE_DOUBLE_TWIST:
            if delegate:
                delegate.on_gesture_data_received(address, GestureType.DOUBLE_TWIST)
        elif kind == FirmwareCallbacks.MAPPER_UPDATED:
            print("MAPPER_UPDATED")
        elif kind == FirmwareCallbacks.SAMPLE_TYPE_CHANGED:
            print("SAMPLE_TYPE_CHANGED")
        elif kind == FirmwareCallbacks.BAND_CONNECTION_STATUS:
            pass
        elif kind == FirmwareCallbacks.NONE:
            print("NONE")
        else:
            print("Unknown firmware callback")

    def _convert_two_bytes_to_navigation_delta(self, byte1: int, byte2: int) -> int:
        value = (as_int(byte1, "byte1") << 8) | as_int(byte2, "byte2")
        if value & 0x8000:
            value -= 0x10000
        return value

    def _logging_notification_handler(self, device, sender, data):
        print(f"LOGGING notification from {sender} (device {device.address}): {data.hex()}")

    def _message_notification_handler(self, device, sender, data):
        print(f"MESSAGE notification from {sender} (device {device.address}): {data.hex()}")

    def _dfu_notification_handler(self, device, sender, data):
        print(f"DFU notification from {sender} (device {device.address}): {data.hex()}")

    def _battery_notification_handler(self, device, sender, data):
        address = device.address
        level = data[0] if data else 0
        if self._delegate:
            self._delegate.on_battery_level_changed(address, level)

    def _firmware_notification_handler(self, device, sender, data):
        address = device.address
        if self._delegate:
            version = data.decode("utf-8", errors="ignore")
            self._delegate.on_firmware_version_received(address, version)

    def _parse_serial_part(self, data):
        text = data.decode("utf-8", errors="ignore")
        try:
            return int(text, 16)
        except ValueError:
            return 0

    def _serial_right_notification_handler(self, device, sender, data):
        address = device.address
        value = self._parse_serial_part(data)
        if self._delegate:
            self._delegate.on_serial_number_right_part_received(address, value)

    def _serial_left_notification_handler(self, device, sender, data):
        address = device.address
        value = self._parse_serial_part(data)
        if value != 0:
            value = value * self.bar_code_digits
        if self._delegate:
            self._delegate.on_serial_number_left_part_received(address, value)

    def _charging_notification_handler(self, device, sender, data):
        address = device.address
        is_charging = bool((data[0] if data else 0) == self.charging_state_true)
        if self._delegate:
            self._delegate.on_charging_state_changed(address, is_charging)

    # Band commands

    def send_general_command(self, device: BLEDevice, command: bytes):
        require_bytes(command, "command")
        return self._send_general_command(device, command)

    async def _send_general_command(self, device, command):
        try:
            client = device.client
            if client:
                print(f"Sending general command: {command.hex()}")
                await client.write_gatt_char(
                    TolvaCharacteristicUUID.COMMAND_CHARACTERISTIC.value, command
                )
            else:
                print(f"Device {device.address} is not connected")
        except Exception as e:
            print(f"Error sending generic command to {device.address}: {e}")
        return None

    def set_firmware_target(self, device: BLEDevice, firmware_target: FirmwareTarget, active: bool):
        return self._set_firmware_target(device, firmware_target, as_bool(active))

    async def _set_firmware_target(self, device, firmware_target, active):
        cmd = bytearray(FirmwareCommand.sendFirmwareOutputTo.id)
        cmd[1] = _byte_value(firmware_target.op_code)
        cmd[2] = 1 if active else 0
        await self.send_general_command(device, bytes(cmd))
        return None

    async def set_hand(self, device: BLEDevice, hand_type: HandType):
        cmd = bytearray(FirmwareCommand.handType.id)
        cmd[1] = _byte_value(hand_type.op_code)
        await self.send_general_command(device, bytes(cmd))
        return None
