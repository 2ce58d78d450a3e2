"""RadioService: connecting, disconnecting and losing bands."""

import asyncio
import inspect

import pytest

from tolva_sdk.service import RadioService, radio_service

from transport_fakes import (  # noqa: F401
    Band,
    PauseSkippingAsyncio,
    RecordingDelegate,
    band_behaviour,
    delegate,
    service,
    settle,
    skip_pause,
)

ADDRESS = "D0:00:00:00:00:01"


def register(service, band, band_behaviour, connected=True):
    """A band registered as connected, as a successful connect leaves it."""
    client = radio_service.BleakClient(
        band, disconnected_callback=lambda client: service._on_disconnect_callback(band)
    )
    client.is_connected = connected
    service._connected_clients[band.address] = client
    band.client = client
    return client


@pytest.mark.asyncio
async def test_connect_success(service, delegate, band_behaviour, skip_pause, capsys):
    band = Band()
    seen_at_pause = []
    skip_pause.on_pause = lambda: seen_at_pause.append(dict(service._connected_clients))

    await service.connect(band)

    assert capsys.readouterr().out == (
        "Connecting to device: Tolva Band\n"
        f"Calling BleakClient.connect() for {ADDRESS}\n"
        "Discovering services for Tolva Band\n"
        f"Successfully connected to Tolva Band ({ADDRESS})\n"
    )
    [client] = band_behaviour.clients
    assert delegate.calls == [("on_tolva_device_connecting", band), ("on_tolva_device_connected", band)]
    assert client.device is band
    # bleak hands its client to the disconnection callback; the callback knows the band.
    assert list(inspect.signature(client.disconnected_callback).parameters) == ["client"]
    assert client.extra_args == () and client.extra_kwargs == {}
    assert client.connect_args == ((), {})
    # The 10-second pause comes after the link and before the band counts as connected.
    assert skip_pause.pauses == [10]
    assert seen_at_pause == [{}]
    assert service._connected_clients == {ADDRESS: client}
    assert band.client is client
    assert band.services is band_behaviour.services
    assert service.is_connected(band) is True


@pytest.mark.asyncio
async def test_connect_already_registered(service, delegate, band_behaviour, capsys):
    band = Band()
    register(service, band, band_behaviour)
    band_behaviour.clients.clear()
    await service.connect(band)
    assert capsys.readouterr().out == (
        "Connecting to device: Tolva Band\n"
        f"Device {ADDRESS} is already connected\n"
    )
    assert delegate.calls == []
    assert band_behaviour.clients == []


@pytest.mark.asyncio
async def test_connect_failure_of_the_link(service, delegate, band_behaviour, skip_pause, capsys):
    band = Band()
    band_behaviour.connect_error = TimeoutError("Device with address was not found")
    await service.connect(band)
    assert capsys.readouterr().out == (
        "Connecting to device: Tolva Band\n"
        f"Calling BleakClient.connect() for {ADDRESS}\n"
        f"Failed to connect to {ADDRESS}: Device with address was not found\n"
    )
    assert delegate.calls == [
        ("on_tolva_device_connecting", band),
        ("on_tolva_device_connection_failed", band, "Device with address was not found"),
    ]
    assert service._connected_clients == {}
    assert not hasattr(band, "client")
    assert band_behaviour.clients[0].disconnect_calls == 0
    assert skip_pause.pauses == []


@pytest.mark.asyncio
async def test_connect_failure_after_link_came_up_drops_the_link(band_behaviour, skip_pause, capsys):
    delegate = RecordingDelegate(raise_in={"on_tolva_device_connected": RuntimeError("app bug")})
    service = RadioService(delegate)
    band = Band()

    await service.connect(band)

    [client] = band_behaviour.clients
    assert capsys.readouterr().out == (
        "Connecting to device: Tolva Band\n"
        f"Calling BleakClient.connect() for {ADDRESS}\n"
        "Discovering services for Tolva Band\n"
        f"Failed to connect to {ADDRESS}: app bug\n"
        f"Device {ADDRESS} disconnected unexpectedly\n"
    )
    # bleak reports the closed link through the disconnection callback, after the failure.
    assert delegate.calls == [
        ("on_tolva_device_connecting", band),
        ("on_tolva_device_connected", band),
        ("on_tolva_device_connection_failed", band, "app bug"),
        ("on_tolva_device_disconnected", band),
    ]
    assert client.disconnect_calls == 1 and not client.is_connected
    assert band.client is None
    assert service._connected_clients == {}
    assert not hasattr(band, "services")


@pytest.mark.asyncio
async def test_connect_failure_in_service_setup_exception(service, delegate, band_behaviour, skip_pause, capsys):
    class Unwalkable:
        def __iter__(self):
            raise RuntimeError("services not resolved")

    band_behaviour.services = Unwalkable()
    band_behaviour.callback_on_disconnect = False
    band = Band()
    await service.connect(band)
    assert capsys.readouterr().out == (
        "Connecting to device: Tolva Band\n"
        f"Calling BleakClient.connect() for {ADDRESS}\n"
        "Discovering services for Tolva Band\n"
        f"Failed to connect to {ADDRESS}: services not resolved\n"
    )
    assert delegate.calls == [
        ("on_tolva_device_connecting", band),
        ("on_tolva_device_connected", band),
        ("on_tolva_device_connection_failed", band, "services not resolved"),
    ]
    assert band.client is None
    assert band_behaviour.clients[0].disconnect_calls == 1
    assert service._connected_clients == {}


@pytest.mark.asyncio
async def test_connect_when_failure_report_raises_still_cleans_up(band_behaviour, skip_pause):
    delegate = RecordingDelegate(raise_in={
        "on_tolva_device_connected": RuntimeError("first"),
        "on_tolva_device_connection_failed": RuntimeError("second"),
    })
    service = RadioService(delegate)
    band = Band()
    with pytest.raises(RuntimeError, match="second"):
        await service.connect(band)
    assert service._connected_clients == {}
    assert band.client is None
    assert band_behaviour.clients[0].disconnect_calls == 1


@pytest.mark.asyncio
async def test_connect_setup_failure_disconnects_and_reports(
    service, delegate, band_behaviour, skip_pause, capsys
):
    band_behaviour.callback_on_disconnect = False
    band = Band()

    async def failing_setup(device, services):
        return False

    service.init_radio_services = failing_setup
    await service.connect(band)

    assert capsys.readouterr().out == (
        "Connecting to device: Tolva Band\n"
        f"Calling BleakClient.connect() for {ADDRESS}\n"
        "Discovering services for Tolva Band\n"
        f"Failed to initialize radio services for Tolva Band ({ADDRESS})\n"
        f"Successfully disconnected from Tolva Band ({ADDRESS})\n"
    )
    assert delegate.calls == [
        ("on_tolva_device_connecting", band),
        ("on_tolva_device_connected", band),
        ("on_tolva_device_disconnecting", band),
        ("on_tolva_device_disconnected", band),
        ("on_tolva_device_connection_failed", band, "Failed to initialize radio services"),
    ]
    assert band_behaviour.clients[0].disconnect_calls == 1
    assert band.client is None
    assert not hasattr(band, "services")
    assert service._connected_clients == {}


@pytest.mark.asyncio
async def test_connect_prints_none_for_missing_name(service, band_behaviour, skip_pause, capsys):
    await service.connect(Band(name=None))
    out = capsys.readouterr().out
    assert out.startswith("Connecting to device: None\n")
    assert f"Successfully connected to None ({ADDRESS})\n" in out


@pytest.mark.asyncio
async def test_second_connect_while_first_is_pending_is_refused(
    service, delegate, band_behaviour, skip_pause, capsys
):
    band_behaviour.connect_gate = asyncio.Event()
    band = Band()
    first = asyncio.create_task(service.connect(band))
    await settle()
    capsys.readouterr()
    await service.connect(band)
    assert capsys.readouterr().out == (
        "Connecting to device: Tolva Band\n"
        f"Device {ADDRESS} is already connecting\n"
    )
    band_behaviour.connect_gate.set()
    await first
    assert len(band_behaviour.clients) == 1
    assert delegate.names() == ["on_tolva_device_connecting", "on_tolva_device_connected"]


async def _cancel_with_message(task):
    task.cancel("the user gave up")
    return await task


async def _cancel_plainly(task):
    task.cancel()
    return await task


async def _time_out(task):
    return await asyncio.wait_for(task, timeout=0.01)


@pytest.mark.parametrize("give_up, error, expected", [
    (_cancel_plainly, asyncio.CancelledError, "CancelledError"),
    (_cancel_with_message, asyncio.CancelledError, "the user gave up"),
    (_time_out, asyncio.TimeoutError, "CancelledError"),
])
@pytest.mark.asyncio
async def test_connect_given_up_before_the_link_reports_a_failure(
    service, delegate, band_behaviour, skip_pause, capsys, give_up, error, expected
):
    band_behaviour.connect_gate = asyncio.Event()
    band = Band()
    task = asyncio.create_task(service.connect(band))
    await settle()
    with pytest.raises(error):
        await give_up(task)

    # No disconnection follows a link that never came up: without the failure report
    # "connecting" would stay the delegate's last word on this band.
    assert delegate.calls == [
        ("on_tolva_device_connecting", band),
        ("on_tolva_device_connection_failed", band, expected),
    ]
    assert f"Failed to connect to {ADDRESS}: {expected}" in capsys.readouterr().out
    [client] = band_behaviour.clients
    assert not client.is_connected and client.disconnect_calls == 0
    assert not hasattr(band, "client")
    assert service._connected_clients == {} and service._pending_connections == set()
    band_behaviour.connect_gate.set()
    await service.connect(band)
    assert band.client is band_behaviour.clients[-1]


class EndlessPause:
    """The transport's ``asyncio`` with a pause after the link that lasts until the caller
    gives up; everything else is the real asyncio."""

    def __init__(self):
        self.started = asyncio.Event()

    def __getattr__(self, name):
        return getattr(asyncio, name)

    async def sleep(self, delay, result=None):
        self.started.set()
        await asyncio.Event().wait()


@pytest.mark.asyncio
async def test_connect_timed_out_during_the_pause_closes_the_link(
    service, delegate, band_behaviour, monkeypatch, capsys
):
    monkeypatch.setattr(radio_service, "asyncio", EndlessPause())
    band = Band()
    with pytest.raises(asyncio.TimeoutError):
        await asyncio.wait_for(service.connect(band), timeout=0.05)

    [client] = band_behaviour.clients
    assert client.disconnect_calls == 1 and not client.is_connected, "the link was left up"
    assert band.client is None
    assert service._connected_clients == {}
    assert service.is_connected(band) is False
    # Giving up is not a failure; bleak reports the closed link through the callback.
    assert delegate.calls == [("on_tolva_device_connecting", band), ("on_tolva_device_disconnected", band)]
    assert "Failed to connect" not in capsys.readouterr().out

    monkeypatch.setattr(radio_service, "asyncio", PauseSkippingAsyncio())
    await service.connect(band)
    assert band.client is band_behaviour.clients[-1] and service.is_connected(band)


@pytest.mark.asyncio
async def test_connect_cancelled_during_service_setup_unregisters_and_closes(
    service, delegate, band_behaviour, skip_pause
):
    band = Band()
    setup_started = asyncio.Event()

    async def endless_setup(device, services):
        setup_started.set()
        await asyncio.Event().wait()

    service.init_radio_services = endless_setup
    task = asyncio.create_task(service.connect(band))
    await setup_started.wait()
    assert service._connected_clients == {ADDRESS: band.client}
    task.cancel()
    with pytest.raises(asyncio.CancelledError):
        await task

    assert band_behaviour.clients[0].disconnect_calls == 1
    assert band.client is None
    assert service._connected_clients == {}
    assert service._pending_connections == set()


@pytest.mark.asyncio
async def test_disconnect_unregistered(service, delegate, capsys):
    band = Band()
    await service.disconnect(band)
    assert capsys.readouterr().out == f"Device {ADDRESS} is not connected\n"
    assert delegate.calls == []
    assert not hasattr(band, "client")


@pytest.mark.asyncio
async def test_disconnect_of_connected_band_with_bluez_callback_order(
    service, delegate, band_behaviour, capsys
):
    # BlueZ runs the disconnection callback before disconnect() returns: the callback
    # unregisters the band, so disconnect takes its silent path.
    band = Band()
    client = register(service, band, band_behaviour)
    await service.disconnect(band)
    assert capsys.readouterr().out == f"Device {ADDRESS} disconnected unexpectedly\n"
    assert delegate.calls == [("on_tolva_device_disconnecting", band), ("on_tolva_device_disconnected", band)]
    assert client.disconnect_calls == 1
    assert service._connected_clients == {}
    assert band.client is None


@pytest.mark.asyncio
async def test_disconnect_with_callback_after_return(service, delegate, band_behaviour, capsys):
    band_behaviour.callback_on_disconnect = False
    band = Band()
    client = register(service, band, band_behaviour)
    await service.disconnect(band)
    client.disconnected_callback(client)
    assert capsys.readouterr().out == (
        f"Successfully disconnected from Tolva Band ({ADDRESS})\n"
        f"Device {ADDRESS} disconnected unexpectedly\n"
    )
    assert delegate.names() == [
        "on_tolva_device_disconnecting", "on_tolva_device_disconnected", "on_tolva_device_disconnected",
    ]


@pytest.mark.asyncio
async def test_disconnect_of_client_no_longer_connected(service, delegate, band_behaviour, capsys):
    band = Band()
    client = register(service, band, band_behaviour, connected=False)
    await service.disconnect(band)
    assert client.disconnect_calls == 0
    assert capsys.readouterr().out == f"Successfully disconnected from Tolva Band ({ADDRESS})\n"
    assert delegate.names() == ["on_tolva_device_disconnecting", "on_tolva_device_disconnected"]
    assert band.client is None and service._connected_clients == {}


@pytest.mark.asyncio
async def test_disconnect_of_client_without_is_connected(service, delegate, band_behaviour, capsys):
    band = Band()

    class BareClient:
        disconnect_calls = 0

        async def disconnect(self):
            BareClient.disconnect_calls += 1

    service._connected_clients[band.address] = BareClient()
    await service.disconnect(band)
    assert BareClient.disconnect_calls == 0
    assert capsys.readouterr().out == f"Successfully disconnected from Tolva Band ({ADDRESS})\n"


@pytest.mark.parametrize(
    "failing", [{"on_tolva_device_disconnecting": RuntimeError("x")}, {"disconnect": RuntimeError("y")}]
)
@pytest.mark.asyncio
async def test_disconnect_failure_is_silent_and_clears(band_behaviour, capsys, failing):
    delegate = RecordingDelegate(raise_in={k: v for k, v in failing.items() if k.startswith("on_")})
    service = RadioService(delegate)
    if "disconnect" in failing:
        band_behaviour.disconnect_error = failing["disconnect"]
    band = Band()
    register(service, band, band_behaviour)
    await service.disconnect(band)
    assert capsys.readouterr().out == ""
    assert delegate.names() == ["on_tolva_device_disconnecting"]
    assert service._connected_clients == {}
    assert band.client is None


@pytest.mark.asyncio
async def test_link_lost_after_connect(service, delegate, band_behaviour, skip_pause, capsys):
    band = Band()
    await service.connect(band)
    capsys.readouterr()
    delegate.calls.clear()
    client = band_behaviour.clients[0]
    assert client.disconnected_callback(client) is None
    assert capsys.readouterr().out == f"Device {ADDRESS} disconnected unexpectedly\n"
    assert delegate.calls == [("on_tolva_device_disconnected", band)]
    assert band.client is None
    assert service.is_connected(band) is False


def test_disconnect_callback_for_unregistered_band(service, delegate, capsys):
    band = Band()
    band.client = "kept"
    service._on_disconnect_callback(band)
    assert capsys.readouterr().out == f"Device {ADDRESS} disconnected unexpectedly\n"
    assert delegate.calls == [("on_tolva_device_disconnected", band)]
    assert band.client == "kept"


@pytest.mark.parametrize("state, expected", [(True, True), (1, True), ("yes", True), (False, False), (0, False)])
def test_is_connected_answers_a_real_bool(service, band_behaviour, state, expected):
    band = Band()
    register(service, band, band_behaviour).is_connected = state
    assert service.is_connected(band) is expected


def test_is_connected_unregistered_and_missing_attribute(service):
    band = Band()
    assert service.is_connected(band) is False
    service._connected_clients[band.address] = object()
    with pytest.raises(AttributeError):
        service.is_connected(band)


@pytest.mark.asyncio
async def test_disconnect_all_with_nothing_registered(service, capsys):
    await service.disconnect_all()
    assert capsys.readouterr().out == ""


@pytest.mark.asyncio
async def test_disconnect_all_tries_every_band(service, delegate, band_behaviour, capsys):
    band_behaviour.callback_on_disconnect = False
    bands = [Band(address=f"D0:00:00:00:00:0{i}") for i in range(1, 5)]
    clients = [register(service, band, band_behaviour) for band in bands]
    clients[2].is_connected = False

    async def failing_disconnect():
        raise RuntimeError("not responding")

    clients[0].disconnect = failing_disconnect

    # While the second band is being disconnected, the link of the third drops.
    original = clients[1].disconnect

    async def disconnect_and_lose_third():
        await original()
        clients[2].disconnected_callback(clients[2])

    clients[1].disconnect = disconnect_and_lose_third
    await service.disconnect_all()

    assert capsys.readouterr().out == (
        "Error disconnecting D0:00:00:00:00:01: not responding\n"
        "Device D0:00:00:00:00:03 disconnected unexpectedly\n"
    )
    assert service._connected_clients == {}
    assert clients[1].disconnect_calls == 1
    assert clients[3].disconnect_calls == 1
    # disconnect_all itself reports nothing; only the dropped link was reported.
    assert delegate.calls == [("on_tolva_device_disconnected", bands[2])]
