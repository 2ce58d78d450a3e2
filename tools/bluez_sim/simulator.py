"""Private system bus + simulated BlueZ + bands, run on an event loop of their own in a
background thread, so that the application under test keeps its loop to itself."""

import asyncio
import signal
import threading
from typing import Callable, List, Optional, Sequence

from .band import SimBand, band_address, band_name
from .bluez import BluezServer, DeviceObject, make_adapter
from .bus import PrivateSystemBus


# Python runs signal handlers on the main thread alone. A signal the kernel hands to another
# thread only wakes the main thread at its next instruction, never out of a wait in a
# system call (serve's wait, say): it would lie unhandled until that wait ended.
# Nor does it interrupt another thread's system calls then.
MAIN_THREAD_SIGNALS = {signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGUSR1,
                       signal.SIGCHLD}


def start_without_signals(thread: threading.Thread) -> None:
    """Starts `thread` (and so every thread it starts) with MAIN_THREAD_SIGNALS blocked,
    so that the kernel hands them to the main thread."""
    previous = signal.pthread_sigmask(signal.SIG_BLOCK, MAIN_THREAD_SIGNALS)
    try:
        thread.start()
    finally:
        signal.pthread_sigmask(signal.SIG_SETMASK, previous)


class BandSimulator:
    """`with BandSimulator(2) as sim:` starts dbus-daemon and serves two bands;
    `sim.environment()` holds DBUS_SYSTEM_BUS_ADDRESS for bleak."""

    def __init__(self, bands: int | Sequence[SimBand] = 1, *, advertise_interval: float = 0.2,
                 connect_delay: float = 0.02,
                 on_event: Optional[Callable[[str], None]] = None) -> None:
        if isinstance(bands, int):
            bands = [SimBand(band_address(i), band_name(i)) for i in range(bands)]
        self.bands: List[SimBand] = list(bands)
        self.advertise_interval = advertise_interval
        self.connect_delay = connect_delay  # seconds from Connect to the link
        self.events: List[str] = []
        self._on_event = on_event
        self._bus = PrivateSystemBus()
        self._loop: Optional[asyncio.AbstractEventLoop] = None
        self._thread: Optional[threading.Thread] = None
        self._server: Optional[BluezServer] = None
        self._ready = threading.Event()
        self._error: Optional[BaseException] = None
        self._stop_requested: Optional[asyncio.Event] = None

    @property
    def bus_address(self) -> str:
        assert self._bus.address is not None
        return self._bus.address

    def environment(self) -> dict:
        return self._bus.environment()

    def band(self, address: str) -> SimBand:
        return next(b for b in self.bands if b.address == address)

    def start(self) -> "BandSimulator":
        self._bus.start()
        self._thread = threading.Thread(target=self._run, name="bluez-sim", daemon=True)
        start_without_signals(self._thread)
        self._ready.wait(timeout=60)
        if self._error is not None or not self._ready.is_set():
            self.stop()
            raise RuntimeError(f"the simulated BlueZ did not start: {self._error}")
        return self

    def _record(self, event: str) -> None:
        self.events.append(event)
        if self._on_event is not None:
            self._on_event(event)

    def _run(self) -> None:
        loop = asyncio.new_event_loop()
        self._loop = loop
        try:
            loop.run_until_complete(self._serve())
        except BaseException as e:  # reported to start() or ends the thread at stop()
            self._error = e
            self._ready.set()
        finally:
            loop.close()

    async def _serve(self) -> None:
        self._stop_requested = asyncio.Event()
        server = BluezServer(self.bus_address)
        await server.start()
        self._server = server
        adapter = make_adapter(server, advertise_interval=self.advertise_interval)
        for band in self.bands:
            band.attach(asyncio.get_running_loop())
            band.listeners.append(self._record)
            DeviceObject(server, adapter, band, connect_delay=self.connect_delay)
        self._ready.set()
        await self._stop_requested.wait()
        for device in list(adapter.devices.values()):
            await device.drop_link()
        server.stop()

    def call(self, fn: Callable, *args, timeout: float = 60):
        """Runs `fn(*args)` on the simulator's loop and returns its result."""
        assert self._loop is not None

        async def run():
            return fn(*args)

        return asyncio.run_coroutine_threadsafe(run(), self._loop).result(timeout)

    def stop(self) -> None:
        if self._loop is not None and self._thread is not None and self._thread.is_alive():
            self._loop.call_soon_threadsafe(self._stop_requested.set)
            self._thread.join(timeout=10)
        self._thread = None
        self._bus.stop()

    def __enter__(self) -> "BandSimulator":
        return self.start()

    def __exit__(self, *exc) -> None:
        self.stop()
