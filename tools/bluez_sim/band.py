"""The simulated Tolva band: its GATT layout, its answers to reads, the commands it
obeys, its SNC and IMU streams and its own event records on the COMMAND characteristic.

Band rates: SNC 50 packages per second (18 samples per channel each, 900 Hz), each
inertial stream 25 packages per second (8 samples each, 200 Hz). Every link starts
with every stream off; the host switches them with the opcode 07 commands."""

import asyncio
import enum
import importlib.util
import struct
import threading
from pathlib import Path
from typing import Callable, Dict, List, Optional

from . import packages
from .bluez import DeviceObject, Peripheral

SNC_RATE = 50.0
IMU_RATE = 25.0


def _load_enums():
    """The SDK's command bytes and event codes: the repository's own enums module beside
    this tool, else the installed package's."""
    source = Path(__file__).resolve().parents[2] / "package" / "tolva_sdk" / "models" / "enums.py"
    if source.is_file():
        spec = importlib.util.spec_from_file_location("_tolva_sim_enums", source)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        return module
    from tolva_sdk.models import enums
    return enums


class _Uuid(enum.Enum):
    @classmethod
    def from_value(cls, uuid: str) -> Optional["_Uuid"]:
        uuid = uuid.lower()
        return next((member for member in cls if member.value == uuid), None)


# The band's GATT identifiers are written out here, not taken from the SDK: an SDK that
# names a service or characteristic wrongly must fail against the simulated band as it
# would against a real one. The names are the SDK's, so that events and reads say which
# characteristic was meant.
class Service(_Uuid):
    COMMAND_SERVICE = "0000a000-746f-6c76-612d-62616e640000"
    BATTERY_SERVICE = "0000b000-746f-6c76-612d-62616e640000"
    DFU_SERVICE = "0000d000-746f-6c76-612d-62616e640000"
    INFORMATION_SERVICE = "0000e000-746f-6c76-612d-62616e640000"


class Char(_Uuid):
    SNC_CHARACTERISTIC = "0000a001-746f-6c76-612d-62616e640000"
    IMU_CHARACTERISTIC = "0000a002-746f-6c76-612d-62616e640000"
    COMMAND_CHARACTERISTIC = "0000a003-746f-6c76-612d-62616e640000"
    LOGGING_CHARACTERISTIC = "0000a004-746f-6c76-612d-62616e640000"
    MESSAGE_CHARACTERISTIC = "0000a005-746f-6c76-612d-62616e640000"
    BATTERY_CHARACTERISTIC = "0000b001-746f-6c76-612d-62616e640000"
    CHARGING_STATE = "0000b002-746f-6c76-612d-62616e640000"
    DFU_WITHOUT_BONDS = "0000d001-746f-6c76-612d-62616e640000"
    FIRMWARE_CHARACTERISTIC = "0000e001-746f-6c76-612d-62616e640000"
    SERIAL_RIGHT_PART_CHARACTERISTIC = "0000e002-746f-6c76-612d-62616e640000"
    SERIAL_LEFT_PART_CHARACTERISTIC = "0000e003-746f-6c76-612d-62616e640000"


enums = _load_enums()
Callbacks = enums.FirmwareCallbacks
Command = enums.FirmwareCommand

# The streams the band sends, keyed by the command that switches them.
STREAMS = ("snc", "acc", "gyro", "quaternion")
_STREAM_SWITCHES = {
    Command.enableSnc.id: ("snc", True), Command.disableSnc.id: ("snc", False),
    Command.enableImuAccRaw.id: ("acc", True), Command.disableImuAccRaw.id: ("acc", False),
    Command.enableImuGyro.id: ("gyro", True), Command.disableImuGyro.id: ("gyro", False),
    Command.enableImuQuaternion.id: ("quaternion", True),
    Command.disableImuQuaternion.id: ("quaternion", False),
}
# Band-side features that have no stream of their own here: the band only records them.
FEATURES = ("pressure", "navigation", "gesture", "levitap")
_FEATURE_SWITCHES = {
    Command.enablePressure.id: ("pressure", True), Command.disablePressure.id: ("pressure", False),
    Command.enableNavigation.id: ("navigation", True),
    Command.disableNavigation.id: ("navigation", False),
    Command.enableGesture.id: ("gesture", True), Command.disableGesture.id: ("gesture", False),
    Command.enableEmbeddedLevitap.id: ("levitap", True),
    Command.disableEmbeddedLevitap.id: ("levitap", False),
}

GATT_LAYOUT = [
    (Service.COMMAND_SERVICE.value, [
        (Char.SNC_CHARACTERISTIC.value, ["notify"]),
        (Char.IMU_CHARACTERISTIC.value, ["notify"]),
        (Char.COMMAND_CHARACTERISTIC.value, ["write-without-response", "write", "notify"]),
        (Char.LOGGING_CHARACTERISTIC.value, ["notify"]),
        (Char.MESSAGE_CHARACTERISTIC.value, ["notify"]),
    ]),
    (Service.BATTERY_SERVICE.value, [
        (Char.BATTERY_CHARACTERISTIC.value, ["read", "notify"]),
        (Char.CHARGING_STATE.value, ["read", "notify"]),
    ]),
    (Service.INFORMATION_SERVICE.value, [
        (Char.FIRMWARE_CHARACTERISTIC.value, ["read"]),
        (Char.SERIAL_RIGHT_PART_CHARACTERISTIC.value, ["read"]),
        (Char.SERIAL_LEFT_PART_CHARACTERISTIC.value, ["read"]),
    ]),
    (Service.DFU_SERVICE.value, [
        (Char.DFU_WITHOUT_BONDS.value, ["write", "indicate"]),
    ]),
]

CHARGING_BYTE = 123


class SimBand(Peripheral):
    """One band. The peripheral side runs on the simulator's event loop; the methods of
    the test and runner side may be called from any thread and hand their work to it."""

    def __init__(self, address: str, name: str, *, battery: int = 87, charging: bool = False,
                 serial_left: str = "0002", serial_right: str = "1A2B",
                 firmware: str = "2.4.1", snc_rate: float = SNC_RATE,
                 imu_rate: float = IMU_RATE) -> None:
        self.address = address
        self.name = name
        self.advertised_uuids = [Service.COMMAND_SERVICE.value]
        self.battery = battery
        self.charging = charging
        self.serial_left = serial_left
        self.serial_right = serial_right
        self.firmware = firmware
        self.snc_rate = snc_rate
        self.imu_rate = imu_rate
        self.commands: List[bytes] = []
        self.streams: Dict[str, bool] = {s: False for s in STREAMS}
        self.features: Dict[str, bool] = {f: False for f in FEATURES}
        self.sent: Dict[str, int] = {s: 0 for s in STREAMS}
        # A run is one stretch of a stream from its switch-on; a limit ends it early.
        self.run_sent: Dict[str, int] = {s: 0 for s in STREAMS}
        self.run_limit: Dict[str, Optional[int]] = {s: None for s in STREAMS}
        self.reads: List[str] = []
        self.links = 0
        self.listeners: List[Callable[[str], None]] = []
        self._device: Optional[DeviceObject] = None
        self._loop: Optional[asyncio.AbstractEventLoop] = None
        self._stream_tasks: Dict[str, asyncio.Task] = {}
        self._lock = threading.Lock()
        # A band out of range neither advertises nor accepts a connection.
        self.in_range = True

    # --- peripheral side, on the simulator's loop ---------------------------------------

    def attach(self, loop: asyncio.AbstractEventLoop) -> None:
        self._loop = loop

    def gatt_layout(self):
        return GATT_LAYOUT

    @property
    def advertising(self) -> bool:
        return self.in_range

    @property
    def connected(self) -> bool:
        return self._device is not None and self._device.connected

    def link_up(self, device: DeviceObject) -> None:
        self._device = device
        self.links += 1
        for stream in STREAMS:
            self._switch(stream, False)
        for feature in FEATURES:
            self.features[feature] = False
        self._emit(f"link up ({self.links})")

    def link_down(self) -> None:
        for stream in STREAMS:
            self._switch(stream, False)
        self._emit("link down")

    def read(self, char_uuid: str) -> bytes:
        role = Char.from_value(char_uuid)
        self.reads.append(role.name if role else char_uuid)
        if role == Char.BATTERY_CHARACTERISTIC:
            return bytes([self.battery & 0xFF])
        if role == Char.CHARGING_STATE:
            return bytes([CHARGING_BYTE if self.charging else 0])
        if role == Char.FIRMWARE_CHARACTERISTIC:
            return self.firmware.encode()
        if role == Char.SERIAL_RIGHT_PART_CHARACTERISTIC:
            return self.serial_right.encode()
        if role == Char.SERIAL_LEFT_PART_CHARACTERISTIC:
            return self.serial_left.encode()
        return b""

    def write(self, char_uuid: str, data: bytes) -> None:
        if Char.from_value(char_uuid) != Char.COMMAND_CHARACTERISTIC:
            return
        data = bytes(data)
        with self._lock:
            self.commands.append(data)
        self._emit(f"command {data.hex()}")
        if data in _STREAM_SWITCHES:
            stream, on = _STREAM_SWITCHES[data]
            self._switch(stream, on)
        elif data in _FEATURE_SWITCHES:
            feature, on = _FEATURE_SWITCHES[data]
            self.features[feature] = on

    def _switch(self, stream: str, on: bool) -> None:
        """A stream already in the asked state stays as it is."""
        was_on = self.streams[stream]
        if on == was_on:
            return
        self.streams[stream] = on
        if on:
            self.run_sent[stream] = 0
            self._stream_tasks[stream] = asyncio.get_running_loop().create_task(
                self._run_stream(stream))
            self._emit(f"{stream} stream on")
        else:
            task = self._stream_tasks.pop(stream, None)
            if task is not None:
                task.cancel()
            self._emit(f"{stream} stream off after {self.run_sent[stream]} packages")

    async def _run_stream(self, stream: str) -> None:
        """Sends packages on a fixed schedule; a late tick sends the packages it owes, so
        the rate holds on average even when the loop is busy."""
        loop = asyncio.get_running_loop()
        rate = self.snc_rate if stream == "snc" else self.imu_rate
        period = 1.0 / rate
        start = loop.time()
        sequence = 0
        limit = self.run_limit[stream]
        snc_channels = packages.snc_channel_samples()
        while True:
            due = int((loop.time() - start) / period) + 1
            if limit is not None:
                due = min(due, limit)
            while sequence < due:
                timestamp = int(sequence * 1000 / rate)
                if stream == "snc":
                    payload = packages.snc_package(snc_channels, timestamp)
                    char = Char.SNC_CHARACTERISTIC.value
                elif stream == "acc":
                    payload = packages.imu_raw_package(
                        packages.TYPE_ACC_RAW, packages.acc_raw_samples(sequence), timestamp)
                    char = Char.IMU_CHARACTERISTIC.value
                elif stream == "gyro":
                    payload = packages.imu_raw_package(
                        packages.TYPE_GYRO, packages.gyro_samples(sequence), timestamp)
                    char = Char.IMU_CHARACTERISTIC.value
                else:
                    payload = packages.quaternion_package(
                        packages.quaternion_samples(sequence), timestamp)
                    char = Char.IMU_CHARACTERISTIC.value
                while self._device is not None and not self._device.server.can_send():
                    await asyncio.sleep(0.0005)
                if self._device is not None and self._device.notify(char, payload):
                    self.sent[stream] += 1
                    self.run_sent[stream] += 1
                sequence += 1
            if limit is not None and sequence >= limit:
                elapsed = loop.time() - start
                dropped = self._device.dropped() if self._device is not None else 0
                self._emit(f"{stream} run done: {self.run_sent[stream]} packages sent "
                           f"in {elapsed:.3f} s ({dropped} dropped on full sockets so far)")
                return
            await asyncio.sleep(max(0.0, start + sequence * period - loop.time()))

    def _emit(self, event: str) -> None:
        for listener in list(self.listeners):
            listener(f"{self.address} {event}")

    # --- test and runner side, from any thread ------------------------------------------

    def _call(self, fn: Callable, *args) -> None:
        assert self._loop is not None, "the band is not part of a running simulator"
        self._loop.call_soon_threadsafe(fn, *args)

    def _notify_now(self, char: str, record: bytes) -> None:
        if self._device is not None:
            self._device.notify(char, record)

    def send_record(self, record: bytes) -> None:
        """Sends one record as a COMMAND notification."""
        self._call(self._notify_now, Char.COMMAND_CHARACTERISTIC.value, bytes(record))

    def send_tap(self) -> None:
        self.send_record(bytes([Callbacks.GESTURE_TAP.value]))

    def send_gesture(self, kind) -> None:
        self.send_record(bytes([kind.value]))

    def send_release(self) -> None:
        self.send_record(bytes([Callbacks.GESUTURE_RELEASE.value]))

    def send_pressure(self, value: int) -> None:
        self.send_record(bytes([Callbacks.PRESSURE.value, value & 0xFF]))

    def send_navigation(self, dx: int, dy: int) -> None:
        self.send_record(bytes([Callbacks.NAVIGATION_DELTA.value]) + struct.pack("<hh", dx, dy))

    def send_status(self) -> None:
        """A general status record (20 bytes, first byte 1) of the streams now on."""
        record = bytearray(20)
        record[0] = 1
        for index, on in ((14, self.streams["snc"]), (6, self.streams["acc"]),
                          (5, self.streams["gyro"]), (4, self.streams["quaternion"]),
                          (10, self.features["navigation"]), (11, self.features["gesture"]),
                          (15, self.features["pressure"]), (19, self.features["levitap"])):
            record[index] = 1 if on else 0
        self.send_record(bytes(record))

    def set_battery(self, level: int) -> None:
        """Changes the level and notifies it, as the band does on a change."""
        def change() -> None:
            self.battery = level
            self._notify_now(Char.BATTERY_CHARACTERISTIC.value, bytes([level & 0xFF]))
        self._call(change)

    def set_charging(self, charging: bool) -> None:
        def change() -> None:
            self.charging = charging
            self._notify_now(Char.CHARGING_STATE.value,
                             bytes([CHARGING_BYTE if charging else 0]))
        self._call(change)

    def drop_link(self) -> None:
        """The band goes out of range: the link drops without anybody asking."""
        def drop() -> None:
            if self._device is not None:
                self._device.server.spawn(self._device.drop_link())
        self._call(drop)

    def set_run(self, stream: str, rate: float, limit: Optional[int] = None) -> None:
        """From the next switch-on, `stream` runs at `rate` packages per second and, with
        a limit, stops sending after that many packages (the stream stays on)."""
        def change() -> None:
            if stream == "snc":
                self.snc_rate = rate
            else:
                self.imu_rate = rate
            self.run_limit[stream] = limit
            self._emit(f"{stream} run set: {rate:g} per second, "
                       f"{'no limit' if limit is None else f'{limit} packages'}")
        self._call(change)

    def command_log(self) -> List[bytes]:
        with self._lock:
            return list(self.commands)


def band_address(index: int) -> str:
    return f"C0:54:6F:6C:76:{index + 1:02X}"


def band_name(index: int) -> str:
    return f"Tolva Band {index + 1:02d}"
