"""examples/tolva_example.py against a simulated band: interrupted or failing while it
streams, it still switches the band's streams off and disconnects, and ends quietly."""

import os
import signal
import subprocess
import textwrap
from pathlib import Path

import pytest

from bluez_sim.band import Command
from sim_helpers import end_of, split_band_lines, wait_until

EXAMPLE = Path(__file__).resolve().parents[3] / "examples" / "tolva_example.py"
SECONDS = 600  # longer than any test waits: the example only ends when it is stopped

# Runs the example as `python tolva_example.py 600` would, with its own stretch of
# streaming ending in an error once the test, having seen SNC flow, closes the standard
# input.
FAILING = textwrap.dedent(f"""
    import asyncio
    import runpy
    import sys

    real_sleep = asyncio.sleep


    async def sleep(delay, result=None):
        if delay == {SECONDS}:
            await asyncio.to_thread(sys.stdin.read)
            raise RuntimeError("the application failed")
        return await real_sleep(delay, result)


    asyncio.sleep = sleep
    sys.argv = [{str(EXAMPLE)!r}, "{SECONDS}"]
    runpy.run_path(sys.argv[0], run_name="__main__")
""")


def _interrupt(process):
    # To the command, which is the script, as Ctrl-C reaches it at a terminal; the bands
    # stay up for its clean-up.
    os.kill(process.pid, signal.SIGINT)


def _close_input(process):
    process.stdin.close()


@pytest.mark.parametrize("script, stop, status, errors", [
    pytest.param(None, _interrupt, 130, [], id="ctrl-c"),
    pytest.param(FAILING, _close_input, 1, ["Error: RuntimeError: the application failed"],
                 id="error"),
])
def test_example_switches_streams_off_and_disconnects_when_stopped(
        tmp_path, simulator_command, script, stop, status, errors):
    # The example's computation handle writes its weights file into ./models.
    (tmp_path / "models").mkdir()
    if script is not None:
        path = tmp_path / "failing_example.py"
        path.write_text(script)
        command = [str(path)]
    else:
        command = [str(EXAMPLE), str(SECONDS)]
    # Its output as it prints it, as at a terminal, whatever the caller's PYTHONUNBUFFERED:
    # to a pipe, Python holds it back in blocks, and the first SNC line would come only
    # once a block was full.
    process, output = simulator_command("run", "--connect-pause", "0.2", "--", *command,
                                        launcher=("env", "PYTHONUNBUFFERED=1"),
                                        stdin=subprocess.PIPE)
    output.wait_for(lambda line: line.startswith("SNC: "), what="the example's SNC summary")
    # Stopped only once it has asked for gestures too, so that it is in its stretch of
    # streaming: SNC flows, and is summed up, while it may still be switching gestures on.
    asked = f" command {Command.enableGesture.id.hex()}\n"
    wait_until(lambda: asked in output.errors(),
               lambda: f"the band was never asked for gestures:\n{output.errors()}")

    stop(process)
    out, err = end_of(process, output)

    assert process.returncode == status, f"the example ended with {process.returncode}:\n{err}"
    # The bands' lines are on standard error, each written whole, but maybe inside a line
    # of the example's: it writes "Error: ..." and the line's end apart.
    events, rest = split_band_lines(err)
    band = [event.split(" ", 1)[1] for event in events]
    assert rest.splitlines() == errors, f"the example did not end quietly:\n{err}"
    for switch in (Command.disableSnc, Command.disableGesture):
        assert f"command {switch.id.hex()}" in band, (
            f"the band was never sent {switch.name}:\n" + "\n".join(band))
    assert band[-1] == "link down", "the link was not closed last:\n" + "\n".join(band)
    # The example asked for the disconnect, and heard the link go down while it still ran.
    assert "Disconnecting from Tolva Band 01..." in out, "\n".join(out)
    assert "Disconnected from Tolva Band 01" in out, "\n".join(out)
