"""Tolva SDK: BLE access to Tolva bands and the native computation library behind them."""

# The entry object first: tolva, tolva_device and compute_bridge import one another, and
# this order lets each of them be imported first by an application.
from tolva_sdk.models.tolva import Tolva
from tolva_sdk.models.tolva_device import TolvaDevice
from tolva_sdk.models.compute_bridge import ComputeBridge
from tolva_sdk.models.callbacks import RadioServiceDelegate, TolvaDelegate
from tolva_sdk.models.enums import AirMouseButton, FirmwareTarget, GestureType, HandType, ModelType
from tolva_sdk.libs import load_library

__all__ = [
    "Tolva",
    "TolvaDevice",
    "ComputeBridge",
    "RadioServiceDelegate",
    "TolvaDelegate",
    "AirMouseButton",
    "FirmwareTarget",
    "GestureType",
    "HandType",
    "ModelType",
    "load_library",
]
