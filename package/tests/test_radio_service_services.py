"""RadioService.init_radio_services over fake service trees: recognition, reports,
subscriptions, one-time reads and failures."""

import pytest

from tolva_sdk.models import enums
from tolva_sdk.models.enums import TolvaCharacteristicUUID as C, TolvaRadioServicesUUID as S
from tolva_sdk.service import RadioService, radio_service

from transport_fakes import (  # noqa: F401
    Band,
    FakeCharacteristic as Char,
    FakeService as Service,
    RecordingDelegate,
    band_behaviour,
    delegate,
    service,
)

ADDRESS = "D0:00:00:00:00:01"
UNKNOWN_SERVICE = "0000180a-0000-1000-8000-00805f9b34fb"
UNKNOWN_CHAR = "00002a29-0000-1000-8000-00805f9b34fb"


@pytest.fixture
def band(band_behaviour):
    band = Band()
    band.client = radio_service.BleakClient(band)
    return band


def full_tree():
    return [
        Service(S.COMMAND_SERVICE.value, [
            Char(C.SNC_CHARACTERISTIC.value, ["notify"]),
            Char(C.IMU_CHARACTERISTIC.value, ["notify"]),
            Char(C.COMMAND_CHARACTERISTIC.value, ["write", "notify"]),
            Char(C.LOGGING_CHARACTERISTIC.value, ["notify"]),
            Char(C.MESSAGE_CHARACTERISTIC.value, ["indicate"]),
        ]),
        Service(S.BATTERY_SERVICE.value, [
            Char(C.BATTERY_CHARACTERISTIC.value, ["read", "notify"]),
            Char(C.CHARGING_STATE.value, ["read", "notify"]),
        ]),
        Service(S.DFU_SERVICE.value, [Char(C.DFU_WITHOUT_BONDS.value, ["write", "indicate"])]),
        Service(S.INFORMATION_SERVICE.value, [
            Char(C.FIRMWARE_CHARACTERISTIC.value, ["read"]),
            Char(C.SERIAL_RIGHT_PART_CHARACTERISTIC.value, ["read"]),
            Char(C.SERIAL_LEFT_PART_CHARACTERISTIC.value, ["read"]),
        ]),
        Service(UNKNOWN_SERVICE, [Char(UNKNOWN_CHAR, ["read"])]),
    ]


@pytest.mark.asyncio
async def test_full_tree(service, delegate, band, band_behaviour, capsys):
    band_behaviour.read_values = {
        C.BATTERY_CHARACTERISTIC.value: b"\x64",
        C.CHARGING_STATE.value: b"\x7b",
        C.FIRMWARE_CHARACTERISTIC.value: b"2.4.1",
        C.SERIAL_RIGHT_PART_CHARACTERISTIC.value: b"00FF",
        C.SERIAL_LEFT_PART_CHARACTERISTIC.value: b"12",
    }
    assert await service.init_radio_services(band, full_tree()) is True

    u = {member: member.value for member in C}
    assert capsys.readouterr().out.splitlines() == [
        "  -> Recognized as: COMMAND_SERVICE",
        "    Properties: ['notify']",
        f"Subscribing to notifications for SNC characteristic: {u[C.SNC_CHARACTERISTIC]}",
        "    Properties: ['notify']",
        f"Subscribing to notifications for IMU characteristic: {u[C.IMU_CHARACTERISTIC]}",
        "    Properties: ['write', 'notify']",
        f"Subscribing to notifications for COMMAND characteristic: {u[C.COMMAND_CHARACTERISTIC]}",
        "    Properties: ['notify']",
        f"Subscribing to notifications for LOGGING characteristic: {u[C.LOGGING_CHARACTERISTIC]}",
        "    Properties: ['indicate']",
        f"Subscribing to notifications for MESSAGE characteristic: {u[C.MESSAGE_CHARACTERISTIC]}",
        "  -> Recognized as: BATTERY_SERVICE",
        "    Properties: ['read', 'notify']",
        f"Subscribing to notifications for BATTERY characteristic: {u[C.BATTERY_CHARACTERISTIC]}",
        f"Reading BATTERY characteristic: {u[C.BATTERY_CHARACTERISTIC]}",
        "    Properties: ['read', 'notify']",
        f"Subscribing to notifications for CHARGING STATE characteristic: {u[C.CHARGING_STATE]}",
        f"Reading CHARGING STATE characteristic: {u[C.CHARGING_STATE]}",
        "  -> Recognized as: DFU_SERVICE",
        "    Properties: ['write', 'indicate']",
        f"Subscribing to indications for DFU WITHOUT BONDS characteristic: {u[C.DFU_WITHOUT_BONDS]}",
        "  -> Recognized as: INFORMATION_SERVICE",
        "    Properties: ['read']",
        f"Reading FIRMWARE characteristic: {u[C.FIRMWARE_CHARACTERISTIC]}",
        "    Properties: ['read']",
        f"Reading SERIAL RIGHT PART characteristic: {u[C.SERIAL_RIGHT_PART_CHARACTERISTIC]}",
        "    Properties: ['read']",
        f"Reading SERIAL LEFT PART characteristic: {u[C.SERIAL_LEFT_PART_CHARACTERISTIC]}",
        "    Properties: ['read']",
        f"Unrecognized characteristic: {UNKNOWN_CHAR}",
    ]
    found = lambda member: ("on_ble_characteristic_discovered", band, member)  # noqa: E731
    assert delegate.calls == [
        found(C.SNC_CHARACTERISTIC),
        found(C.IMU_CHARACTERISTIC),
        found(C.COMMAND_CHARACTERISTIC),
        found(C.LOGGING_CHARACTERISTIC),
        found(C.MESSAGE_CHARACTERISTIC),
        found(C.BATTERY_CHARACTERISTIC),
        ("on_battery_level_changed", ADDRESS, 100),
        found(C.CHARGING_STATE),
        ("on_charging_state_changed", ADDRESS, True),
        found(C.DFU_WITHOUT_BONDS),
        found(C.FIRMWARE_CHARACTERISTIC),
        ("on_firmware_version_received", ADDRESS, "2.4.1"),
        found(C.SERIAL_RIGHT_PART_CHARACTERISTIC),
        ("on_serial_number_right_part_received", ADDRESS, 255),
        found(C.SERIAL_LEFT_PART_CHARACTERISTIC),
        ("on_serial_number_left_part_received", ADDRESS, 18000000),
    ]
    assert set(band.client.notifications) == {
        u[m] for m in (C.SNC_CHARACTERISTIC, C.IMU_CHARACTERISTIC, C.COMMAND_CHARACTERISTIC,
                       C.LOGGING_CHARACTERISTIC, C.MESSAGE_CHARACTERISTIC, C.BATTERY_CHARACTERISTIC,
                       C.CHARGING_STATE, C.DFU_WITHOUT_BONDS)
    }
    assert band.client.reads == [
        u[C.BATTERY_CHARACTERISTIC], u[C.CHARGING_STATE], u[C.FIRMWARE_CHARACTERISTIC],
        u[C.SERIAL_RIGHT_PART_CHARACTERISTIC], u[C.SERIAL_LEFT_PART_CHARACTERISTIC],
    ]


@pytest.mark.asyncio
async def test_subscriptions_forward_to_the_handlers_with_the_device(service, delegate, band, capsys):
    tree = [Service(S.COMMAND_SERVICE.value, [
        Char(C.SNC_CHARACTERISTIC.value, ["notify"]),
        Char(C.COMMAND_CHARACTERISTIC.value, ["notify"]),
        Char(C.BATTERY_CHARACTERISTIC.value, ["notify"]),
    ])]
    await service.init_radio_services(band, tree)
    delegate.calls.clear()
    capsys.readouterr()
    notify = band.client.notifications
    payload = bytearray(b"\x08\x00\x01")
    assert notify[C.SNC_CHARACTERISTIC.value]("char", payload) is None
    notify[C.COMMAND_CHARACTERISTIC.value](17, bytearray(b"\x30\x2a"))
    notify[C.BATTERY_CHARACTERISTIC.value]("char", bytearray(b"\x05"))
    assert delegate.calls == [
        ("handle_snc", ADDRESS, payload),
        ("on_pressure_data_received", ADDRESS, 42),
        ("on_battery_level_changed", ADDRESS, 5),
    ]
    assert delegate.calls[0][2] is payload
    assert capsys.readouterr().out == f"COMMAND notification from 17 (device {ADDRESS}): 302a\n"


@pytest.mark.parametrize(
    "member, properties, subscribed",
    [
        (C.SNC_CHARACTERISTIC, ["read"], False),
        (C.SNC_CHARACTERISTIC, [], False),
        (C.IMU_CHARACTERISTIC, ["indicate"], True),
        (C.DFU_WITHOUT_BONDS, ["notify"], False),
        (C.DFU_WITHOUT_BONDS, ["notify", "indicate"], True),
        (C.CHARGING_STATE, ["indicate"], True),
    ],
)
@pytest.mark.asyncio
async def test_subscription_rules(service, delegate, band, member, properties, subscribed, capsys):
    tree = [Service(UNKNOWN_SERVICE, [Char(member.value, properties)])]
    assert await service.init_radio_services(band, tree) is True
    assert (member.value in band.client.notifications) is subscribed
    assert delegate.calls[0] == ("on_ble_characteristic_discovered", band, member)
    out = capsys.readouterr().out
    assert out.startswith(f"    Properties: {properties}\n")
    assert ("Subscribing" in out) is subscribed


@pytest.mark.asyncio
async def test_battery_without_notify_is_still_read(service, delegate, band, band_behaviour, capsys):
    band_behaviour.read_values = {C.BATTERY_CHARACTERISTIC.value: b"\x2d"}
    tree = [Service(S.BATTERY_SERVICE.value, [Char(C.BATTERY_CHARACTERISTIC.value, ["read"])])]
    assert await service.init_radio_services(band, tree) is True
    assert band.client.notifications == {}
    assert delegate.calls[-1] == ("on_battery_level_changed", ADDRESS, 45)
    assert capsys.readouterr().out.splitlines()[-1] == (
        f"Reading BATTERY characteristic: {C.BATTERY_CHARACTERISTIC.value}"
    )


@pytest.mark.asyncio
async def test_failed_read_is_printed_and_walk_goes_on(band, band_behaviour, capsys):
    delegate = RecordingDelegate(raise_in={"on_battery_level_changed": ValueError("app")})
    service = RadioService(delegate)
    firmware, battery = C.FIRMWARE_CHARACTERISTIC.value, C.BATTERY_CHARACTERISTIC.value
    band_behaviour.read_values = {firmware: OSError("read not permitted"), battery: b"\x01"}
    tree = [Service(S.INFORMATION_SERVICE.value, [
        Char(firmware, ["read"]),
        Char(battery, ["read"]),
        Char(C.SNC_CHARACTERISTIC.value, ["notify"]),
    ])]
    assert await service.init_radio_services(band, tree) is True
    out = capsys.readouterr().out.splitlines()
    assert f"Failed to read FIRMWARE characteristic {firmware}: read not permitted" in out
    assert f"Failed to read BATTERY characteristic {battery}: app" in out
    assert C.SNC_CHARACTERISTIC.value in band.client.notifications


@pytest.mark.asyncio
async def test_failed_subscription_ends_the_walk(service, delegate, band, band_behaviour, capsys):
    command = C.COMMAND_CHARACTERISTIC.value
    band_behaviour.notify_errors = {command: RuntimeError("Notify acquired")}
    tree = [
        Service(S.COMMAND_SERVICE.value, [
            Char(C.SNC_CHARACTERISTIC.value, ["notify"]),
            Char(command, ["notify"]),
            Char(C.IMU_CHARACTERISTIC.value, ["notify"]),
        ]),
        Service(S.BATTERY_SERVICE.value, [Char(C.BATTERY_CHARACTERISTIC.value, ["notify"])]),
    ]
    assert await service.init_radio_services(band, tree) is False
    assert capsys.readouterr().out.splitlines()[-2:] == [
        f"Subscribing to notifications for COMMAND characteristic: {command}",
        f"Failed to subscribe/read {command}: Notify acquired",
    ]
    assert delegate.calls == [
        ("on_ble_characteristic_discovered", band, C.SNC_CHARACTERISTIC),
        ("on_ble_characteristic_discovered", band, C.COMMAND_CHARACTERISTIC),
    ]
    assert list(band.client.notifications) == [C.SNC_CHARACTERISTIC.value]


@pytest.mark.asyncio
async def test_recognition_ignores_letter_case(service, delegate, band):
    upper = C.SNC_CHARACTERISTIC.value.upper()
    tree = [Service(S.COMMAND_SERVICE.value.upper(), [Char(upper, ["notify"])])]
    assert await service.init_radio_services(band, tree) is True
    assert list(band.client.notifications) == [upper]


@pytest.mark.asyncio
async def test_unrecognised_service_still_walks_characteristics(service, band, capsys):
    tree = [Service(UNKNOWN_SERVICE, [Char(C.IMU_CHARACTERISTIC.value, ["notify"]), Char(UNKNOWN_CHAR, [])])]
    assert await service.init_radio_services(band, tree) is True
    assert capsys.readouterr().out.splitlines() == [
        "    Properties: ['notify']",
        f"Subscribing to notifications for IMU characteristic: {C.IMU_CHARACTERISTIC.value}",
        "    Properties: []",
        f"Unrecognized characteristic: {UNKNOWN_CHAR}",
    ]


@pytest.mark.asyncio
async def test_member_without_handling(service, delegate, band, monkeypatch, capsys):
    names = {member.name: member.value for member in C}
    names["HEART_RATE"] = "00002a37-0000-1000-8000-00805f9b34fb"
    extended = enums._UuidEnum("TolvaCharacteristicUUID", names)
    monkeypatch.setattr(radio_service, "TolvaCharacteristicUUID", extended)
    tree = [Service(UNKNOWN_SERVICE, [Char(names["HEART_RATE"], ["notify"])])]
    assert await service.init_radio_services(band, tree) is True
    assert delegate.calls == [("on_ble_characteristic_discovered", band, extended.HEART_RATE)]
    assert capsys.readouterr().out.splitlines()[-1] == "No notification handler for: HEART_RATE"
    assert band.client.notifications == {}


@pytest.mark.asyncio
async def test_empty_service_collection(service, delegate, band, capsys):
    assert await service.init_radio_services(band, []) is True
    assert capsys.readouterr().out == ""
    assert delegate.calls == []


@pytest.mark.asyncio
async def test_device_without_client_raises(service):
    with pytest.raises(AttributeError):
        await service.init_radio_services(Band(), [])


@pytest.mark.asyncio
async def test_without_delegate_subscribes_and_reads_silently(band, band_behaviour):
    service = RadioService(None)
    band_behaviour.read_values = {C.BATTERY_CHARACTERISTIC.value: b"\x10"}
    tree = full_tree()
    assert await service.init_radio_services(band, tree) is True
    assert len(band.client.notifications) == 8
    assert len(band.client.reads) == 5


@pytest.mark.asyncio
async def test_battery_and_charging_are_subscribed_before_they_are_read(service, delegate, band, band_behaviour):
    # Subscribing first means no change can fall between the read and the subscription.
    # BlueZ also notifies the value a read fetches on a subscribed characteristic; both
    # reach the delegate, since every notification and every initial read is reported.
    battery, charging = C.BATTERY_CHARACTERISTIC.value, C.CHARGING_STATE.value
    band_behaviour.read_values = {battery: b"\x50", charging: b"\x7b"}
    band_behaviour.echo_reads_as_notifications = True
    tree = [Service(S.BATTERY_SERVICE.value, [Char(battery, ["read", "notify"]),
                                             Char(charging, ["read", "notify"])])]
    assert await service.init_radio_services(band, tree) is True
    assert band_behaviour.operations == [
        ("start_notify", battery), ("read_gatt_char", battery),
        ("start_notify", charging), ("read_gatt_char", charging),
    ]
    assert delegate.calls == [
        ("on_ble_characteristic_discovered", band, C.BATTERY_CHARACTERISTIC),
        ("on_battery_level_changed", ADDRESS, 80),
        ("on_battery_level_changed", ADDRESS, 80),
        ("on_ble_characteristic_discovered", band, C.CHARGING_STATE),
        ("on_charging_state_changed", ADDRESS, True),
        ("on_charging_state_changed", ADDRESS, True),
    ]
