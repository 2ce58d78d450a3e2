"""Small waiting helpers for tests that watch a simulator running on another thread."""

import asyncio
import time


async def eventually(predicate, timeout=5.0, interval=0.02, what="condition"):
    """Waits until `predicate()` is true; fails the test with `what` after `timeout`."""
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        await asyncio.sleep(interval)


async def settle(seconds=0.3):
    """Lets in-flight notifications arrive before a 'nothing more comes' check."""
    await asyncio.sleep(seconds)
