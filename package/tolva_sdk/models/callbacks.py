"""Delegate interfaces: what the transport reports to the entry object, and what the entry
object reports to the application. Every method does nothing by default; a delegate
overrides what it wants to hear. Results are ignored."""


class RadioServiceDelegate:
    """Internal: the receiver of the transport's reports, keyed by the band's device or address.

    ``Tolva`` implements it; applications implement TolvaDelegate instead.
    """

    def on_device_discovered(self, device):
        """Internal: a band whose advertised name contains "Tolva" was found."""

    def on_tolva_device_connecting(self, device):
        """Internal: connecting to the band has begun."""

    def on_tolva_device_connected(self, device):
        """Internal: the link to the band is up; its services are set up next."""

    def on_tolva_device_connection_failed(self, device, error):
        """Internal: connecting failed, with the error text."""

    def on_tolva_device_disconnecting(self, device):
        """Internal: disconnecting from the band has begun."""

    def on_tolva_device_disconnected(self, device):
        """Internal: the band is disconnected, asked for or not."""

    def on_ble_characteristic_discovered(self, device, characteristic):
        """Internal: one of the band's known characteristics was found."""

    def handle_snc(self, device_address, data):
        """Internal: one SNC notification payload (bytes or bytearray)."""

    def handle_imu(self, device_address, data):
        """Internal: one IMU notification payload (bytes or bytearray)."""

    def on_device_status_updated(self, device_address, data):
        """Internal: one status record of the band."""

    def on_pressure_data_received(self, device_address, pressure):
        """Internal: the band's pressure event, 0-255."""

    def on_gesture_data_received(self, device_address, gesture_type):
        """Internal: the band's gesture event, a GestureType member."""

    def on_airmouse_button_changed_received(self, device_address, airmouse_button):
        """Internal: the band's button event, an AirMouseButton member."""

    def on_navigation_delta_received(self, device_address, delta_x, delta_y):
        """Internal: the band's pointer movement, two signed ints."""

    def on_charging_state_changed(self, device_address, is_charging):
        """Internal: the band's charging state, True or False."""

    def on_serial_number_right_part_received(self, device_address, value):
        """Internal: the right part of the band's serial number."""

    def on_serial_number_left_part_received(self, device_address, value):
        """Internal: the left part of the band's serial number, times 1000000."""

    def on_firmware_version_received(self, device_address, version):
        """Internal: the band's firmware version text."""

    def on_battery_level_changed(self, device_address, level):
        """Internal: the band's battery level, 0-255."""


class TolvaDelegate:
    """What an application implements and hands to ``Tolva.set_delegate``.

    Every method does nothing by default; override those you want. They run on the event
    loop, inside the SDK's handling of the event: keep them short.
    """

    def on_device_discovered(self, device):
        """A band was found: ``device`` is its TolvaDevice.

        Called once per scan for each band whose advertised name contains "Tolva", with the
        same TolvaDevice object every time for a band.
        """

    def on_tolva_device_connecting(self, device):
        """``connect`` has begun to connect ``device`` (the object given to it)."""

    def on_tolva_device_connected(self, device):
        """The link to ``device`` is up; its services are set up next."""

    def on_tolva_device_connection_failed(self, device, error):
        """Connecting ``device`` failed; ``error`` is the reason as text."""

    def on_tolva_device_disconnecting(self, device):
        """``disconnect`` has begun to disconnect ``device``."""

    def on_tolva_device_disconnected(self, device):
        """``device`` is disconnected, by ``disconnect`` or because the link dropped."""

    def on_bluetooth_state_changed(self, state):
        """The adapter went on (True) or off (False); nothing in the SDK reports this yet."""
