"""`python -m bluez_sim run ... -- script.py`: a user's own script, unchanged, against the
simulated band."""

import os
import re
import shutil
import signal
import subprocess
import sys
import textwrap
import time

import pytest

from bluez_sim.__main__ import _ScriptJob
from bluez_sim.band import Command, band_address
from sim_helpers import TOOLS, Terminal, children_of, end_of, group_of, has_ended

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
    import os


    async def main():
        band = await first_band()
        await band.connect()
        try:
            flowing = asyncio.Event()
            await band.set_on_snc_ready(lambda *values: flowing.set())
            await flowing.wait()
            print("SNC flows under", os.getppid(), flush=True)
            await asyncio.sleep(120)
        finally:
            await band.set_on_snc_ready(None)
            await band.disconnect()
            print("clean-up done", flush=True)


    asyncio.run(main())
""")

# As a script of one's own may: SIGTERM is taken for SIGINT, which asyncio.run turns into
# the main task's cancellation, and so leads to the same clean-up.
TERM_CLEANS_UP = ("import signal\n"
                  "signal.signal(signal.SIGTERM, lambda *_: signal.raise_signal(signal.SIGINT))\n"
                  + STREAMING_SCRIPT)

# Names every signal of SIGNALS_RELIED_ON it gets, also those that come a while after the
# first (a second one, sent to the script directly or handed on late, would come then),
# and ends with status 0.
COUNTING_SCRIPT = textwrap.dedent("""
    import os
    import signal
    import time

    got = []


    def note(signum, frame):
        got.append(signal.Signals(signum).name)
        print("got", got[-1], flush=True)


    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, note)
    print("waiting under", os.getppid(), flush=True)
    while not got:
        time.sleep(0.02)
    time.sleep(1)
    print("script got", " ".join(got), "(all)", flush=True)
""")

needs_setsid = pytest.mark.skipif(shutil.which("setsid") is None,
                                  reason="needs setsid (util-linux)")


class _InATerminal:
    """The runner started by an interactive shell on a terminal of its own, in the
    foreground or as a background job, after the shell lines `setup`; with `in_a_script`,
    by a shell script that says "script went on" after it."""

    def __init__(self, tmp_path, temporary, script, setup=(), background=False,
                 in_a_script=False):
        env = dict(os.environ, PYTHONPATH=str(TOOLS), TMPDIR=str(temporary))
        self.terminal = Terminal(tmp_path, env)
        self.in_background = background
        self.runner = None
        for line in setup:
            self.terminal.type(line)
        command = f"{sys.executable} -m bluez_sim run --connect-pause 0.2 -- {script}"
        if in_a_script:
            command = f"bash -c '{command}; echo script went on'"
        self.terminal.type(command + (" &" if background else ""))

    def wait_for(self, pattern):
        return self.terminal.wait_for(pattern)

    def status(self):
        """The runner's exit status as the shell shows it, once it has ended."""
        if not self.in_background:
            # Typed only now: a script reading its terminal when Ctrl-C stops it may
            # take a line typed after it. (The shell also drops the rest of a command
            # line whose command ended by SIGINT.)
            _wait_until_ended([self.runner], "the runner")
        self.terminal.type(f"wait {self.runner}; " * self.in_background + 'echo "status=$?"')
        status = int(self.terminal.wait_for(r"status=(\d+)").group(1))
        self.text = self.terminal.text
        return status

    def close(self):
        self.terminal.close()


class _WithoutATerminal:
    """The runner started with no terminal, in a session of its own, after `launcher`."""

    def __init__(self, simulator_command, script, launcher=(), ignored=()):
        self.process, self._output = simulator_command(
            "run", "--connect-pause", "0.2", "--", str(script), launcher=launcher,
            ignored=ignored)
        self.runner = None

    def wait_for(self, pattern):
        return re.search(pattern, self._output.wait_for(lambda line: re.search(pattern, line),
                                                        what=repr(pattern)))

    def status(self):
        """The exit status of the runner (or of its launcher) as a shell shows it."""
        out, err = end_of(self.process, self._output)
        self.text = "\n".join(out) + "\n" + err
        return 128 - self.process.returncode if self.process.returncode < 0 \
            else self.process.returncode

    def close(self):
        pass


def _start(place, tmp_path, temporary, simulator_command, script, sig=None):
    if place.startswith("terminal"):
        return _InATerminal(tmp_path, temporary, script,
                            setup=["stty tostop"] if place == "terminal-tostop" else [],
                            background=place == "terminal-background")
    if place == "timeout":
        # `timeout -s SIG` in a session of its own, as a script or a service runs it.
        return _WithoutATerminal(simulator_command, script, launcher=(
            "timeout", "-s", sig.name[3:], "--preserve-status", "600"))
    return _WithoutATerminal(simulator_command, script)


def _send(run, how, sig):
    if how == "ctrl-c":
        run.terminal.interrupt()
    elif how == "runner":  # as kill, an IDE's stop button
        os.kill(run.runner, sig)
    elif how == "group":  # as `kill -- -PGID`, a shell's SIGHUP to its jobs
        os.killpg(group_of(run.runner), sig)
    elif how == "timeout":
        # Its time is up: the runner gets the signal, and then its process group.
        os.kill(run.process.pid, signal.SIGALRM)
    elif how == "twice":  # the second after the script had the first
        os.kill(run.runner, sig)
        run.wait_for(f"got {sig.name}")
        os.kill(run.runner, sig)


def _signal_cases(cases):
    return [pytest.param(place, how, sig, id=f"{place}-{how}-{sig.name}",
                         marks=[needs_setsid] if place.startswith("terminal") else [])
            for place, how, sig in cases]


@pytest.mark.parametrize("place, how, sig", _signal_cases(
    [(place, how, sig) for place in ("terminal", "no-terminal") for how in ("runner", "group")
     for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)]
    + [("terminal", "ctrl-c", signal.SIGINT), ("terminal-background", "runner", signal.SIGINT),
       ("timeout", "timeout", signal.SIGINT), ("timeout", "timeout", signal.SIGTERM),
       ("no-terminal", "twice", signal.SIGINT), ("terminal", "twice", signal.SIGTERM)]))
def test_a_signal_reaches_the_script_once(
        tmp_path, temporary, simulator_command, place, how, sig):
    """Whether sent to the runner, to its process group or by the terminal, a signal is
    the script's once; timeout sends it twice, to the runner and to its group."""
    script = tmp_path / "count.py"
    script.write_text(COUNTING_SCRIPT)
    run = _start(place, tmp_path, temporary, simulator_command, script, sig)
    try:
        run.runner = int(run.wait_for(r"waiting under (\d+)").group(1))
        assert len(list(temporary.iterdir())) == 1, "the private bus has no folder of its own"
        _send(run, how, sig)
        got = run.wait_for(r"script got ([A-Z ]*) \(all\)").group(1)
        status = run.status()
    finally:
        run.close()

    assert got == sig.name, f"the script got {got}, not {sig.name} once:\n{run.text}"
    assert status == 0, f"the runner did not end as its script did:\n{run.text}"
    assert list(temporary.iterdir()) == [], "the private bus's folder was left behind"
    assert "Traceback" not in run.text, run.text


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
    assert "Connection reset" not in text and "BrokenPipeError" not in text, text


@pytest.mark.parametrize("place, how, sig, script", [
    pytest.param(*case, marks=[needs_setsid] if case[0].startswith("terminal") else [],
                 id=f"{case[0]}-{case[1]}-{case[2].name}")
    for case in [
        ("terminal", "ctrl-c", signal.SIGINT, STREAMING_SCRIPT),
        ("terminal-tostop", "ctrl-c", signal.SIGINT, STREAMING_SCRIPT),
        ("terminal", "runner", signal.SIGINT, STREAMING_SCRIPT),
        ("terminal-background", "runner", signal.SIGINT, STREAMING_SCRIPT),
        ("no-terminal", "group", signal.SIGINT, STREAMING_SCRIPT),
        ("no-terminal", "group", signal.SIGTERM, TERM_CLEANS_UP),
        ("timeout", "timeout", signal.SIGINT, STREAMING_SCRIPT),
        ("timeout", "timeout", signal.SIGTERM, TERM_CLEANS_UP),
    ]])
def test_the_clean_up_of_an_interrupted_script_reaches_the_band(
        tmp_path, temporary, simulator_command, place, how, sig, script):
    """The script's clean-up (SNC switched off, a disconnect) runs once, uninterrupted,
    while the bus and the band are still up; then the runner ends as the script did."""
    path = tmp_path / "stream.py"
    path.write_text(script)
    run = _start(place, tmp_path, temporary, simulator_command, path, sig)
    try:
        run.runner = int(run.wait_for(r"SNC flows under (\d+)").group(1))
        _send(run, how, sig)
        status = run.status()
    finally:
        run.close()

    assert status == 130, f"the runner did not end as the interrupted script did:\n{run.text}"
    _check_the_clean_up_reached_the_band(run.text)
    assert list(temporary.iterdir()) == [], "the private bus's folder was left behind"


READING_SCRIPT = textwrap.dedent("""
    import os
    import time

    print("reading under", os.getppid(), flush=True)
    while not os.path.exists("go"):
        time.sleep(0.02)
    while True:
        line = input("line? ")
        print(f"read {line!r}", flush=True)
""")


@needs_setsid
@pytest.mark.parametrize("background, in_a_script, steps", [
    (False, False, ["go", "prompt"]),
    (False, False, ["go", "prompt", "ctrl-z", "stopped", "fg"]),
    (True, False, ["go", "stopped", "fg"]),
    (True, False, ["fg", "foreground", "go"]),
    (False, True, ["go", "prompt"]),
], ids=["foreground", "stopped-and-continued", "stopped-in-the-background",
        "brought-to-the-foreground", "run-by-a-shell-script"])
def test_a_script_reads_its_terminal_and_ctrl_c_there_ends_it(
        tmp_path, temporary, background, in_a_script, steps):
    """Also as a job that a shell stops and continues: a script stopped at its terminal
    stops the runner's job, and `fg` continues both. Ctrl-C ends a shell script that
    runs the runner too, as it would end one that runs the script itself."""
    script = tmp_path / "read.py"
    script.write_text(READING_SCRIPT)
    # "set -b": the shell tells of a stopped job at once, not at its next prompt.
    run = _InATerminal(tmp_path, temporary, script, setup=["set -b"], background=background,
                       in_a_script=in_a_script)
    try:
        run.runner = int(run.wait_for(r"reading under (\d+)").group(1))
        for step in steps:
            if step == "go":  # the script reads from now on
                (tmp_path / "go").touch()
            elif step == "prompt":
                run.wait_for("line\\? ")
            elif step == "ctrl-z":
                run.terminal.suspend()
            elif step == "stopped":
                run.wait_for("Stopped")
            elif step == "fg":
                run.terminal.type("fg")
                run.in_background = False
            elif step == "foreground":  # the runner's job has the terminal
                _wait_until(lambda: run.terminal.foreground() == group_of(run.runner),
                            "the runner's job never had the terminal")
        run.terminal.type("Ada")
        run.wait_for("read 'Ada'")
        run.terminal.interrupt()
        status = run.status()
    finally:
        run.close()

    assert status == 130, f"the runner did not end as the interrupted script did:\n{run.text}"
    assert "script went on" not in [line.strip() for line in run.text.splitlines()], (
        f"Ctrl-C did not end the shell script:\n{run.text}")
    assert "KeyboardInterrupt" in run.text, run.text
    assert "subprocess.py" not in run.text and "bluez_sim/__main__.py" not in run.text, run.text
    assert list(temporary.iterdir()) == [], "the private bus's folder was left behind"


WAITING_SCRIPT = textwrap.dedent("""
    import os
    import time

    print("waiting as", os.getpid(), "under", os.getppid(), flush=True)
    time.sleep(120)
""")


@pytest.mark.parametrize("sig", [signal.SIGKILL, signal.SIGSEGV], ids=["SIGKILL", "SIGSEGV"])
def test_the_runner_ends_as_its_script_was_killed(
        tmp_path, temporary, simulator_command, sig):
    script = tmp_path / "wait.py"
    script.write_text(WAITING_SCRIPT)
    process, output = simulator_command("run", "--", str(script))
    line = output.wait_for(lambda line: line.startswith("waiting as"), what="the script's line")

    os.kill(int(line.split()[2]), sig)  # to the script alone
    _, err = end_of(process, output)

    assert process.returncode == -sig, f"the runner ended with {process.returncode}:\n{err}"
    assert "Traceback" not in err, err
    assert list(temporary.iterdir()) == [], "the private bus's folder was left behind"


def _wait_until(predicate, failure):
    deadline = time.monotonic() + 60
    while not predicate():
        assert time.monotonic() < deadline, failure
        time.sleep(0.05)


def _wait_until_ended(pids, what):
    _wait_until(lambda: all(has_ended(pid) for pid in pids), f"{what} still runs")


@pytest.mark.parametrize("command", ["run", "serve"])
def test_a_command_killed_by_sigkill_takes_its_bus_and_script_with_it(
        tmp_path, simulator_command, command):
    if command == "run":
        script = tmp_path / "wait.py"
        script.write_text(WAITING_SCRIPT)
        process, output = simulator_command("run", "--", str(script))
        line = output.wait_for(lambda line: line.startswith("waiting as"),
                               what="the script's line")
        others = {int(line.split()[2]): "the script"}
    else:
        process, output = _running_serve(simulator_command)
        others = {}
    buses = [pid for pid, name in children_of(process.pid).items() if name == "dbus-daemon"]
    assert len(buses) == 1, f"{command} runs {len(buses)} buses"

    process.kill()
    process.wait()

    _wait_until_ended(buses, "its dbus-daemon")
    _wait_until_ended(others, "its script")


IGNORING_SCRIPT = textwrap.dedent("""
    import os
    import signal
    import sys

    print("ignored:", *[sig.name for sig in (signal.SIGINT, signal.SIGHUP)
                        if signal.getsignal(sig) == signal.SIG_IGN], flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print("waiting under", os.getppid(), flush=True)
    while True:
        signal.pause()
""")


@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGHUP], ids=["SIGINT", "SIGHUP"])
def test_a_signal_ignored_when_the_runner_starts_stays_ignored(
        tmp_path, temporary, simulator_command, sig):
    """As nohup leaves SIGHUP, and a shell without job control SIGINT for a background
    job: neither the runner nor the script acts on it."""
    script = tmp_path / "ignoring.py"
    script.write_text(IGNORING_SCRIPT)
    run = _WithoutATerminal(simulator_command, script, ignored=(sig,))
    ignored = run.wait_for(r"ignored:(.*)").group(1).split()
    runner = int(run.wait_for(r"waiting under (\d+)").group(1))

    os.kill(runner, sig)
    os.kill(runner, signal.SIGTERM)  # handed on after it, were it handed on
    status = run.status()

    assert ignored == [sig.name], f"the script was started with {ignored} ignored"
    assert status == 0, f"the ignored {sig.name} ended the run:\n{run.text}"
    assert list(temporary.iterdir()) == [], "the private bus's folder was left behind"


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
    """Its handlers run there, and a signal handed to another thread would break off that
    thread's system calls."""
    if command == "run":
        process, _ = _running_run(simulator_command, tmp_path)
    else:
        process, _ = _running_serve(simulator_command)
    assert len(os.listdir(f"/proc/{process.pid}/task")) > 1, "no thread besides the main one"

    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGUSR1, signal.SIGCHLD):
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
        with _ScriptJob() as job:
            status = job.run(script, dict(os.environ))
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
