"""Runs a Python script unchanged with the SDK's fixed connection pause shortened:
`python -m bluez_sim.launch --connect-pause 1 script.py [args]`.

Only a pause of exactly ten seconds is shortened; every other sleep keeps its length."""

import argparse
import asyncio
import runpy
import sys

CONNECT_PAUSE = 10


def shorten_connect_pause(seconds: float) -> None:
    real_sleep = asyncio.sleep

    async def sleep(delay, result=None):
        if delay == CONNECT_PAUSE:
            delay = seconds
        return await real_sleep(delay, result)

    asyncio.sleep = sleep


def main() -> None:
    parser = argparse.ArgumentParser(prog="python -m bluez_sim.launch")
    parser.add_argument("--connect-pause", type=float, default=None)
    parser.add_argument("script")
    parser.add_argument("args", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    if options.connect_pause is not None:
        shorten_connect_pause(options.connect_pause)
    sys.argv = [options.script, *options.args]
    runpy.run_path(options.script, run_name="__main__")


if __name__ == "__main__":
    main()
