"""The public API's documentation as help() shows it from the installed package: the
compiled modules keep their docstrings, coroutines say so, and routing that applications
do not call is marked internal."""

import pytest

import tolva_sdk.models.callbacks as callbacks_module
import tolva_sdk.models.tolva as tolva_module
import tolva_sdk.models.tolva_device as tolva_device_module
from tolva_sdk import RadioServiceDelegate, Tolva, TolvaDelegate, TolvaDevice

PLAIN = "plain"  # an application calls it and gets its result at once
COROUTINE = "coroutine"  # an application awaits what it returns
INTERNAL = "internal"  # called by the transport or by Tolva, never by an application

METHODS = {
    Tolva: {
        "native_lib": PLAIN,
        "get_native_library": PLAIN,
        "get_firmware_command": PLAIN,
        "set_delegate": PLAIN,
        "send_general_command": COROUTINE,
        "connect": COROUTINE,
        "disconnect": COROUTINE,
        "scan": COROUTINE,
        "stop_scan": COROUTINE,
        "set_firmware_target": COROUTINE,
        "set_hand": COROUTINE,
        "on_ble_characteristic_discovered": INTERNAL,
        "on_pressure_data_received": INTERNAL,
        "on_gesture_data_received": INTERNAL,
        "on_airmouse_button_changed_received": INTERNAL,
        "on_device_status_updated": INTERNAL,
        "handle_snc": INTERNAL,
        "handle_imu": INTERNAL,
        "on_navigation_delta_received": INTERNAL,
        "on_charging_state_changed": INTERNAL,
        "on_serial_number_right_part_received": INTERNAL,
        "on_serial_number_left_part_received": INTERNAL,
        "on_firmware_version_received": INTERNAL,
        "on_battery_level_changed": INTERNAL,
        "on_device_discovered": INTERNAL,
        "on_tolva_device_disconnected": INTERNAL,
        "on_tolva_device_disconnecting": INTERNAL,
        "on_tolva_device_connected": INTERNAL,
        "on_tolva_device_connecting": INTERNAL,
        "on_tolva_device_connection_failed": INTERNAL,
        "on_bluetooth_state_changed": INTERNAL,
    },
    TolvaDevice: {
        "connect": COROUTINE,
        "disconnect": COROUTINE,
        "set_firmware_target": COROUTINE,
        "set_hand": COROUTINE,
        "get_firmware_command": COROUTINE,
        "set_on_snc_ready": COROUTINE,
        "set_on_imu_acc_ready": COROUTINE,
        "set_on_imu_gyro_ready": COROUTINE,
        "set_on_pressure_ready": COROUTINE,
        "set_on_navigation_ready": COROUTINE,
        "set_on_gesture_ready": COROUTINE,
        "set_on_button_changed": COROUTINE,
        "set_levitap_active": COROUTINE,
        "set_on_charging_state_changed": COROUTINE,
        "set_on_battery_level_changed": COROUTINE,
        "get_is_charging": PLAIN,
        "get_serial_number": PLAIN,
        "get_firmware_version": PLAIN,
        "is_on_imu_gyro_callback_set": PLAIN,
        "is_on_snc_callback_set": PLAIN,
        "is_on_imu_acc_raw_callback_set": PLAIN,
        "is_on_pressure_ready_set": PLAIN,
        "is_on_gesture_callback_set": PLAIN,
        "is_on_button_changed_callback_set": PLAIN,
        "is_on_navigation_callback_set": PLAIN,
        "is_on_charging_state_changed_callback_set": PLAIN,
        "is_on_battery_level_changed_callback_set": PLAIN,
        "on_pressure_data_received": INTERNAL,
        "on_gesture_data_received": INTERNAL,
        "on_airmouse_button_changed_received": INTERNAL,
        "on_navigation_delta_received": INTERNAL,
        "on_charging_state_changed": INTERNAL,
        "on_battery_level_changed": INTERNAL,
        "on_serial_number_right_part_received": INTERNAL,
        "on_serial_number_left_part_received": INTERNAL,
        "on_firmware_version_received": INTERNAL,
        "on_characteristic_discovered": INTERNAL,
        "on_device_status_updated": INTERNAL,
        "handle_snc": INTERNAL,
        "handle_imu": INTERNAL,
    },
    # The application implements these; the SDK calls them.
    TolvaDelegate: {
        "on_device_discovered": PLAIN,
        "on_tolva_device_connecting": PLAIN,
        "on_tolva_device_connected": PLAIN,
        "on_tolva_device_disconnecting": PLAIN,
        "on_tolva_device_disconnected": PLAIN,
        "on_tolva_device_connection_failed": PLAIN,
        "on_bluetooth_state_changed": PLAIN,
    },
}

TABLE = [
    pytest.param(cls, name, kind, id=f"{cls.__name__}.{name}")
    for cls, methods in METHODS.items()
    for name, kind in methods.items()
]


def own_doc(cls, name):
    # The class's own object: inspect.getdoc would fall back to a base class's text, and
    # Tolva's routing methods override documented ones of RadioServiceDelegate.
    return (vars(cls)[name].__doc__ or "").strip()


@pytest.mark.parametrize("cls, name, kind", TABLE)
def test_public_method_has_its_own_docstring(cls, name, kind):
    doc = own_doc(cls, name)
    assert doc, f"{cls.__name__}.{name} has no docstring in {cls.__module__}"
    first_line = doc.splitlines()[0]
    if kind == INTERNAL:
        assert doc.startswith("Internal"), f"{cls.__name__}.{name} is not marked internal: {doc!r}"
    else:
        assert not doc.startswith("Internal"), f"{cls.__name__}.{name} is for applications: {doc!r}"
    if kind == COROUTINE:
        assert "coroutine" in first_line.lower(), (
            f"{cls.__name__}.{name} returns a coroutine, and its summary does not say so: "
            f"{first_line!r}")


@pytest.mark.parametrize("cls", list(METHODS))
def test_the_table_names_every_public_method(cls):
    # A public method added later must come with a docstring and a place in the table.
    public = {
        name for name, value in vars(cls).items()
        if not name.startswith("_") and (callable(value) or isinstance(value, property))
    }
    assert public == set(METHODS[cls])


def test_snc_setter_says_it_must_be_awaited_and_what_the_callback_receives():
    doc = own_doc(TolvaDevice, "set_on_snc_ready")
    assert "Coroutine (await it, or nothing is registered)" in doc
    for text in ("callback(timestamp, samples, rate, rate_std, rms)", "channel after channel"):
        assert text in doc, f"{text!r} missing from {doc!r}"


@pytest.mark.parametrize("documented", [
    Tolva, TolvaDevice, TolvaDelegate, RadioServiceDelegate,
    tolva_module, tolva_device_module, callbacks_module,
], ids=lambda obj: obj.__name__)
def test_classes_and_their_modules_have_docstrings(documented):
    assert (documented.__doc__ or "").strip(), f"{documented.__name__} has no docstring"
