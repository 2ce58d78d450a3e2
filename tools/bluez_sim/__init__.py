"""Simulated Tolva bands behind a simulated BlueZ on a private D-Bus system bus, for
running bleak and the SDK end to end on a machine without a Bluetooth adapter."""

from .band import SimBand, band_address, band_name
from .bus import PrivateSystemBus
from .simulator import BandSimulator

__all__ = ["BandSimulator", "PrivateSystemBus", "SimBand", "band_address", "band_name"]
