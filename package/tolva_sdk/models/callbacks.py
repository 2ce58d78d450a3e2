"""Delegate interfaces: what the transport reports to the entry object, and what the entry
object reports to the application. Every method does nothing by default; a delegate
overrides what it wants to hear. Results are ignored."""


class RadioServiceDelegate:
    """Receiver of the transport's reports, keyed by the band's device object or address."""

    def on_device_discovered(self, device):
        pass

    def on_tolva_device_connecting(self, device):
        pass

    def on_tolva_device_connected(self, device):
        pass

    def on_tolva_device_connection_failed(self, device, error):
        pass

    def on_tolva_device_disconnecting(self, device):
        pass

    def on_tolva_device_disconnected(self, device):
        pass

    def on_ble_characteristic_discovered(self, device, characteristic):
        pass

    def handle_snc(self, device_address, data):
        pass

    def handle_imu(self, device_address, data):
        pass

    def on_device_status_updated(self, device_address, data):
        pass

    def on_pressure_data_received(self, device_address, pressure):
        pass

    def on_gesture_data_received(self, device_address, gesture_type):
        pass

    def on_airmouse_button_changed_received(self, device_address, airmouse_button):
        pass

    def on_navigation_delta_received(self, device_address, delta_x, delta_y):
        pass

    def on_charging_state_changed(self, device_address, is_charging):
        pass

    def on_serial_number_right_part_received(self, device_address, value):
        pass

    def on_serial_number_left_part_received(self, device_address, value):
        pass

    def on_firmware_version_received(self, device_address, version):
        pass

    def on_battery_level_changed(self, device_address, level):
        pass


class TolvaDelegate:
    """What an application implements and hands to ``Tolva.set_delegate``."""

    def on_device_discovered(self, device):
        pass

    def on_tolva_device_connecting(self, device):
        pass

    def on_tolva_device_connected(self, device):
        pass

    def on_tolva_device_connection_failed(self, device, error):
        pass

    def on_tolva_device_disconnecting(self, device):
        pass

    def on_tolva_device_disconnected(self, device):
        pass

    def on_bluetooth_state_changed(self, state):
        pass
