"""RadioService: the single instance and scanning for bands."""

import asyncio
import gc
import inspect

import bleak
import bleak.backends.device
import pytest

from tolva_sdk.service import RadioService, TolvaCharacteristicUUID
from tolva_sdk.service import radio_service
from tolva_sdk.models import enums

from transport_fakes import Band, RecordingDelegate, delegate, fake_scanner, service, settle  # noqa: F401


def test_service_package_exposes_transport_and_characteristic_uuids():
    assert RadioService is radio_service.RadioService
    assert TolvaCharacteristicUUID is enums.TolvaCharacteristicUUID
    # The device module imports the identifiers from the transport module.
    assert radio_service.TolvaRadioServicesUUID is enums.TolvaRadioServicesUUID
    assert radio_service.BleakScanner is bleak.BleakScanner
    assert radio_service.BleakClient is bleak.BleakClient
    assert radio_service.BLEDevice is bleak.backends.device.BLEDevice


def test_class_attributes():
    assert RadioService._instance is None
    assert RadioService._delegate is None
    assert RadioService.charging_state_true == 123
    assert RadioService.bar_code_digits == 1000000
    assert RadioService.__annotations__ == {"_delegate": "Optional[RadioServiceDelegate]"}


def test_coroutine_members_are_coroutines_and_receivers_plain():
    for name in ("connect", "init_radio_services", "disconnect", "disconnect_all", "scan",
                 "stop_scanning", "_scan_loop", "set_hand"):
        assert inspect.iscoroutinefunction(getattr(RadioService, name)), name
    for name in ("_on_device_detected", "_on_disconnect_callback", "is_connected",
                 "_command_notification_handler", "_convert_two_bytes_to_navigation_delta"):
        assert not inspect.iscoroutinefunction(getattr(RadioService, name)), name


def test_first_construction_fixes_instance_and_delegate(capsys):
    first, other = RecordingDelegate(), RecordingDelegate()
    service = RadioService(delegate=first)
    again = RadioService(other)
    assert again is service
    assert service._delegate is first
    assert service._discovered_devices == set()
    assert service._scan_task is None and service._scanner is None
    assert service._connected_clients == {}
    assert service._initialized is True
    assert capsys.readouterr().out == ""


def test_construction_without_delegate_raises_and_keeps_instance_for_next():
    with pytest.raises(TypeError):
        RadioService()
    stored = RadioService._instance
    assert stored is not None and not hasattr(stored, "_initialized")
    delegate = RecordingDelegate()
    assert RadioService(delegate) is stored
    assert stored._delegate is delegate


def test_construction_with_two_arguments_leaves_initialised_instance_unchanged():
    delegate = RecordingDelegate()
    service = RadioService(delegate)
    with pytest.raises(TypeError):
        RadioService(RecordingDelegate(), "extra")
    assert service._delegate is delegate


@pytest.mark.asyncio
async def test_scan_starts_scanner_with_detection_callback_only(service, fake_scanner, capsys):
    await service.scan()
    assert service._is_scanning
    await settle()
    assert capsys.readouterr().out == "Starting scan\nScan started successfully\n"
    [scanner] = fake_scanner.instances
    assert scanner.args == ()
    assert scanner.kwargs == {"detection_callback": service._on_device_detected}
    assert scanner.start_calls == 1
    assert service._scanner is scanner
    await service.stop_scanning()


@pytest.mark.asyncio
async def test_second_scan_while_scanning_does_nothing(service, fake_scanner, capsys):
    await service.scan()
    task = service._scan_task
    await service.scan()
    await settle()
    assert service._scan_task is task
    assert len(fake_scanner.instances) == 1
    assert capsys.readouterr().out.count("Starting scan") == 1
    await service.stop_scanning()


@pytest.mark.asyncio
async def test_stop_scanning_during_scan(service, fake_scanner, capsys):
    await service.scan()
    await settle()
    capsys.readouterr()
    await service.stop_scanning()
    assert capsys.readouterr().out == "Stopping scan\nScan cancelled\n"
    assert fake_scanner.instances[0].stop_calls == 1
    assert not service._is_scanning
    assert service._scanner is None and service._scan_task is None


@pytest.mark.asyncio
async def test_stop_scanning_before_task_ran(service, fake_scanner, capsys):
    await service.scan()
    await service.stop_scanning()
    assert capsys.readouterr().out == "Starting scan\nStopping scan\n"
    assert fake_scanner.instances == []
    assert service._scanner is None and service._scan_task is None


@pytest.mark.asyncio
async def test_stop_scanning_when_idle_does_nothing(service, capsys):
    service._discovered_devices.add("kept")
    await service.stop_scanning()
    assert capsys.readouterr().out == ""
    assert service._discovered_devices == {"kept"}
    assert service._scan_task is None and service._scanner is None


@pytest.mark.asyncio
async def test_scanner_stop_error_on_cancel_is_swallowed(service, fake_scanner, capsys):
    fake_scanner.stop_error = RuntimeError("adapter gone")
    await service.scan()
    await settle()
    await service.stop_scanning()
    assert capsys.readouterr().out.endswith("Stopping scan\nScan cancelled\n")
    assert service._scanner is None and service._scan_task is None


@pytest.mark.asyncio
async def test_cancelling_the_caller_of_stop_scanning_is_not_swallowed(service, fake_scanner):
    await service.scan()
    await settle()

    async def slow_stop():
        await asyncio.sleep(3600)

    fake_scanner.instances[0].stop = slow_stop
    stopper = asyncio.create_task(service.stop_scanning())
    await settle()
    stopper.cancel()
    with pytest.raises(asyncio.CancelledError):
        await stopper


@pytest.mark.asyncio
async def test_scanner_start_failure_is_printed_scanner_stopped_and_exception_retrieved(
    service, fake_scanner, capsys
):
    fake_scanner.start_error = RuntimeError("No Bluetooth adapters found.")
    loop = asyncio.get_running_loop()
    unhandled = []
    loop.set_exception_handler(lambda loop, context: unhandled.append(context))
    try:
        await service.scan()
        task = service._scan_task
        await settle()
        out = capsys.readouterr().out
        assert out == "Starting scan\nError during scan: No Bluetooth adapters found.\n"
        assert task.done() and isinstance(task.exception(), RuntimeError)
        assert not service._is_scanning
        assert service._scanner is None and service._scan_task is None
        assert fake_scanner.instances[0].stop_calls == 1
        # A fresh task whose failure nobody awaits: dropping it must not be reported.
        await service.scan()
        await settle()
        del task
        gc.collect()
        await settle()
        assert unhandled == []
        assert len(fake_scanner.instances) == 2
    finally:
        loop.set_exception_handler(None)


@pytest.mark.asyncio
async def test_scanner_construction_failure(service, monkeypatch, capsys):
    def broken_scanner(**kwargs):
        raise OSError("no adapter")

    monkeypatch.setattr(radio_service, "BleakScanner", broken_scanner)
    await service.scan()
    await settle()
    assert capsys.readouterr().out == "Starting scan\nError during scan: no adapter\n"
    assert not service._is_scanning


def detect(service, band):
    service._on_device_detected(band, object())


@pytest.mark.parametrize(
    "name, reported",
    [
        ("Tolva", True),
        ("My Tolva Band 7", True),
        ("tolva", False),
        ("TOLVA", False),
        ("Other band", False),
        ("", False),
        (None, False),
    ],
)
def test_name_filter(service, delegate, name, reported):
    band = Band(name=name)
    detect(service, band)
    assert delegate.calls == ([("on_device_discovered", band)] if reported else [])
    assert (band.address in service._discovered_devices) is reported


@pytest.mark.asyncio
async def test_band_reported_once_per_scan_and_again_after_new_scan(service, delegate, fake_scanner):
    band = Band()
    for _ in range(5):
        detect(service, band)
    other = Band(address="D0:00:00:00:00:02")
    detect(service, other)
    assert delegate.calls == [("on_device_discovered", band), ("on_device_discovered", other)]

    await service.scan()
    await service.stop_scanning()
    await service.scan()
    detect(service, band)
    await service.stop_scanning()
    assert delegate.calls[-1] == ("on_device_discovered", band)
    assert len(delegate.calls) == 3


def test_no_delegate_reports_and_records_nothing():
    service = RadioService(None)
    detect(service, Band())
    assert service._discovered_devices == set()


def test_delegate_error_is_printed_and_band_not_reported_again(capsys):
    delegate = RecordingDelegate(raise_in={"on_device_discovered": ValueError("boom")})
    service = RadioService(delegate)
    band = Band()
    detect(service, band)
    detect(service, band)
    assert capsys.readouterr().out == f"Error processing device {band.address}: boom\n"
    assert delegate.names() == ["on_device_discovered"]
    detect(service, Band(address="D0:00:00:00:00:09"))
    assert len(delegate.calls) == 2
