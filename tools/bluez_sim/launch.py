"""Runs a Python script unchanged with the SDK's fixed connection pause shortened:
`python -m bluez_sim.launch --connect-pause 1 script.py [args]`.

Only the transport module of the SDK sees the shorter pause: the script's own sleeps,
of any length, keep their length."""

import argparse
import asyncio
import os
import runpy
import sys
from pathlib import Path
from typing import Optional

CONNECT_PAUSE = 10


class ShortConnectPause:
    """Stands in for ``asyncio`` inside the SDK's transport module, which looks ``asyncio``
    up at each use: its pause after connecting lasts `seconds`; every other sleep and
    every other name is the real asyncio's."""

    def __init__(self, seconds: float) -> None:
        self.seconds = seconds

    def __getattr__(self, name):
        return getattr(asyncio, name)

    async def sleep(self, delay, result=None):
        if delay == CONNECT_PAUSE:
            delay = self.seconds
        return await asyncio.sleep(delay, result)


def shorten_connect_pause(seconds: float) -> None:
    from tolva_sdk.service import radio_service

    radio_service.asyncio = ShortConnectPause(seconds)


def cannot_run(script: str) -> Optional[str]:
    """Python's own complaint about a script it cannot open, or None. A folder is left to
    runpy, which runs its __main__.py."""
    if os.path.isdir(script):
        return None
    try:
        with open(script, "rb"):
            return None
    except OSError as e:
        return f"can't open file {os.path.abspath(script)!r}: [Errno {e.errno}] {e.strerror}"


def main() -> None:
    parser = argparse.ArgumentParser(
        prog="python -m bluez_sim.launch",
        description="Run a Python script as its own main module, optionally with the SDK's "
                    "10-second pause after connecting shortened.")
    parser.add_argument("--connect-pause", type=float, default=None, metavar="SECONDS",
                        help="seconds the SDK pauses after a link comes up, in place of 10")
    parser.add_argument("script", help="the Python script to run")
    parser.add_argument("args", nargs=argparse.REMAINDER, help="arguments handed to the script")
    options = parser.parse_args()
    problem = cannot_run(options.script)
    if problem is not None:
        print(f"{parser.prog}: {problem}", file=sys.stderr)
        sys.exit(2)
    # As `python script.py` would: the script's folder first on the import path.
    sys.path[0] = str(Path(options.script).resolve().parent)
    if options.connect_pause is not None:
        shorten_connect_pause(options.connect_pause)
    sys.argv = [options.script, *options.args]
    runpy.run_path(options.script, run_name="__main__")


if __name__ == "__main__":
    main()
