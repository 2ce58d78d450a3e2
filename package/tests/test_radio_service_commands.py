"""RadioService: writing commands, output-target and hand commands to the band."""

import asyncio
import types

import pytest

from tolva_sdk.models.enums import FirmwareTarget, HandType, TolvaCharacteristicUUID
from tolva_sdk.service import radio_service

from transport_fakes import Band, band_behaviour, delegate, service  # noqa: F401

ADDRESS = "D0:00:00:00:00:01"


@pytest.fixture
def band(band_behaviour):
    band = Band()
    band.client = radio_service.BleakClient(band)
    return band


def written(band):
    return [data for _, data, _, _ in band.client.writes]


@pytest.mark.asyncio
async def test_general_command_is_written_whole_to_command_characteristic(service, band, capsys):
    assert await service.send_general_command(band, b"\x07\x00\x01") is None
    assert capsys.readouterr().out == "Sending general command: 070001\n"
    assert band.client.writes == [(TolvaCharacteristicUUID.COMMAND_CHARACTERISTIC.value, b"\x07\x00\x01", (), {})]


@pytest.mark.asyncio
async def test_general_command_to_disconnected_band(service, band, capsys):
    client = band.client
    band.client = None
    await service.send_general_command(band, b"\x02")
    assert capsys.readouterr().out == f"Device {ADDRESS} is not connected\n"
    assert client.writes == []


@pytest.mark.asyncio
async def test_general_command_to_never_connected_band(service, capsys):
    await service.send_general_command(Band(), b"\x02")
    assert capsys.readouterr().out == (
        f"Error sending generic command to {ADDRESS}: 'Band' object has no attribute 'client'\n"
    )


@pytest.mark.asyncio
async def test_general_command_write_failure(service, band, band_behaviour, capsys):
    band_behaviour.write_error = OSError("Not connected")
    await service.send_general_command(band, b"\x02")
    assert capsys.readouterr().out == (
        "Sending general command: 02\n"
        f"Error sending generic command to {ADDRESS}: Not connected\n"
    )


class BytesSubclass(bytes):
    pass


@pytest.mark.parametrize("command", [bytearray(b"\x02"), BytesSubclass(b"\x02"), None, "02", [2]])
def test_general_command_rejects_non_bytes_at_the_call(service, band, capsys, command):
    with pytest.raises(TypeError):
        service.send_general_command(band, command)
    assert capsys.readouterr().out == ""
    assert band.client.writes == []


@pytest.mark.asyncio
async def test_cancelled_write_is_not_swallowed(service, band):
    async def hanging_write(*args):
        await asyncio.sleep(3600)

    band.client.write_gatt_char = hanging_write
    task = asyncio.create_task(service.send_general_command(band, b"\x02"))
    await asyncio.sleep(0)
    task.cancel()
    with pytest.raises(asyncio.CancelledError):
        await task


@pytest.fixture
def four_byte_templates(monkeypatch):
    templates = types.SimpleNamespace(
        sendFirmwareOutputTo=types.SimpleNamespace(id=bytes.fromhex("a0a1a2a3")),
        handType=types.SimpleNamespace(id=bytes.fromhex("b0b1")),
    )
    monkeypatch.setattr(radio_service, "FirmwareCommand", templates)


def op(code):
    return types.SimpleNamespace(op_code=code)


@pytest.mark.parametrize("active, flag", [(True, "01"), ("on", "01"), (3, "01"), (False, "00"), (0, "00"),
                                          (None, "00"), ("", "00")])
@pytest.mark.asyncio
async def test_output_target_template(service, band, four_byte_templates, capsys, active, flag):
    await service.set_firmware_target(band, op(5), active)
    assert written(band) == [bytes.fromhex(f"a005{flag}a3")]
    assert capsys.readouterr().out == f"Sending general command: a005{flag}a3\n"


@pytest.mark.asyncio
async def test_hand_template(service, band, four_byte_templates):
    await service.set_hand(band, op(1))
    await service.set_hand(band, op(255.9))
    assert written(band) == [bytes.fromhex("b001"), bytes.fromhex("b0ff")]


@pytest.mark.asyncio
async def test_commands_from_the_package_templates(service, band):
    # Output target: opcode 45, target, active flag. Hand: opcode 51, hand code (1 left).
    await service.set_firmware_target(band, FirmwareTarget.navigationToApp, True)
    await service.set_firmware_target(band, FirmwareTarget.gestureToHid, False)
    await service.set_hand(band, HandType.left)
    await service.set_hand(band, HandType.right)
    assert written(band) == [bytes.fromhex(h) for h in ("450101", "450200", "5101", "5100")]


def test_active_is_taken_at_the_call(service, band):
    seen = []

    class Flag:
        def __bool__(self):
            seen.append("asked")
            return True

    coroutine = service.set_firmware_target(band, op(1), Flag())
    assert seen == ["asked"]
    coroutine.close()


@pytest.mark.parametrize("code", [256, -1, 1000])
@pytest.mark.asyncio
async def test_op_code_out_of_range_overflows(service, band, capsys, code):
    with pytest.raises(OverflowError):
        await service.set_firmware_target(band, op(code), True)
    with pytest.raises(OverflowError):
        await service.set_hand(band, op(code))
    assert capsys.readouterr().out == ""
    assert band.client.writes == []


@pytest.mark.asyncio
async def test_building_failure_reaches_the_caller(service, band, capsys):
    with pytest.raises(AttributeError):
        await service.set_hand(band, object())
    assert capsys.readouterr().out == ""
