"""A stand-in for bluetoothd on a private bus: the org.bluez objects that a BLE central
(bleak's BlueZ backend) uses, served with dbus-fast's low-level message API.

Object paths, interface and property names, D-Bus types and error names follow BlueZ:
  /org/bluez/hci0                                  org.bluez.Adapter1
  /org/bluez/hci0/dev_XX_XX_XX_XX_XX_XX             org.bluez.Device1
  .../serviceXXXX                                   org.bluez.GattService1
  .../serviceXXXX/charXXXX                          org.bluez.GattCharacteristic1
  .../serviceXXXX/charXXXX/descXXXX                 org.bluez.GattDescriptor1 (CCC)
ObjectManager lives on "/", and InterfacesAdded / InterfacesRemoved are sent from there
with every interface of an object at once. What a peripheral does is left to a
`Peripheral` (see band.py)."""

import asyncio
import inspect
import itertools
import select
import socket
from typing import Any, Callable, Dict, List, Optional, Tuple

from dbus_fast import Message, MessageType, Variant
from dbus_fast.aio import MessageBus

BLUEZ_SERVICE = "org.bluez"
OBJECT_MANAGER = "org.freedesktop.DBus.ObjectManager"
PROPERTIES = "org.freedesktop.DBus.Properties"
INTROSPECTABLE = "org.freedesktop.DBus.Introspectable"
ADAPTER = "org.bluez.Adapter1"
DEVICE = "org.bluez.Device1"
GATT_SERVICE = "org.bluez.GattService1"
GATT_CHARACTERISTIC = "org.bluez.GattCharacteristic1"
GATT_DESCRIPTOR = "org.bluez.GattDescriptor1"

CCC_UUID = "00002902-0000-1000-8000-00805f9b34fb"
DEFAULT_MTU = 247


class BluezError(Exception):
    """A D-Bus error reply, named as BlueZ names its errors."""

    def __init__(self, name: str, text: str) -> None:
        super().__init__(text)
        self.name = name
        self.text = text


def _err(kind: str, text: str) -> BluezError:
    return BluezError(f"org.bluez.Error.{kind}", text)


def full_uuid(uuid: str) -> str:
    """128-bit lowercase form, as BlueZ reports every UUID."""
    uuid = uuid.lower()
    if len(uuid) == 4:
        return f"0000{uuid}-0000-1000-8000-00805f9b34fb"
    if len(uuid) == 8:
        return f"{uuid}-0000-1000-8000-00805f9b34fb"
    return uuid


class Interface:
    """One D-Bus interface of a simulated object: typed properties and method handlers."""

    name = ""

    def __init__(self, obj: "SimObject") -> None:
        self.obj = obj

    def properties(self) -> Dict[str, Variant]:
        return {}

    def set_property(self, name: str, value: Any) -> None:
        raise BluezError("org.freedesktop.DBus.Error.PropertyReadOnly",
                         f"Property '{name}' is not writable")

    def methods(self) -> Dict[str, Callable[[Message], Any]]:
        return {}

    def changed(self, **values: Variant) -> None:
        self.obj.server.emit_properties_changed(self.obj.path, self.name, values)

    def invalidated(self, *names: str) -> None:
        self.obj.server.emit_properties_changed(self.obj.path, self.name, {}, list(names))


class SimObject:
    def __init__(self, server: "BluezServer", path: str) -> None:
        self.server = server
        self.path = path
        self.interfaces: Dict[str, Interface] = {}

    def add(self, iface: Interface) -> Interface:
        self.interfaces[iface.name] = iface
        return iface

    def managed(self) -> Dict[str, Dict[str, Variant]]:
        return {name: iface.properties() for name, iface in self.interfaces.items()}


class BluezServer:
    """Owns org.bluez on the bus and dispatches every call to the simulated objects."""

    def __init__(self, bus_address: str) -> None:
        self.bus_address = bus_address
        self.bus: Optional[MessageBus] = None
        self.objects: Dict[str, SimObject] = {}
        self._name_lost_listeners: List[Callable[[str], None]] = []
        self._tasks: set = set()

    async def start(self) -> None:
        self.bus = MessageBus(bus_address=self.bus_address, negotiate_unix_fd=True)
        await self.bus.connect()
        self.bus.add_message_handler(self._on_message)
        reply = await self.bus.call(Message(
            destination="org.freedesktop.DBus", path="/org/freedesktop/DBus",
            interface="org.freedesktop.DBus", member="AddMatch", signature="s",
            body=["type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged'"]))
        assert reply.message_type == MessageType.METHOD_RETURN, reply.body
        await self.bus.request_name(BLUEZ_SERVICE)

    def stop(self) -> None:
        for task in list(self._tasks):
            task.cancel()
        if self.bus is not None:
            self.bus.disconnect()
            self.bus = None

    def spawn(self, coro) -> asyncio.Task:
        task = asyncio.get_running_loop().create_task(coro)
        self._tasks.add(task)
        task.add_done_callback(self._tasks.discard)
        return task

    # --- object tree -----------------------------------------------------------------

    def add_object(self, obj: SimObject) -> None:
        self.objects[obj.path] = obj
        self._signal("/", OBJECT_MANAGER, "InterfacesAdded", "oa{sa{sv}}", [obj.path, obj.managed()])

    def remove_object(self, path: str) -> None:
        obj = self.objects.pop(path, None)
        if obj is not None:
            self._signal("/", OBJECT_MANAGER, "InterfacesRemoved", "oas",
                         [path, list(obj.interfaces)])

    def emit_properties_changed(self, path: str, interface: str, changed: Dict[str, Variant],
                                invalidated: Optional[List[str]] = None) -> None:
        if path in self.objects:
            self._signal(path, PROPERTIES, "PropertiesChanged", "sa{sv}as",
                         [interface, changed, invalidated or []])

    def can_send(self) -> bool:
        """Whether one more message fits without waiting. dbus-fast takes a full socket
        for a broken connection, so a fast sender asks first and waits while it is full."""
        if self.bus is None or not self.bus.connected:
            return False
        writer = getattr(self.bus, "_writer", None)
        if writer is not None and (writer.messages or writer.buf is not None):
            return False
        fd = getattr(self.bus, "_fd", None)
        if fd is None:
            return True
        _, writable, _ = select.select([], [fd], [], 0)
        return bool(writable)

    def on_name_lost(self, listener: Callable[[str], None]) -> None:
        """`listener(unique_name)` runs when a client's connection leaves the bus."""
        self._name_lost_listeners.append(listener)

    def _signal(self, path: str, interface: str, member: str, signature: str, body: list) -> None:
        if self.bus is not None and self.bus.connected:
            self.bus.send(Message.new_signal(path, interface, member, signature, body))

    # --- dispatch --------------------------------------------------------------------

    def _on_message(self, msg: Message):
        if msg.message_type == MessageType.SIGNAL:
            if msg.member == "NameOwnerChanged" and msg.sender == "org.freedesktop.DBus":
                name, _old, new = msg.body
                if name.startswith(":") and not new:
                    for listener in list(self._name_lost_listeners):
                        listener(name)
            return None
        if msg.message_type != MessageType.METHOD_CALL:
            return None
        try:
            result = self._dispatch(msg)
        except BluezError as e:
            return Message.new_error(msg, e.name, e.text)
        if inspect.isawaitable(result):
            self.spawn(self._finish(msg, result))
            return True
        return result

    async def _finish(self, msg: Message, pending) -> None:
        """Sends what a deferred call returns; a call that answered by itself returns None."""
        try:
            reply = await pending
        except BluezError as e:
            reply = Message.new_error(msg, e.name, e.text)
        if reply is not None and self.bus is not None and self.bus.connected:
            self.bus.send(reply)

    def _dispatch(self, msg: Message):
        if msg.interface == OBJECT_MANAGER and msg.member == "GetManagedObjects":
            if msg.path != "/":
                raise BluezError("org.freedesktop.DBus.Error.UnknownMethod",
                                 "Method \"GetManagedObjects\" doesn't exist")
            managed = {path: obj.managed() for path, obj in self.objects.items()}
            return Message.new_method_return(msg, "a{oa{sa{sv}}}", [managed])
        if msg.interface == INTROSPECTABLE and msg.member == "Introspect":
            return Message.new_method_return(msg, "s", [self._introspect(msg.path)])
        obj = self.objects.get(msg.path)
        if obj is None:
            raise BluezError("org.freedesktop.DBus.Error.UnknownObject",
                             f"Method \"{msg.member}\" with signature \"{msg.signature}\" on "
                             f"interface \"{msg.interface}\" doesn't exist")
        if msg.interface == PROPERTIES:
            return self._properties_call(obj, msg)
        ifaces = [obj.interfaces[msg.interface]] if msg.interface in obj.interfaces else (
            list(obj.interfaces.values()) if msg.interface is None else [])
        for iface in ifaces:
            handler = iface.methods().get(msg.member)
            if handler is not None:
                return handler(msg)
        raise BluezError("org.freedesktop.DBus.Error.UnknownMethod",
                         f"Method \"{msg.member}\" with signature \"{msg.signature}\" on "
                         f"interface \"{msg.interface}\" doesn't exist")

    def _properties_call(self, obj: SimObject, msg: Message):
        iface_name = msg.body[0] if msg.body else ""
        iface = obj.interfaces.get(iface_name)
        if iface is None:
            raise BluezError("org.freedesktop.DBus.Error.InvalidArgs",
                             f"No such interface '{iface_name}'")
        props = iface.properties()
        if msg.member == "GetAll":
            return Message.new_method_return(msg, "a{sv}", [props])
        if msg.member == "Get":
            name = msg.body[1]
            if name not in props:
                raise BluezError("org.freedesktop.DBus.Error.InvalidArgs",
                                 f"No such property '{name}'")
            return Message.new_method_return(msg, "v", [props[name]])
        if msg.member == "Set":
            name, value = msg.body[1], msg.body[2]
            if name not in props:
                raise BluezError("org.freedesktop.DBus.Error.InvalidArgs",
                                 f"No such property '{name}'")
            if value.signature != props[name].signature:
                raise BluezError("org.freedesktop.DBus.Error.InvalidArgs",
                                 "Invalid arguments in method call")
            iface.set_property(name, value.value)
            return Message.new_method_return(msg)
        raise BluezError("org.freedesktop.DBus.Error.UnknownMethod", f"No method {msg.member}")

    def _introspect(self, path: str) -> str:
        prefix = "/" if path == "/" else path + "/"
        children = sorted({p[len(prefix):].split("/")[0] for p in self.objects
                           if p.startswith(prefix) and p != path})
        obj = self.objects.get(path)
        parts = ['<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"',
                 ' "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">', "<node>",
                 f'<interface name="{INTROSPECTABLE}"><method name="Introspect">'
                 '<arg name="xml" type="s" direction="out"/></method></interface>']
        if path == "/":
            parts.append(f'<interface name="{OBJECT_MANAGER}"><method name="GetManagedObjects">'
                         '<arg name="objects" type="a{oa{sa{sv}}}" direction="out"/></method>'
                         '</interface>')
        if obj is not None:
            parts.append(f'<interface name="{PROPERTIES}"></interface>')
            for name in obj.interfaces:
                parts.append(f'<interface name="{name}"></interface>')
        parts += [f'<node name="{c}"/>' for c in children]
        parts.append("</node>")
        return "\n".join(parts)


# --- adapter ------------------------------------------------------------------------------


class Adapter(Interface):
    """org.bluez.Adapter1 of hci0: powered, central and peripheral roles, discovery
    sessions per client as bluetoothd keeps them."""

    name = ADAPTER

    def __init__(self, obj: SimObject, address: str, advertise_interval: float) -> None:
        super().__init__(obj)
        self.address = address
        self.advertise_interval = advertise_interval
        self.sessions: Dict[str, Dict[str, Any]] = {}
        self.devices: Dict[str, "DeviceObject"] = {}
        self._advertiser: Optional[asyncio.Task] = None
        self._rssi = itertools.cycle((-52, -55, -53, -58, -54))
        self.powered = True
        self.discoverable = False
        self.pairable = True
        self.alias = "tolva-sim"
        obj.server.on_name_lost(self._client_gone)

    def properties(self) -> Dict[str, Variant]:
        return {
            "Address": Variant("s", self.address),
            "AddressType": Variant("s", "public"),
            "Name": Variant("s", "tolva-sim"),
            "Alias": Variant("s", self.alias),
            "Class": Variant("u", 0),
            "Powered": Variant("b", self.powered),
            "PowerState": Variant("s", "on" if self.powered else "off"),
            "Discoverable": Variant("b", self.discoverable),
            "DiscoverableTimeout": Variant("u", 180),
            "Pairable": Variant("b", self.pairable),
            "PairableTimeout": Variant("u", 0),
            "Discovering": Variant("b", self.discovering),
            "UUIDs": Variant("as", [full_uuid("1801"), full_uuid("1800")]),
            "Modalias": Variant("s", "usb:v1D6Bp0246d0548"),
            "Roles": Variant("as", ["central", "peripheral"]),
            "ExperimentalFeatures": Variant("as", []),
        }

    def set_property(self, name: str, value: Any) -> None:
        if name == "Powered":
            self.powered = bool(value)
        elif name == "Discoverable":
            self.discoverable = bool(value)
        elif name == "Pairable":
            self.pairable = bool(value)
        elif name == "Alias":
            self.alias = str(value)
        else:
            super().set_property(name, value)
            return
        self.changed(**{name: self.properties()[name]})

    def methods(self):
        return {
            "StartDiscovery": self._start_discovery,
            "StopDiscovery": self._stop_discovery,
            "SetDiscoveryFilter": self._set_discovery_filter,
            "GetDiscoveryFilters": lambda m: Message.new_method_return(
                m, "as", [["UUIDs", "RSSI", "Pathloss", "Transport", "DuplicateData",
                           "Discoverable", "Pattern"]]),
            "RemoveDevice": self._remove_device,
        }

    def _start_discovery(self, msg: Message) -> Message:
        if not self.powered:
            raise _err("NotReady", "Resource Not Ready")
        session = self.sessions.get(msg.sender)
        if session is not None and session.get("active"):
            raise _err("InProgress", "Operation already in progress")
        self.sessions.setdefault(msg.sender, {})["active"] = True
        self._update_discovering()
        return Message.new_method_return(msg)

    def _stop_discovery(self, msg: Message) -> Message:
        session = self.sessions.get(msg.sender)
        if session is None or not session.get("active"):
            raise _err("Failed", "No discovery started")
        del self.sessions[msg.sender]
        self._update_discovering()
        return Message.new_method_return(msg)

    def _set_discovery_filter(self, msg: Message) -> Message:
        filters = msg.body[0] if msg.body else {}
        transport = filters.get("Transport")
        if transport is not None and transport.value not in ("auto", "bredr", "le"):
            raise _err("InvalidArguments", "Invalid arguments in method call")
        if filters:
            self.sessions.setdefault(msg.sender, {})["filter"] = filters
        elif msg.sender in self.sessions and not self.sessions[msg.sender].get("active"):
            del self.sessions[msg.sender]
        return Message.new_method_return(msg)

    def _remove_device(self, msg: Message):
        path = msg.body[0]
        device = next((d for d in self.devices.values() if d.path == path), None)
        if device is None or device.path not in self.obj.server.objects:
            raise _err("DoesNotExist", "Does Not Exist")

        async def remove() -> Message:
            if device.connected:
                await device.drop_link()
            device.unpublish()
            return Message.new_method_return(msg)

        return remove()

    def _client_gone(self, name: str) -> None:
        if self.sessions.pop(name, None) is not None:
            self._update_discovering()

    @property
    def discovering(self) -> bool:
        return any(s.get("active") for s in self.sessions.values())

    def _update_discovering(self) -> None:
        active = self.discovering
        if active and self._advertiser is None:
            self.changed(Discovering=Variant("b", True))
            # The bands in range are seen as discovery starts, not on the advertiser's first
            # turn: the bus reader answers every call that has come in before the loop runs
            # a task, so a second client's GetManagedObjects could otherwise be answered
            # without a band that this discovery has found, and bleak drops the band's
            # InterfacesAdded if it comes before it has read that answer.
            self._seen()
            self._advertiser = self.obj.server.spawn(self._advertise())
        elif not active and self._advertiser is not None:
            self._advertiser.cancel()
            self._advertiser = None
            self.changed(Discovering=Variant("b", False))
            for device in self.devices.values():
                device.discovery_stopped()

    def _seen(self) -> None:
        """Every advertising band is 'seen': new ones appear with InterfacesAdded, known
        ones change their RSSI."""
        rssi = next(self._rssi)
        for device in list(self.devices.values()):
            device.advertisement_seen(rssi)

    async def _advertise(self) -> None:
        """While discovery runs, the bands are seen once per interval."""
        while True:
            await asyncio.sleep(self.advertise_interval)
            self._seen()


# --- device -------------------------------------------------------------------------------


class Peripheral:
    """What the remote device does; band.py provides the band."""

    name = "peripheral"
    address = "00:00:00:00:00:00"
    advertised_uuids: List[str] = []

    def gatt_layout(self) -> List[Tuple[str, List[Tuple[str, List[str]]]]]:
        """[(service uuid, [(characteristic uuid, flags), ...]), ...]"""
        return []

    def link_up(self, device: "DeviceObject") -> None:
        pass

    def link_down(self) -> None:
        pass

    def read(self, char_uuid: str) -> bytes:
        return b""

    def write(self, char_uuid: str, data: bytes) -> None:
        pass

    def subscription_changed(self, char_uuid: str, enabled: bool) -> None:
        pass

    @property
    def advertising(self) -> bool:
        return True


class DeviceObject(Interface):
    """org.bluez.Device1 of one remote LE peripheral and its GATT objects."""

    name = DEVICE

    def __init__(self, server: BluezServer, adapter: Adapter, peripheral: Peripheral,
                 connect_delay: float = 0.02) -> None:
        path = f"{adapter.obj.path}/dev_{peripheral.address.upper().replace(':', '_')}"
        super().__init__(SimObject(server, path))
        self.obj.add(self)
        self.path = path
        self.server = server
        self.adapter = adapter
        self.peripheral = peripheral
        self.connect_delay = connect_delay
        self.connected = False
        self.services_resolved = False
        self.paired = False
        self.trusted = False
        self.rssi: Optional[int] = None
        self._connecting: Optional[asyncio.Future] = None
        self.characteristics: Dict[str, "Characteristic"] = {}
        self._gatt_paths: List[str] = []
        adapter.devices[peripheral.address] = self

    @property
    def published(self) -> bool:
        return self.path in self.server.objects

    def properties(self) -> Dict[str, Variant]:
        props = {
            "Address": Variant("s", self.peripheral.address.upper()),
            "AddressType": Variant("s", "random"),
            "Name": Variant("s", self.peripheral.name),
            "Alias": Variant("s", self.peripheral.name),
            "Paired": Variant("b", self.paired),
            "Bonded": Variant("b", self.paired),
            "Trusted": Variant("b", self.trusted),
            "Blocked": Variant("b", False),
            "LegacyPairing": Variant("b", False),
            "Connected": Variant("b", self.connected),
            "UUIDs": Variant("as", [full_uuid(u) for u in self.peripheral.advertised_uuids]),
            "Adapter": Variant("o", self.adapter.obj.path),
            "ServicesResolved": Variant("b", self.services_resolved),
            "AdvertisingFlags": Variant("ay", bytes([0x06])),
        }
        if self.rssi is not None:
            props["RSSI"] = Variant("n", self.rssi)
        return props

    def set_property(self, name: str, value: Any) -> None:
        if name == "Trusted":
            self.trusted = bool(value)
            self.changed(Trusted=Variant("b", self.trusted))
        else:
            super().set_property(name, value)

    def methods(self):
        return {
            "Connect": self._connect,
            "Disconnect": self._disconnect,
            "Pair": self._pair,
            "CancelPairing": lambda m: Message.new_method_return(m),
            "ConnectProfile": self._not_supported,
            "DisconnectProfile": self._not_supported,
        }

    def _not_supported(self, msg: Message):
        raise _err("NotSupported", "Operation is not supported")

    # discovery

    def advertisement_seen(self, rssi: int) -> None:
        if self.connected or not self.peripheral.advertising:
            return
        self.rssi = rssi
        if not self.published:
            self.server.add_object(self.obj)
        else:
            self.changed(RSSI=Variant("n", rssi))

    def discovery_stopped(self) -> None:
        if self.rssi is not None and self.published:
            self.rssi = None
            self.invalidated("RSSI")

    def unpublish(self) -> None:
        self._remove_gatt()
        self.rssi = None
        self.server.remove_object(self.path)

    # connection

    def _connect(self, msg: Message):
        if self.connected:
            raise _err("AlreadyConnected", "Already Connected")
        if self._connecting is not None:
            raise _err("InProgress", "In Progress")
        # Pending from the call on, not from the first turn of the task that waits for the
        # link: the bus reader answers every call that has come in before the loop runs a
        # task, and a Disconnect (or another Connect) read in the same go must find it.
        self._connecting = asyncio.get_running_loop().create_future()
        return self._establish(msg)

    async def _establish(self, msg: Message) -> Message:
        assert self._connecting is not None
        try:
            aborted, _ = await asyncio.wait([self._connecting], timeout=self.connect_delay)
            if aborted:  # by a Disconnect (_disconnect)
                raise _err("Failed", "Connection attempt cancelled")
            if not self.peripheral.advertising:
                raise _err("Failed", "le-connection-abort-by-local")
            self.connected = True
            self.rssi = None
            self.changed(Connected=Variant("b", True))
            self.peripheral.link_up(self)
            self._publish_gatt()
            self.services_resolved = True
            self.changed(ServicesResolved=Variant("b", True))
            return Message.new_method_return(msg)
        finally:
            if not self._connecting.done():
                self._connecting.set_result(None)
            self._connecting = None

    def _disconnect(self, msg: Message):
        if not self.connected and self._connecting is not None:
            # As bluetoothd does, and as bleak relies on when a connect is given up: a
            # Disconnect cancels the pending Connect; a second one finds it cancelled already.
            if not self._connecting.done():
                self._connecting.set_result(None)
            return Message.new_method_return(msg)
        if not self.connected:
            raise _err("NotConnected", "Not Connected")

        async def run() -> None:
            # bluetoothd answers the call as soon as the link is gone and announces the
            # property changes afterwards (they are queued for its idle loop), so the
            # caller sees the reply before "Connected" turns false.
            self.server.bus.send(Message.new_method_return(msg))
            await self.drop_link()

        return run()

    async def drop_link(self) -> None:
        """The link goes down, whoever asked: the band, the host or RemoveDevice."""
        if not self.connected:
            return
        self.services_resolved = False
        self.changed(ServicesResolved=Variant("b", False))
        for char in self.characteristics.values():
            char.link_lost()
        self.peripheral.link_down()
        self.connected = False
        self.changed(Connected=Variant("b", False))

    def _pair(self, msg: Message):
        if self.paired:
            raise _err("AlreadyExists", "Already Exists")
        self.paired = True
        self.changed(Paired=Variant("b", True), Bonded=Variant("b", True))
        return Message.new_method_return(msg)

    # GATT objects: created on the first connection and kept afterwards, as bluetoothd
    # keeps its attribute cache; they only answer while the link is up.

    def _publish_gatt(self) -> None:
        if self._gatt_paths:
            return
        handle = 0x000A
        for service_uuid, chars in self.peripheral.gatt_layout():
            service_path = f"{self.path}/service{handle:04x}"
            service = SimObject(self.server, service_path)
            service.add(GattService(service, full_uuid(service_uuid), self.path))
            self.server.add_object(service)
            self._gatt_paths.append(service_path)
            handle += 1
            for char_uuid, flags in chars:
                char_path = f"{service_path}/char{handle:04x}"
                char_obj = SimObject(self.server, char_path)
                char = Characteristic(char_obj, self, full_uuid(char_uuid), flags, service_path)
                char_obj.add(char)
                self.server.add_object(char_obj)
                self._gatt_paths.append(char_path)
                self.characteristics[char.uuid] = char
                handle += 2
                if "notify" in flags or "indicate" in flags:
                    desc_path = f"{char_path}/desc{handle:04x}"
                    desc_obj = SimObject(self.server, desc_path)
                    desc_obj.add(CccDescriptor(desc_obj, char))
                    self.server.add_object(desc_obj)
                    self._gatt_paths.append(desc_path)
                    handle += 1

    def _remove_gatt(self) -> None:
        for path in reversed(self._gatt_paths):
            self.server.remove_object(path)
        self._gatt_paths.clear()
        self.characteristics.clear()

    def notify(self, char_uuid: str, data: bytes) -> bool:
        """Sends one notification; False when nobody has switched them on."""
        char = self.characteristics.get(full_uuid(char_uuid))
        return char.notify(data) if char is not None and self.connected else False

    def dropped(self) -> int:
        """Notifications lost so far because a client's notification socket was full."""
        return sum(char.dropped for char in self.characteristics.values())


class GattService(Interface):
    name = GATT_SERVICE

    def __init__(self, obj: SimObject, uuid: str, device_path: str) -> None:
        super().__init__(obj)
        self.uuid = uuid
        self.device_path = device_path

    def properties(self) -> Dict[str, Variant]:
        return {
            "UUID": Variant("s", self.uuid),
            "Device": Variant("o", self.device_path),
            "Primary": Variant("b", True),
            "Includes": Variant("ao", []),
        }


class Characteristic(Interface):
    """org.bluez.GattCharacteristic1. Notifications go out as changes of "Value" to the
    StartNotify sessions, or as packets on the socket handed out by AcquireNotify."""

    name = GATT_CHARACTERISTIC

    def __init__(self, obj: SimObject, device: DeviceObject, uuid: str, flags: List[str],
                 service_path: str) -> None:
        super().__init__(obj)
        self.device = device
        self.uuid = uuid
        self.flags = list(flags)
        self.service_path = service_path
        self.value = b""
        self.notify_sessions: set = set()
        self.acquired: Optional[socket.socket] = None
        self.write_socket: Optional[socket.socket] = None
        self.dropped = 0
        device.server.on_name_lost(self._client_gone)

    @property
    def can_notify(self) -> bool:
        return "notify" in self.flags or "indicate" in self.flags

    @property
    def notifying(self) -> bool:
        return bool(self.notify_sessions) or self.acquired is not None

    def properties(self) -> Dict[str, Variant]:
        props = {
            "UUID": Variant("s", self.uuid),
            "Service": Variant("o", self.service_path),
            "Value": Variant("ay", self.value),
            "Flags": Variant("as", self.flags),
            "MTU": Variant("q", DEFAULT_MTU),
        }
        if self.can_notify:
            props["Notifying"] = Variant("b", bool(self.notify_sessions))
        if "notify" in self.flags:
            props["NotifyAcquired"] = Variant("b", self.acquired is not None)
        if "write-without-response" in self.flags:
            props["WriteAcquired"] = Variant("b", self.write_socket is not None)
        return props

    def methods(self):
        return {
            "ReadValue": self._read_value,
            "WriteValue": self._write_value,
            "StartNotify": self._start_notify,
            "StopNotify": self._stop_notify,
            "AcquireNotify": self._acquire_notify,
            "AcquireWrite": self._acquire_write,
        }

    def _require_link(self) -> None:
        if not self.device.connected:
            raise _err("Failed", "Not connected")

    def _read_value(self, msg: Message) -> Message:
        self._require_link()
        if "read" not in self.flags:
            raise _err("NotPermitted", "Read not permitted")
        options = msg.body[0] if msg.body else {}
        offset = options["offset"].value if "offset" in options else 0
        value = bytes(self.device.peripheral.read(self.uuid))
        if offset > len(value):
            raise _err("InvalidOffset", "Invalid offset")
        # bluetoothd stores what it read as the new cached value and announces it.
        self.value = value
        self.changed(Value=Variant("ay", value))
        return Message.new_method_return(msg, "ay", [value[offset:]])

    def _write_value(self, msg: Message) -> Message:
        self._require_link()
        data = bytes(msg.body[0])
        options = msg.body[1] if len(msg.body) > 1 else {}
        kind = options["type"].value if "type" in options else None
        allowed = {"request": "write" in self.flags,
                   "command": "write-without-response" in self.flags,
                   "reliable": "reliable-write" in self.flags}
        if kind is None:
            permitted = allowed["request"] or allowed["command"]
        else:
            if kind not in allowed:
                raise _err("InvalidArguments", "Invalid arguments in method call")
            permitted = allowed[kind]
        if not permitted:
            raise _err("NotPermitted", "Write not permitted")
        self.device.peripheral.write(self.uuid, data)
        return Message.new_method_return(msg)

    def _start_notify(self, msg: Message) -> Message:
        self._require_link()
        if not self.can_notify:
            raise _err("NotSupported", "Operation is not supported")
        if self.acquired is not None:
            raise _err("NotPermitted", "Notify acquired")
        was_notifying = self.notifying
        if msg.sender not in self.notify_sessions:
            self.notify_sessions.add(msg.sender)
            if len(self.notify_sessions) == 1:
                self.changed(Notifying=Variant("b", True))
        if not was_notifying:
            self.device.peripheral.subscription_changed(self.uuid, True)
        return Message.new_method_return(msg)

    def _stop_notify(self, msg: Message) -> Message:
        if msg.sender not in self.notify_sessions:
            raise _err("Failed", "No notify session started")
        self._end_session(msg.sender)
        return Message.new_method_return(msg)

    def _end_session(self, sender: str) -> None:
        self.notify_sessions.discard(sender)
        if not self.notify_sessions:
            self.changed(Notifying=Variant("b", False))
            if self.acquired is None:
                self.device.peripheral.subscription_changed(self.uuid, False)

    def _acquire_notify(self, msg: Message) -> Message:
        self._require_link()
        if "notify" not in self.flags:
            raise _err("NotSupported", "Operation is not supported")
        if self.acquired is not None:
            raise _err("NotPermitted", "Notify acquired")
        if self.notify_sessions:
            raise _err("InProgress", "Notify already in progress")
        ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        ours.setblocking(False)
        self.acquired = ours
        loop = asyncio.get_running_loop()
        loop.add_reader(ours.fileno(), self._on_acquired_readable)
        self.changed(NotifyAcquired=Variant("b", True))
        self.device.peripheral.subscription_changed(self.uuid, True)
        reply = Message.new_method_return(msg, "hq", [0, DEFAULT_MTU])
        reply.unix_fds = [theirs.fileno()]
        self._send_with_fd(reply, theirs)
        return True

    def _acquire_write(self, msg: Message) -> Message:
        self._require_link()
        if "write-without-response" not in self.flags:
            raise _err("NotSupported", "Operation is not supported")
        if self.write_socket is not None:
            raise _err("NotPermitted", "Write acquired")
        ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        ours.setblocking(False)
        self.write_socket = ours
        asyncio.get_running_loop().add_reader(ours.fileno(), self._on_write_socket_readable)
        self.changed(WriteAcquired=Variant("b", True))
        reply = Message.new_method_return(msg, "hq", [0, DEFAULT_MTU])
        reply.unix_fds = [theirs.fileno()]
        self._send_with_fd(reply, theirs)
        return True

    def _send_with_fd(self, reply: Message, theirs: socket.socket) -> None:
        # Our copy of the client's end may only close once the message carrying it is out.
        future = self.device.server.bus.send(reply)
        future.add_done_callback(lambda _f: theirs.close())

    def _on_acquired_readable(self) -> None:
        sock = self.acquired
        if sock is None:
            return
        try:
            data = sock.recv(4096)
        except BlockingIOError:
            return
        except OSError:
            data = b""
        if not data:
            self._release_acquired()

    def _on_write_socket_readable(self) -> None:
        sock = self.write_socket
        if sock is None:
            return
        try:
            data = sock.recv(4096)
        except BlockingIOError:
            return
        except OSError:
            data = b""
        if not data:
            self._release_write_socket()
            return
        self.device.peripheral.write(self.uuid, data)

    def _release_acquired(self) -> None:
        sock, self.acquired = self.acquired, None
        if sock is None:
            return
        asyncio.get_running_loop().remove_reader(sock.fileno())
        sock.close()
        self.changed(NotifyAcquired=Variant("b", False))
        if not self.notify_sessions:
            self.device.peripheral.subscription_changed(self.uuid, False)

    def _release_write_socket(self) -> None:
        sock, self.write_socket = self.write_socket, None
        if sock is None:
            return
        asyncio.get_running_loop().remove_reader(sock.fileno())
        sock.close()
        self.changed(WriteAcquired=Variant("b", False))

    def _client_gone(self, name: str) -> None:
        if name in self.notify_sessions:
            self._end_session(name)

    def link_lost(self) -> None:
        """Subscriptions end with the link; the next link starts with none."""
        if self.notify_sessions:
            self.notify_sessions.clear()
            self.changed(Notifying=Variant("b", False))
        self._release_acquired()
        self._release_write_socket()

    def notify(self, data: bytes) -> bool:
        if not self.notifying:
            return False
        data = bytes(data)
        if self.acquired is not None:
            # A reader that falls behind loses what no longer fits, as with bluetoothd;
            # the notification still counts as sent.
            try:
                self.acquired.send(data)
            except OSError:
                self.dropped += 1
            return True
        self.value = data
        self.changed(Value=Variant("ay", data))
        return True


class CccDescriptor(Interface):
    """The Client Characteristic Configuration descriptor under a notifying characteristic."""

    name = GATT_DESCRIPTOR

    def __init__(self, obj: SimObject, char: Characteristic) -> None:
        super().__init__(obj)
        self.char = char

    def _value(self) -> bytes:
        if not self.char.notifying:
            return b"\x00\x00"
        return b"\x01\x00" if "notify" in self.char.flags else b"\x02\x00"

    def properties(self) -> Dict[str, Variant]:
        return {
            "UUID": Variant("s", CCC_UUID),
            "Characteristic": Variant("o", self.char.obj.path),
            "Value": Variant("ay", self._value()),
            "Flags": Variant("as", ["read", "write"]),
        }

    def methods(self):
        return {"ReadValue": self._read, "WriteValue": self._write}

    def _read(self, msg: Message) -> Message:
        self.char._require_link()
        return Message.new_method_return(msg, "ay", [self._value()])

    def _write(self, msg: Message) -> Message:
        # bluetoothd keeps the CCC to itself: StartNotify / AcquireNotify switch it.
        raise _err("NotPermitted", "Write not permitted")


def make_adapter(server: BluezServer, address: str = "00:1B:DC:0F:00:01",
                 advertise_interval: float = 0.2) -> Adapter:
    obj = SimObject(server, "/org/bluez/hci0")
    adapter = Adapter(obj, address, advertise_interval)
    obj.add(adapter)
    server.add_object(obj)
    return adapter
