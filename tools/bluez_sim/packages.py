"""Sensor packages as a band sends them: SNC (16-bit, 112 bytes, no type byte) and the
inertial packages (raw accelerometer, gyroscope, quaternion, accelerometer norm).

All multi-byte fields are little-endian; every package but the SNC one starts with its
type byte and every one ends with the band's 32-bit time stamp."""

import math
import struct
from typing import List, Sequence

SNC_PACKAGE_SIZE = 112
SNC_SAMPLES_PER_CHANNEL = 18
IMU_RAW_PACKAGE_SIZE = 53
QUATERNION_PACKAGE_SIZE = 37
ACC_NORM_PACKAGE_SIZE = 21

TYPE_ACC_NORM = 1
TYPE_GYRO = 4
TYPE_SNC = 8
TYPE_ACC_RAW = 10
TYPE_QUATERNION = 11

# One sine period per package and channel, so every package (and every window of ten)
# holds whole periods and its RMS does not drift from package to package.
SNC_AMPLITUDES = (8000, 4000, 2000)


def _i16(value: float) -> int:
    return max(-32768, min(32767, int(round(value))))


def snc_channel_samples() -> List[List[int]]:
    """The three channels' 16-bit samples of every SNC package (18 each)."""
    channels = []
    for c, amplitude in enumerate(SNC_AMPLITUDES):
        phase = c * math.pi / 3
        channels.append([
            _i16(amplitude * math.sin(2 * math.pi * k / SNC_SAMPLES_PER_CHANNEL + phase))
            for k in range(SNC_SAMPLES_PER_CHANNEL)
        ])
    return channels


def snc_package(channels: Sequence[Sequence[int]], timestamp: int) -> bytes:
    """112 bytes: 54 signed 16-bit samples interleaved channel 0, 1, 2, 0, 1, 2, ...
    followed by the time stamp."""
    if len(channels) != 3 or any(len(ch) != SNC_SAMPLES_PER_CHANNEL for ch in channels):
        raise ValueError("an SNC package holds 3 channels of 18 samples")
    interleaved = [channels[k % 3][k // 3] for k in range(3 * SNC_SAMPLES_PER_CHANNEL)]
    return struct.pack("<54hI", *interleaved, timestamp & 0xFFFFFFFF)


def imu_raw_package(package_type: int, samples: Sequence[Sequence[int]], timestamp: int) -> bytes:
    """53 bytes: type 4 (gyroscope) or 10 (raw accelerometer), eight x/y/z samples."""
    if package_type not in (TYPE_GYRO, TYPE_ACC_RAW):
        raise ValueError("raw inertial packages are of type 4 or 10")
    if len(samples) != 8 or any(len(s) != 3 for s in samples):
        raise ValueError("a raw inertial package holds 8 samples of 3 axes")
    flat = [_i16(v) for s in samples for v in s]
    return struct.pack("<B24hI", package_type, *flat, timestamp & 0xFFFFFFFF)


def quaternion_package(quaternions: Sequence[Sequence[int]], timestamp: int) -> bytes:
    """37 bytes: type 11, four quaternions of four signed 16-bit components (x100)."""
    if len(quaternions) != 4 or any(len(q) != 4 for q in quaternions):
        raise ValueError("a quaternion package holds 4 quaternions of 4 components")
    flat = [_i16(v) for q in quaternions for v in q]
    return struct.pack("<B16hI", TYPE_QUATERNION, *flat, timestamp & 0xFFFFFFFF)


def acc_norm_package(values: Sequence[int], timestamp: int) -> bytes:
    """21 bytes: type 1, eight unsigned 16-bit norms (x 2^14)."""
    if len(values) != 8:
        raise ValueError("an accelerometer-norm package holds 8 values")
    return struct.pack("<B8HI", TYPE_ACC_NORM, *(max(0, min(65535, int(v))) for v in values),
                       timestamp & 0xFFFFFFFF)


def gyro_samples(sequence: int) -> List[List[int]]:
    """A slow turn about z with a little wobble on x and y (counts, 16.384 per deg/s)."""
    out = []
    for s in range(8):
        t = (sequence * 8 + s) / 200.0
        out.append([_i16(300 * math.sin(2 * math.pi * t)), _i16(150 * math.cos(2 * math.pi * t)),
                    _i16(16.384 * 20)])
    return out


def acc_raw_samples(sequence: int) -> List[List[int]]:
    """Gravity on z (8192 counts per g) with a small swing on x."""
    out = []
    for s in range(8):
        t = (sequence * 8 + s) / 200.0
        out.append([_i16(800 * math.sin(2 * math.pi * 0.5 * t)), 0, 8192])
    return out


def quaternion_samples(sequence: int) -> List[List[int]]:
    """A rotation about z that advances with time, as w, x, y, z times 100."""
    out = []
    for q in range(4):
        angle = (sequence * 4 + q) / 100.0
        out.append([_i16(100 * math.cos(angle / 2)), 0, 0, _i16(100 * math.sin(angle / 2))])
    return out
