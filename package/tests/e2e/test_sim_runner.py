"""`python -m bluez_sim run ... -- script.py`: a user's own script, unchanged, against the
simulated band."""

import os
import subprocess
import sys
import textwrap
from pathlib import Path

TOOLS = Path(__file__).resolve().parents[3] / "tools"

SCRIPT = textwrap.dedent("""
    import asyncio
    import sys

    import helper  # beside the script, as for `python script.py`
    from tolva_sdk import Tolva, TolvaDelegate
    from tolva_sdk.service import radio_service


    class Delegate(TolvaDelegate):
        def __init__(self):
            self.found = asyncio.get_running_loop().create_future()

        def on_device_discovered(self, device):
            if not self.found.done():
                self.found.set_result(device)


    async def main():
        print("arguments", sys.argv[1:])
        print("script sleep is asyncio's own:", asyncio.sleep is asyncio.tasks.sleep)
        print("transport pause:", getattr(radio_service.asyncio, "seconds", None))
        tolva = Tolva()
        delegate = Delegate()
        tolva.set_delegate(delegate)
        await tolva.scan()
        band = await asyncio.wait_for(delegate.found, 20)
        await tolva.stop_scan()
        await band.connect()
        print("firmware", band.get_firmware_version())
        await band.disconnect()
        return helper.EXIT_STATUS


    sys.exit(asyncio.run(main()))
""")


def test_run_hands_a_script_its_arguments_and_shortens_only_the_sdk_pause(tmp_path):
    folder = tmp_path / "scripts"
    folder.mkdir()
    (folder / "helper.py").write_text("EXIT_STATUS = 3\n")
    script = folder / "my_script.py"
    script.write_text(SCRIPT)
    env = dict(os.environ, PYTHONPATH=str(TOOLS))

    result = subprocess.run(
        [sys.executable, "-m", "bluez_sim", "run", "--connect-pause", "0.2", "--",
         str(script), "first", "--second"],
        cwd=tmp_path, env=env, capture_output=True, text=True, timeout=120)

    out = result.stdout.splitlines()
    assert result.returncode == 3, f"the script's exit status was not passed on:\n{result.stdout}\n{result.stderr}"
    assert "arguments ['first', '--second']" in out
    assert "script sleep is asyncio's own: True" in out, "the script's own sleeps were touched"
    assert "transport pause: 0.2" in out
    assert "firmware 2.4.1" in out
    assert any(line.startswith("[band] ") and "link up" in line for line in out), result.stdout
