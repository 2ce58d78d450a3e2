"""`python -m bluez_sim run ... -- script.py`: a user's own script, unchanged, against the
simulated band."""

import os
import shutil
import signal
import subprocess
import sys
import textwrap

import pytest

from bluez_sim.__main__ import _ScriptSignals
from bluez_sim.band import Command, band_address
from sim_helpers import TOOLS, Terminal, end_of

# How each script below begins: it finds the first band as a user's script would.
FIRST_BAND = textwrap.dedent("""
    import asyncio
    import sys

    from tolva_sdk import Tolva, TolvaDelegate


    class Delegate(TolvaDelegate):
        def __init__(self):
            self.found = asyncio.get_running_loop().create_future()

        def on_device_discovered(self, device):
            if not self.found.done():
                self.found.set_result(device)


    async def first_band():
        tolva = Tolva()
        delegate = Delegate()
        tolva.set_delegate(delegate)
        await tolva.scan()
        band = await asyncio.wait_for(delegate.found, 20)
        await tolva.stop_scan()
        return band
""")

SCRIPT = FIRST_BAND + textwrap.dedent("""
    import helper  # beside the script, as for `python script.py`
    from tolva_sdk.service import radio_service


    # Its findings go to a file of its own: on standard output they would share the line
    # of whatever the native library's log has buffered when the buffers are flushed.
    async def main():
        with open("report.txt", "w") as report:
            print("arguments", sys.argv[1:], file=report)
            print("script sleep is asyncio's own:", asyncio.sleep is asyncio.tasks.sleep,
                  file=report)
            print("transport pause:", getattr(radio_service.asyncio, "seconds", None),
                  file=report)
            band = await first_band()
            await band.connect()
            print("firmware", band.get_firmware_version(), file=report)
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

    assert result.returncode == 3, f"the script's exit status was not passed on:\n{result.stdout}\n{result.stderr}"
    report = (tmp_path / "report.txt").read_text().splitlines()
    assert "arguments ['first', '--second']" in report
    assert "script sleep is asyncio's own: True" in report, "the script's own sleeps were touched"
    assert "transport pause: 0.2" in report
    assert "firmware 2.4.1" in report
    assert f"[band] {band_address(0)} link up (1)\n" in result.stdout, result.stdout


STREAMING_SCRIPT = FIRST_BAND + textwrap.dedent("""
    async def main():
        band = await first_band()
        await band.connect()
        try:
            flowing = asyncio.Event()
            await band.set_on_snc_ready(lambda *values: flowing.set())
            await flowing.wait()
            print("SNC flows", flush=True)
            await asyncio.sleep(120)
        finally:
            await band.set_on_snc_ready(None)
            await band.disconnect()
            print("clean-up done", flush=True)


    asyncio.run(main())
""")


needs_setsid = pytest.mark.skipif(shutil.which("setsid") is None,
                                  reason="needs setsid (util-linux)")


def _run_in_a_terminal(tmp_path, temporary, background=False):
    """A shell on a terminal of its own that runs STREAMING_SCRIPT under the runner, in the
    foreground or as a background job, until SNC flows; returns the shell and, for a
    background job, the runner's process id."""
    script = tmp_path / "stream.py"
    script.write_text(STREAMING_SCRIPT)
    env = dict(os.environ, PYTHONPATH=str(TOOLS), TMPDIR=str(temporary))
    terminal = Terminal(tmp_path, env)
    try:
        command = f"{sys.executable} -m bluez_sim run --connect-pause 0.2 -- {script}"
        if background:
            terminal.type(command + " &")
            runner = int(terminal.wait_for(r"\[1\] (\d+)").group(1))
        else:
            terminal.type(command)
            runner = None
        terminal.wait_for("SNC flows")
    except BaseException:
        terminal.close()
        raise
    return terminal, runner


def _check_the_clean_up_reached_the_band(text):
    lines = text.splitlines()
    assert "clean-up done" in lines, f"the script's clean-up did not finish:\n{text}"
    # Wherever a line of the runner lands, it ends a line of its own.
    band_events = [line[line.index("[band] "):] for line in lines if "[band] " in line]
    assert any(event.endswith(f"command {Command.disableSnc.id.hex()}")
               for event in band_events), (
        "the band was never asked to switch SNC off:\n" + "\n".join(band_events))
    assert band_events[-1].endswith("link down"), "the link was not closed last"
    # The script itself saw its link go down, so the bus was still there to tell it.
    assert any(line.endswith("disconnected unexpectedly") for line in lines), text
    # The script's own KeyboardInterrupt is printed; nothing of the runner's.
    assert "KeyboardInterrupt" in text
    assert "subprocess.py" not in text and "bluez_sim/__main__.py" not in text, text
    assert "Connection reset" not in text


@needs_setsid
def test_ctrl_c_at_a_terminal_reaches_the_script_once_and_its_clean_up_reaches_the_band(
        tmp_path, temporary):
    terminal, _ = _run_in_a_terminal(tmp_path, temporary)
    try:
        # The terminal sends SIGINT to the whole foreground process group: the script gets
        # it from there, and a second one from the runner would break off its clean-up.
        terminal.interrupt()
        # Typed ahead, read once the runner has ended (the shell drops the rest of a
        # command line whose command ended by SIGINT).
        terminal.type('echo "status=$?"')
        status = terminal.wait_for(r"status=(\d+)").group(1)
        text = terminal.text
    finally:
        terminal.close()

    assert status == "130", f"the runner did not end as the interrupted script did:\n{text}"
    _check_the_clean_up_reached_the_band(text)
    assert list(temporary.iterdir()) == [], "the private bus's folder was left behind"


SIGNAL_REPORTS = textwrap.dedent("""
    import os
    import signal
    import sys

    signal.signal(signal.SIGINT, lambda *_: print("script got SIGINT", flush=True))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("script got SIGTERM"))
    print("waiting under", os.getppid(), flush=True)
    while True:
        signal.pause()
""")


@needs_setsid
def test_sigint_to_a_runner_in_the_foreground_of_its_terminal_is_taken_for_ctrl_c(
        tmp_path, temporary):
    """Ctrl-C has reached the script already, so the runner does not hand it on. SIGTERM
    after it shows whether it was: the runner hands both on in the order they came, and
    the script would handle a SIGINT before it, even both pending at once."""
    script = tmp_path / "reports.py"
    script.write_text(SIGNAL_REPORTS)
    env = dict(os.environ, PYTHONPATH=str(TOOLS), TMPDIR=str(temporary))
    terminal = Terminal(tmp_path, env)
    try:
        terminal.type(f"{sys.executable} -m bluez_sim run -- {script}")
        runner = int(terminal.wait_for(r"waiting under (\d+)").group(1))
        os.kill(runner, signal.SIGINT)  # from anywhere, it looks like Ctrl-C to the runner
        os.kill(runner, signal.SIGTERM)
        terminal.wait_for("script got SIGTERM")
        terminal.type('echo "status=$?"')
        status = terminal.wait_for(r"status=(\d+)").group(1)
        text = terminal.text
    finally:
        terminal.close()

    assert "script got SIGINT" not in text, f"the runner doubled a Ctrl-C:\n{text}"
    assert status == "1", f"the runner did not end as its script did:\n{text}"
    assert list(temporary.iterdir()) == [], "the private bus's folder was left behind"


@needs_setsid
def test_sigint_to_a_runner_in_the_background_of_a_terminal_is_handed_on(
        tmp_path, temporary):
    terminal, runner = _run_in_a_terminal(tmp_path, temporary, background=True)
    try:
        # To the runner alone, as an IDE's stop button or `kill -INT` sends it.
        terminal.type(f'kill -INT {runner}; wait {runner}; echo "status=$?"')
        status = terminal.wait_for(r"status=(\d+)").group(1)
        text = terminal.text
    finally:
        terminal.close()

    assert status == "130", f"the script did not end by the runner's SIGINT:\n{text}"
    _check_the_clean_up_reached_the_band(text)
    assert list(temporary.iterdir()) == [], "the private bus's folder was left behind"


# With no terminal, nothing but the sender can have meant a SIGINT: it is handed on too.
@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGTERM, signal.SIGHUP],
                         ids=["SIGINT", "SIGTERM", "SIGHUP"])
def test_run_with_no_terminal_hands_a_signal_on_and_leaves_no_temporary_folder(
        tmp_path, temporary, simulator_command, sig):
    script = tmp_path / "wait.py"
    script.write_text("import signal\nimport time\n"
                      "signal.signal(signal.SIGINT, signal.SIG_DFL)\n"
                      "print('waiting', flush=True)\ntime.sleep(120)\n")
    process, output = simulator_command("run", "--", str(script))
    output.wait_for(lambda line: line == "waiting", what="the script's first line")
    assert len(list(temporary.iterdir())) == 1, "the private bus has no folder of its own"

    process.send_signal(sig)  # to the runner alone
    _, err = end_of(process, output)

    assert process.returncode == -sig, f"the script did not end by the runner's signal:\n{err}"
    assert list(temporary.iterdir()) == [], "the private bus's folder was left behind"
    assert "Traceback" not in err, err


def _threads_that_may_take(pid, sig):
    """The threads of process `pid` but its main one that do not block `sig`."""
    threads = []
    for tid in os.listdir(f"/proc/{pid}/task"):
        if int(tid) != pid:
            with open(f"/proc/{pid}/task/{tid}/status") as status:
                mask = next(line for line in status if line.startswith("SigBlk:"))
            if not int(mask.split()[1], 16) >> (sig - 1) & 1:
                threads.append(tid)
    return threads


def _running_serve(simulator_command):
    process, output = simulator_command("serve", stdin=subprocess.PIPE)
    process.stdin.write("unknown 0\n")  # its answer comes from the thread reading input
    process.stdin.flush()
    output.wait_for(lambda line: line.startswith("error: unknown 0"), what="the answer")
    return process, output


def _running_run(simulator_command, tmp_path):
    script = tmp_path / "wait.py"
    script.write_text("import time\nprint('waiting', flush=True)\ntime.sleep(120)\n")
    process, output = simulator_command("run", "--", str(script))
    output.wait_for(lambda line: line == "waiting", what="the script's first line")
    return process, output


@pytest.mark.parametrize("command", ["run", "serve"])
def test_only_the_main_thread_may_be_handed_a_signal(tmp_path, simulator_command, command):
    """Its handlers run there, and only a signal handed to it breaks off its wait for the
    script's end or for the signal to stop."""
    if command == "run":
        process, _ = _running_run(simulator_command, tmp_path)
    else:
        process, _ = _running_serve(simulator_command)
    assert len(os.listdir(f"/proc/{process.pid}/task")) > 1, "no thread besides the main one"

    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGUSR1):
        assert _threads_that_may_take(process.pid, sig) == [], sig.name


@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGTERM], ids=["SIGINT", "SIGTERM"])
def test_a_signal_while_the_bus_starts_ends_the_run_before_the_script_starts(
        tmp_path, temporary, simulator_command, signal_while_the_bus_starts, sig):
    script = tmp_path / "mark.py"
    script.write_text("open('script ran', 'w').close()\n")
    process, output = simulator_command("run", "--", str(script),
                                        launcher=signal_while_the_bus_starts(sig))
    _, err = end_of(process, output)

    assert process.returncode == -sig, f"the runner did not end by its signal:\n{err}"
    assert not (tmp_path / "script ran").exists(), "the script was started all the same"
    assert list(temporary.iterdir()) == [], "the private bus's folder was left behind"
    assert "Traceback" not in err, err


@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGTERM], ids=["SIGINT", "SIGTERM"])
def test_a_signal_while_the_script_is_being_started_reaches_it_once_it_exists(
        monkeypatch, sig):
    """The window between the runner's last look at its signals and the script's start
    is made certain here: the signal comes from within the start itself."""
    started = []
    popen = subprocess.Popen

    def start_with_a_signal(*args, **kwargs):
        os.kill(os.getpid(), sig)  # handled at once: there is no script yet
        started.append(popen(*args, **kwargs))
        return started[-1]

    monkeypatch.setattr(subprocess, "Popen", start_with_a_signal)
    # The script would sleep through a signal that never reaches it, and end by itself.
    script = [sys.executable, "-c", "import time; time.sleep(20)"]
    # Not ignored, whatever the test command inherited: the runner leaves an ignored one be.
    previous = signal.signal(sig, signal.SIG_DFL)
    try:
        with _ScriptSignals() as signals:
            status = signals.run(script, dict(os.environ))
    finally:
        signal.signal(sig, previous)
        for process in started:
            process.kill()
            process.wait()

    assert len(started) == 1
    assert status == -sig, "the signal that came during the start never reached the script"


def test_run_of_a_missing_script_says_so_in_one_line(tmp_path):
    env = dict(os.environ, PYTHONPATH=str(TOOLS))
    result = subprocess.run(
        [sys.executable, "-m", "bluez_sim", "run", "--", "missing.py", "--option"],
        cwd=tmp_path, env=env, capture_output=True, text=True, timeout=60)

    assert result.returncode == 2
    assert result.stdout == ""
    assert result.stderr == (f"run: can't open file '{tmp_path / 'missing.py'}': "
                             "[Errno 2] No such file or directory\n")
