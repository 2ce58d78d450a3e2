"""`python -m bluez_sim run ... -- script.py`: a user's own script, unchanged, against the
simulated band.

The command becomes the script, so the script run directly (`python script.py`) is the
oracle: each case runs both ways, and the runner must end as the direct run did, with the
same status and the same lines of the script and of its caller. Under the runner the
script's clean-up reaches the band as well, and nothing of the runner's is left a few
seconds after the script's end."""

import contextlib
import io
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import textwrap
import threading
import time
import zipfile

import pytest

from bluez_sim.band import Command, band_address
from sim_helpers import (MARK, TOOLS, OutputLines, Terminal, blocked_in, children_of, end_of,
                         group_of, has_ended, kill_marked, kill_session, marked, members_of,
                         new_mark, reads_a_terminal, session_and_terminal_of,
                         signals_as_by_default, split_band_lines, state_of, wait_until)

# How the scripts below tell the test what it acts on and what it compares: each line
# they say goes to their output, as a user sees it, and to the file "said" in their
# folder; their pid, once they are ready, to the file "pid", put in place whole. The
# test reads only the files, which the script alone writes (and, after it, the shell
# script that ran it). Their output is shared: at a terminal the shell writes its
# prompt, its job lines and the echo of typed lines while a job of its writes too, under
# the runner the bands write their lines beside the script's, and either may land
# between two writes of the script's, which writes a line in pieces (with
# PYTHONUNBUFFERED set, each argument of a print and the line's end).
TELLING = textwrap.dedent("""
    import os


    def say(*words):
        line = " ".join(["script:", *map(str, words)])
        print(line, flush=True)
        with open("said", "a") as said:
            said.write(line + "\\n")


    def tell_pid():
        print("pid:", os.getpid(), flush=True)
        with open("pid.new", "w") as told:
            told.write(str(os.getpid()))
        os.replace("pid.new", "pid")
""")

# How each script below that needs a band begins: it finds the first band as a user's
# script would.
FIRST_BAND = textwrap.dedent("""
    import asyncio
    import os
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
    assert f"[band] {band_address(0)} link up (1)\n" in result.stderr, result.stderr
    assert "[band] " not in result.stdout, "the bands' lines went to the script's output"


@pytest.mark.parametrize("arguments, error", [
    (["--"], "run: name the script to run after --"),
    ([], "run: name the script to run after --"),
    *[(["--connect-pause", pause, "--", "script.py"],
       "python -m bluez_sim run: error: argument --connect-pause: must be a finite number "
       f"of seconds, 0 or more: '{pause}'")
      for pause in ("nan", "-1", "1e400", "inf", "soon")],
], ids=["nothing-after-dash-dash", "no-dash-dash", "pause-nan", "pause-negative",
        "pause-too-large", "pause-infinite", "pause-not-a-number"])
def test_run_says_what_is_wrong_with_its_own_arguments(tmp_path, temporary, arguments, error):
    """In one line (after the usage, for the argument parser's), before any band starts;
    whatever follows -- is Python's to judge (see the table below)."""
    env = dict(os.environ, PYTHONPATH=str(TOOLS), TMPDIR=str(temporary))
    result = subprocess.run(
        [sys.executable, "-m", "bluez_sim", "run", *arguments],
        cwd=tmp_path, env=env, capture_output=True, text=True, timeout=60)

    assert (result.returncode, result.stdout) == (2, ""), result.stderr
    assert result.stderr.endswith("\n") and result.stderr.splitlines()[-1] == error, (
        result.stderr)
    if not error.startswith("run: "):
        assert result.stderr.startswith("usage: python -m bluez_sim run "), result.stderr
    assert not any(temporary.iterdir()), "a bus was started"


# --- The oracle: each case run directly and under the runner.

class Way:
    """How a script is started: directly (`python script.py`), or under the runner
    (`python -m bluez_sim run -- script.py`). Each way runs in a folder of its own and
    marks its processes, so that what it leaves behind can be found. Run directly, a
    script that needs a band finds the test's own simulated band (`bands`)."""

    def __init__(self, name, folder, temporary, bands=None):
        self.name = name
        self.folder = folder
        folder.mkdir()
        self.temporary = temporary
        self.bands = bands
        self.mark = new_mark()
        env = dict(os.environ, PYTHONPATH=str(TOOLS), TMPDIR=str(temporary))
        env.pop("DBUS_SYSTEM_BUS_ADDRESS", None)
        self.shell_env = env

    def __repr__(self):
        return self.name

    @property
    def runner(self):
        return self.name == "runner"

    def command(self, script, *args):
        runner = ["-m", "bluez_sim", "run", "--"] if self.runner else []
        return [sys.executable, *runner, str(script), *args]

    def _variables(self):
        variables = {MARK: self.mark}
        if self.bands is not None:
            variables.update(self.bands.environment())
        return variables

    def env(self):
        return dict(self.shell_env, **self._variables())

    def line(self, script, *args):
        """The command as typed at a shell."""
        return shlex.join(["env", *(f"{name}={value}" for name, value in self._variables().items()),
                           *self.command(script, *args)])

    def band_events(self, text):
        """What the band saw: under the runner, its "[band] ..." lines in `text`."""
        if self.bands is not None:
            return list(self.bands.events)
        return split_band_lines(text)[0]

    def said(self):
        """The whole lines of the file "said" so far (see TELLING)."""
        try:
            text = (self.folder / "said").read_text()
        except FileNotFoundError:
            return []
        return text.split("\n")[:-1]

    def check_nothing_left(self):
        """A few seconds after the script's end: no helper, no dbus-daemon, no bus folder."""
        deadline = time.monotonic() + 10
        while marked(self.mark) or any(self.temporary.iterdir()):
            assert time.monotonic() < deadline, (
                f"left behind by {self.name}: {marked(self.mark)}, "
                f"{list(self.temporary.iterdir())}")
            time.sleep(0.05)


@pytest.fixture
def ways(tmp_path, temporary, start_sim):
    """`ways(bands=False)`: the two ways to start a script, directly and under the runner;
    with `bands`, the direct way finds a simulated band of the test's own."""
    made = []

    def make(bands=False):
        sim = start_sim() if bands else None
        pair = [Way("direct", tmp_path / f"direct{len(made)}", temporary, sim),
                Way("runner", tmp_path / f"runner{len(made)}", temporary)]
        made.extend(pair)
        return pair

    yield make
    for way in made:
        kill_marked(way.mark)


class Outcome:
    """How a run ended, as its caller saw it: the exit status as a shell shows it (None
    where no one waits for it), the text of its output, and the lines that the script
    and its caller said (see TELLING), read once they have ended."""

    def __init__(self, way, status, text):
        self.way = way
        self.status = status
        self.text = text
        self.lines = way.said()

    def said(self):
        """What the script and its caller said, each line without its "script: " or
        "caller: "."""
        return [line.split(": ", 1)[1] for line in self.lines]

    def seen(self):
        return self.status, self.said()

    def shown(self):
        """The text of the output but for the bands' lines, which may have landed inside
        a line of the script's, and for the "^C" and "^Z" that a terminal echoes as
        Ctrl-C and Ctrl-Z are typed, which may have too."""
        return split_band_lines(self.text.replace("^C", "").replace("^Z", ""))[1]

    def __str__(self):
        return "\n".join(self.lines) + f"\n-- its output:\n{self.text}"


def same_ending(outcomes, said=lambda lines: lines):
    """The run under the runner ended as the direct run did; `said` reduces the lines
    where their number may differ from run to run."""
    direct, runner = outcomes
    assert (runner.status, said(runner.said())) == (direct.status, said(direct.said())), (
        "under the runner the script did not end as run directly:\n-- directly:\n"
        f"{direct}\n-- under the runner:\n{runner}")


def both_ways(pair, start, act=lambda run, way, pid: None):
    """Runs a case both ways: `start(way)` starts the command, and `act(run, way, pid)`
    acts on it once the script has told its process id; what `act` returns is the
    outcome, or else the command's end is waited for. Returns the two outcomes, each once
    nothing of its run is left."""
    outcomes = []
    for way in pair:
        run = start(way)
        try:
            pid = _pid_of(run)
            outcomes.append(act(run, way, pid) or run.outcome())
        finally:
            run.close()
        way.check_nothing_left()
    return outcomes


def _status(returncode):
    """An exit status as a shell shows it."""
    return 128 - returncode if returncode < 0 else returncode


def _pid_of(run):
    """The process id that the script tells once it is ready, from its file "pid" (see
    TELLING)."""
    told = run.way.folder / "pid"
    wait_until(told.exists, lambda: f"the script never told its pid:\n{run.so_far()}")
    return int(told.read_text())


def _wait_to_hear(run, start):
    """Waits until the script has said a line that begins with `start` (see TELLING)."""
    wait_until(lambda: any(line.startswith(f"script: {start}") for line in run.way.said()),
               lambda: f"the script never said {start!r}:\n{run.so_far()}")


# Where a process that runs the script in the script's process group waits for it, as the
# kernel tells (see blocked_in). Only from then on does it act on a signal to the group as
# the test expects. A shell script without job control keeps SIGINT off only while it
# waits for its command, and ends by SIGINT once the command has; before, SIGINT ends it
# at once, while the script may still be writing. timeout runs its timer only once it
# waits, its command's process id stored: a SIGALRM before would end timeout alone.
_WAITS_FOR_ITS_COMMAND = {"bash": "wait4", "timeout": "rt_sigsuspend"}


def _ready_for_a_signal(run, pid, script_ready=lambda: True):
    """Waits until every process of the script's process group is ready for a signal to
    the group: the script `pid` once `script_ready()` holds, each process that runs it (a
    shell script, timeout) once it waits for it. Each stays so until a signal comes."""
    group = group_of(pid)

    def ready():
        return script_ready() and all(
            blocked_in(other)[0] == _WAITS_FOR_ITS_COMMAND.get(name, "an unknown process")
            for other, name in members_of(group).items() if other != pid)

    def state():
        members = ", ".join(f"{other} {name} in {blocked_in(other)[0]}"
                            for other, name in members_of(group).items())
        return (f"the script's process group was never ready for the signal (the script "
                f"{'ready' if script_ready() else 'not ready'}; {members}):\n{run.so_far()}")

    wait_until(ready, state)


class _WithoutATerminal:
    """The command started with no terminal, in a session of its own (as a service or a
    script started from one), after `launcher`, with the signals `ignored` ignored."""

    def __init__(self, way, script, *args, launcher=(), ignored=()):
        self.way = way
        self.process = subprocess.Popen(
            [*launcher, *way.command(script, *args)], cwd=way.folder, env=way.env(),
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            start_new_session=True, preexec_fn=signals_as_by_default(ignored))
        self._output = OutputLines(self.process.stdout, self.process.stderr)

    def so_far(self):
        return self._output.so_far()

    def command(self):
        return self.process.pid

    def outcome(self):
        try:
            out, err = end_of(self.process, self._output)
        finally:
            kill_session(self.process.pid)
            self.process.wait()
        return Outcome(self.way, _status(self.process.returncode),
                       "\n".join(out) + "\n" + err)

    def close(self):
        if self.process.poll() is None:
            kill_session(self.process.pid)
            self.process.wait()


class _AtATerminal:
    """The command typed at an interactive bash with job control on a terminal of its
    own, after the shell lines `setup`, as `line` makes it of the way's command line."""

    def __init__(self, way, script, *args, setup=(), line=lambda command: command,
                 background=False):
        self.way = way
        self.terminal = Terminal(way.folder, way.shell_env)
        self.in_background = background
        self._prompts = 0
        for setup_line in ["set -b", *setup]:  # set -b: a stopped job is told of at once
            self.terminal.type(setup_line)
        self.terminal.type(line(way.line(script, *args)) + " &" * background)
        if background:
            self.at_the_prompt()

    def at_the_prompt(self):
        """Waits until the shell has run every line typed so far and shown its prompt. By
        then it has seen what its jobs did before (a job that stopped and is continued
        before bash has seen the stop would stay its foreground job), and it has reported
        and dropped the jobs that ended; one that ends from now on stays in its table
        until the next line has run, for `wait %1`. A job may write meanwhile: bash writes
        the line "prompt N" and the prompt after it each in one write, so a job's writes
        land before or after them, never inside, and none writes them (bash echoes the
        typed line as `prom""pt N`)."""
        self._prompts += 1
        self.terminal.type(f'echo "prom""pt {self._prompts}"')
        self.terminal.wait_for(rf"prompt {self._prompts}\r?\n[\s\S]*?\$ ")

    def so_far(self):
        return self.terminal.text

    def type(self, text):
        self.terminal.type(text)

    def press(self, key, pid, script_ready=lambda: True):
        """Types Ctrl-C or Ctrl-Z (`key`, "ctrl-c" or "ctrl-z"), whose signal the terminal
        sends to its foreground process group, once that is the group of the script `pid`
        and ready for it (see _ready_for_a_signal)."""
        self.terminal.wait_for_the_foreground(pid)
        _ready_for_a_signal(self, pid, script_ready)
        {"ctrl-c": self.terminal.interrupt, "ctrl-z": self.terminal.suspend}[key]()

    def command(self):
        """The process the shell started for the command line."""
        return self.terminal.child()

    def outcome(self):
        """Its end: the exit status as the shell tells it, once the command has ended."""
        # Typed only once the command has ended: it might read the line. A job that ended
        # in the background did so at the prompt (see at_the_prompt), so `wait %1` finds
        # it. The status line is one write of bash's, written once the command has ended.
        shell = self.terminal.process.pid
        wait_until(lambda: not children_of(shell),
                   lambda: f"the command still runs: {children_of(shell)}\n{self.terminal.text}")
        self.terminal.type("wait %1; " * self.in_background + 'echo "sta""tus=$?"')
        status = int(self.terminal.wait_for(r"status=(\d+)\r?\n").group(1))
        return Outcome(self.way, status, self.terminal.text)

    def close(self):
        self.terminal.close()


class _LeadingATerminal:
    """The command leading a terminal's session of its own, as in an IDE's console or
    under `ssh -t host command`."""

    def __init__(self, way, script):
        self.way = way
        self.terminal = Terminal(way.folder, way.env(), command=way.command(script))

    def so_far(self):
        return self.terminal.text

    def command(self):
        return self.terminal.process.pid

    def outcome(self):
        self.terminal.process.wait(60)
        self.terminal.wait_for_the_end()
        return Outcome(self.way, _status(self.terminal.process.returncode), self.terminal.text)

    def close(self):
        self.terminal.close()


needs_setsid = pytest.mark.skipif(shutil.which("setsid") is None,
                                  reason="needs setsid (util-linux)")


def _start(place, way, script, sig=None):
    if place.startswith("terminal"):
        return _AtATerminal(way, script,
                            setup=["stty tostop"] if place == "terminal-tostop" else [],
                            background=place == "terminal-background")
    if place == "timeout":
        # `timeout -s SIG` in a session of its own, as a script or a service runs it.
        return _WithoutATerminal(way, script, launcher=(
            "timeout", "-s", sig.name[3:], "--preserve-status", "600"))
    return _WithoutATerminal(way, script)


def _send(run, how, sig, pid):
    """Sends `sig` to the script's process `pid` as `how` says, once every process that it
    may reach is ready for it."""
    if how == "ctrl-c":
        run.press("ctrl-c", pid)
        return
    _ready_for_a_signal(run, pid)
    if how == "command":  # as kill, an IDE's stop button
        os.kill(run.command(), sig)
    elif how == "group":  # as `kill -- -PGID`, a shell's SIGHUP to its jobs
        os.killpg(group_of(pid), sig)
    elif how == "timeout":
        # Its time is up: timeout sends the signal to its command, and then to its group.
        os.kill(run.process.pid, signal.SIGALRM)
    elif how == "group-twice":  # as timeout's second, once the clean-up has begun
        group = group_of(pid)
        os.killpg(group, sig)
        _wait_to_hear(run, "cleaning up")
        with contextlib.suppress(ProcessLookupError):  # the script may have ended by now
            os.killpg(group, sig)
    elif how == "twice":  # the second after the script had the first
        os.kill(run.command(), sig)
        _wait_to_hear(run, f"first {sig.name}")
        os.kill(run.command(), sig)


# Names the signals of SIGNALS_RELIED_ON it gets, and ends with status 0 once it has had
# one and the test says "go". The handler only records the signal: one that printed could
# run inside a print of the script's own, and fail there with a reentrant call.
COUNTING_SCRIPT = TELLING + textwrap.dedent("""
    import os
    import signal
    import time

    got = []


    def note(signum, frame):
        got.append(signal.Signals(signum).name)


    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, note)
    tell_pid()
    while not got:
        time.sleep(0.02)
    say("first", got[0])
    while not os.path.exists("go"):
        time.sleep(0.02)
    say("got", " ".join(got))
    # A second signal that comes late (timeout sends its own twice) must not end the
    # script as it exits, once Python has put back the default actions.
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, signal.SIG_IGN)
""")


def _signal_cases(cases):
    return [pytest.param(place, how, sig, id=f"{place}-{how}-{sig.name}",
                         marks=[needs_setsid] if place.startswith("terminal") else [])
            for place, how, sig in cases]


@pytest.mark.parametrize("place, how, sig", _signal_cases(
    [(place, how, sig) for place in ("terminal", "no-terminal") for how in ("command", "group")
     for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)]
    + [("terminal", "ctrl-c", signal.SIGINT), ("terminal-background", "command", signal.SIGINT),
       ("timeout", "timeout", signal.SIGINT), ("timeout", "timeout", signal.SIGTERM),
       ("no-terminal", "twice", signal.SIGINT), ("terminal", "twice", signal.SIGTERM)]))
def test_a_signal_reaches_the_script_as_it_reaches_it_run_directly(
        tmp_path, ways, place, how, sig):
    """Sent to the command, to its process group or by the terminal. timeout sends its
    signal twice, to its command and to its group, and the script gets it once or twice
    as the two arrive together or not, whichever way it was started."""
    script = tmp_path / "count.py"
    script.write_text(COUNTING_SCRIPT)

    def act(run, way, pid):
        _send(run, how, sig, pid)
        # A signal sent is pending once kill returns, so the script has it before it sees
        # "go"; the terminal's ^C may come later, which the script waits for.
        (way.folder / "go").touch()
        _wait_to_hear(run, "got")

    outcomes = both_ways(ways(), lambda way: _start(place, way, script, sig), act)

    same_ending(outcomes, said=(lambda lines: sorted(set(" ".join(lines).split())))
                if how == "timeout" else (lambda lines: lines))
    assert outcomes[0].status == 0, str(outcomes[0])
    assert "Traceback" not in outcomes[1].text, str(outcomes[1])


STREAMING_SCRIPT = TELLING + FIRST_BAND + textwrap.dedent("""
    import signal

    from bluez_sim.connect_pause.sitecustomize import shorten_connect_pause

    # Shortened by the script itself, the same whichever way it is started.
    shorten_connect_pause(0.2)


    def interrupted_once():
        \"\"\"As a careful script is: the first SIGINT cancels main() as asyncio.run has it
        do, and from then on SIGINT and SIGTERM are ignored (GNU timeout sends its signal
        to the script and then to its group), so a second one can neither cut the clean-up
        short nor end the script as it exits.\"\"\"
        cancel_main = signal.getsignal(signal.SIGINT)

        def interrupted(signum, frame):
            for sig in (signal.SIGINT, signal.SIGTERM):
                signal.signal(sig, signal.SIG_IGN)
            cancel_main(signum, frame)

        signal.signal(signal.SIGINT, interrupted)


    async def main():
        interrupted_once()
        band = await first_band()
        await band.connect()
        try:
            flowing = asyncio.Event()
            await band.set_on_snc_ready(lambda *values: flowing.set())
            await flowing.wait()
            # The last line before the test interrupts it: nothing is being written when
            # the terminal echoes a Ctrl-C.
            say("SNC flows")
            tell_pid()
            await asyncio.sleep(120)
        finally:
            say("cleaning up")
            await band.set_on_snc_ready(None)
            await band.disconnect()
            say("clean-up done")


    asyncio.run(main())
""")

# As a script of one's own may: SIGTERM is taken for SIGINT, which asyncio.run turns into
# the main task's cancellation, and so leads to the same clean-up.
TERM_CLEANS_UP = ("import signal\n"
                  "signal.signal(signal.SIGTERM, lambda *_: signal.raise_signal(signal.SIGINT))\n"
                  + STREAMING_SCRIPT)


def _check_the_clean_up_reached_the_band(outcome):
    assert "clean-up done" in outcome.said(), f"the script's clean-up did not finish:\n{outcome}"
    events = outcome.way.band_events(outcome.text)
    assert any(event.endswith(f"command {Command.disableSnc.id.hex()}") for event in events), (
        "the band was never asked to switch SNC off:\n" + "\n".join(events))
    assert events[-1].endswith("link down"), "the link was not closed last:\n" + "\n".join(events)
    text = outcome.shown()
    # The script itself saw its link go down, so the bus was still there to tell it.
    assert re.search(r"disconnected unexpectedly\r?$", text, re.M), str(outcome)
    # The script's own KeyboardInterrupt is printed; nothing of the runner's.
    assert "KeyboardInterrupt" in text, str(outcome)
    assert "bluez_sim/__main__.py" not in text, str(outcome)
    assert "Connection reset" not in text and "BrokenPipeError" not in text, str(outcome)
    if outcome.way.runner and "status=" in outcome.text:
        # The bands' lines end with the script: none comes after the shell's prompt.
        assert outcome.text.rindex("[band] ") < outcome.text.index("status="), str(outcome)


@pytest.mark.parametrize("place, how, sig, script", [
    pytest.param(*case, marks=[needs_setsid] if case[0].startswith("terminal") else [],
                 id=f"{case[0]}-{case[1]}-{case[2].name}")
    for case in [
        ("terminal", "ctrl-c", signal.SIGINT, STREAMING_SCRIPT),
        ("terminal-tostop", "ctrl-c", signal.SIGINT, STREAMING_SCRIPT),
        ("terminal", "command", signal.SIGINT, STREAMING_SCRIPT),
        ("terminal-background", "command", signal.SIGINT, STREAMING_SCRIPT),
        ("no-terminal", "group", signal.SIGINT, STREAMING_SCRIPT),
        ("no-terminal", "group", signal.SIGTERM, TERM_CLEANS_UP),
        ("timeout", "timeout", signal.SIGINT, STREAMING_SCRIPT),
        ("timeout", "timeout", signal.SIGTERM, TERM_CLEANS_UP),
        ("no-terminal", "group-twice", signal.SIGINT, STREAMING_SCRIPT),
        ("no-terminal", "group-twice", signal.SIGTERM, TERM_CLEANS_UP),
    ]])
def test_the_clean_up_of_an_interrupted_script_reaches_the_band(
        tmp_path, ways, place, how, sig, script):
    """The script's clean-up (SNC switched off, a disconnect) runs once, uninterrupted,
    while the bus and the band are still up; then the command ends as the script did. The
    script ignores a second signal, which timeout may send or not, and which the
    group-twice cases send once the clean-up has begun: each case has one outcome."""
    path = tmp_path / "stream.py"
    path.write_text(script)
    outcomes = both_ways(ways(bands=True), lambda way: _start(place, way, path, sig),
                         lambda run, way, pid: _send(run, how, sig, pid))

    same_ending(outcomes)
    assert outcomes[0].status == 130, str(outcomes[0])
    for outcome in outcomes:
        _check_the_clean_up_reached_the_band(outcome)


READING_SCRIPT = TELLING + textwrap.dedent("""
    import os
    import time

    tell_pid()
    while not os.path.exists("go"):
        time.sleep(0.02)
    while True:
        line = input("line? ")
        say(f"read {line!r}")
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
        tmp_path, ways, background, in_a_script, steps):
    """Also as a job that a shell stops and continues. Ctrl-C ends a shell script that
    runs the command too, as it ends one that runs the script directly."""
    script = tmp_path / "read.py"
    script.write_text(READING_SCRIPT)
    line = (lambda command: f"bash -c {shlex.quote(command + '; echo caller: went on >>said')}") \
        if in_a_script else (lambda command: command)

    def act(run, way, pid):
        for step in steps:
            if step == "go":  # the script reads from now on
                (way.folder / "go").touch()
            elif step == "prompt":  # the script waits in its read
                wait_until(lambda: reads_a_terminal(pid),
                           lambda: f"the script never read its terminal:\n{run.so_far()}")
            elif step == "ctrl-z":
                run.press("ctrl-z", pid)
            elif step == "stopped":
                wait_until(lambda: state_of(pid) == "T", "the script was not stopped")
            elif step == "fg":
                run.type("fg")
                run.in_background = False
            elif step == "foreground":
                run.terminal.wait_for_the_foreground(pid)
        # The line is for the script's read: after `fg` the shell may not have left its
        # prompt yet.
        run.terminal.wait_for_the_foreground(pid)
        run.type("Ada")
        _wait_to_hear(run, "read 'Ada'")
        # Ctrl-C once the script waits in its next read, so that it interrupts that read
        # both ways: typed before the read starts, it would be acted on only once the
        # read returns, which it never does.
        run.press("ctrl-c", pid, lambda: reads_a_terminal(pid))

    outcomes = both_ways(
        ways(), lambda way: _AtATerminal(way, script, line=line, background=background), act)

    same_ending(outcomes)
    assert outcomes[0].status == 130, str(outcomes[0])
    for outcome in outcomes:
        assert "KeyboardInterrupt" in outcome.shown(), str(outcome)
        assert "went on" not in outcome.said(), f"Ctrl-C did not end the shell script:\n{outcome}"


TICKING_SCRIPT = TELLING + textwrap.dedent("""
    import os
    import time

    tell_pid()
    ticks = 0
    while not os.path.exists("go"):
        ticks += 1
        with open("ticks.new", "w") as file:
            file.write(str(ticks))
        os.replace("ticks.new", "ticks")
        time.sleep(0.02)
    # How many ticks depends on the machine's load; that it ticked is checked while it runs.
    say("done")
""")


def _ticks(way):
    try:
        return int((way.folder / "ticks").read_text())
    except FileNotFoundError:
        return 0


def _check_stopped(way, pid):
    wait_until(lambda: state_of(pid) == "T", "the script was not stopped")
    before = _ticks(way)
    time.sleep(0.3)
    assert _ticks(way) == before, "the script ticked on while stopped"
    if way.runner:
        # The bands are not the script's: they serve on while it is stopped.
        others = [other for other in marked(way.mark) if other != pid]
        assert others and all(state_of(other) != "T" for other in others), (
            f"the helper was stopped with the script: {others}")


def _check_ticking(way):
    before = _ticks(way)
    wait_until(lambda: _ticks(way) > before, "the script does not tick")


@needs_setsid
@pytest.mark.parametrize("background, steps", [
    (True, ["fg", "ctrl-z", "fg", "ctrl-z", "bg"]),
    (False, ["kill-STOP", "kill-CONT"]),
    (False, ["kill-TSTP", "fg"]),
], ids=["ctrl-z-fg-and-bg", "kill-stop-and-cont", "kill-tstp-and-fg"])
def test_a_script_stops_and_continues_as_a_job_of_an_interactive_shell(
        tmp_path, ways, background, steps):
    """Ctrl-Z and a stop sent to the command stop the script itself, so its job stops at
    once, also before it has touched its terminal; `fg` and `bg` continue it."""
    script = tmp_path / "tick.py"
    script.write_text(TICKING_SCRIPT)

    def act(run, way, pid):
        _check_ticking(way)
        for step in steps:
            if step in ("fg", "bg"):
                run.type(step)
                run.in_background = step == "bg"
                if step == "fg":
                    run.terminal.wait_for_the_foreground(pid)
                else:  # the script ends only once bash is back at its prompt
                    run.at_the_prompt()
                _check_ticking(way)
            elif step == "ctrl-z":
                run.press("ctrl-z", pid)
                _check_stopped(way, pid)
            elif step.startswith("kill-"):
                os.kill(run.command(), signal.Signals["SIG" + step[len("kill-"):]])
                if step == "kill-CONT":  # continued, in the background now
                    run.in_background = True
                    _check_ticking(way)
                else:
                    _check_stopped(way, pid)
                    if step == "kill-STOP":  # continued only once bash has seen it stop
                        run.at_the_prompt()
        (way.folder / "go").touch()

    outcomes = both_ways(ways(), lambda way: _AtATerminal(way, script, background=background),
                         act)

    same_ending(outcomes)
    assert outcomes[0].seen() == (0, ["done"]), str(outcomes[0])


@needs_setsid
def test_a_script_stopped_and_continued_on_a_terminal_that_the_command_leads(tmp_path, ways):
    """As in an IDE's console or under `ssh -t host command`: the command leads the
    terminal's session, and `kill -STOP`, then `kill -CONT` stop and continue it."""
    script = tmp_path / "tick.py"
    script.write_text(TICKING_SCRIPT)

    def act(run, way, pid):
        _check_ticking(way)
        os.kill(run.command(), signal.SIGSTOP)
        _check_stopped(way, pid)
        os.kill(run.command(), signal.SIGCONT)
        _check_ticking(way)
        (way.folder / "go").touch()

    outcomes = both_ways(ways(), lambda way: _LeadingATerminal(way, script), act)

    same_ending(outcomes)
    assert outcomes[0].seen() == (0, ["done"]), str(outcomes[0])


ORPHAN_READING_SCRIPT = TELLING + textwrap.dedent("""
    import getpass
    import os
    import sys
    import time

    tell_pid()
    while not os.path.exists("go"):
        time.sleep(0.02)
    try:
        if sys.argv[1] == "getpass":
            line = getpass.getpass("secret? ")
        else:
            line = input("line? ")
        say(f"read {line!r}")
    except Exception as e:
        say(type(e).__name__, getattr(e, "errno", ""))
""")


@needs_setsid
@pytest.mark.parametrize("way_to_read, redirect", [("input", " </dev/tty"), ("getpass", "")],
                         ids=["input", "getpass"])
def test_a_script_in_an_orphaned_background_job_ends_when_it_reads_its_terminal(
        tmp_path, ways, way_to_read, redirect):
    """`(command &)` at an interactive shell: the job's process group has no shell to
    continue it, so a read of the terminal fails at once rather than stopping the
    script for good."""
    script = tmp_path / "orphan.py"
    script.write_text(ORPHAN_READING_SCRIPT)

    def act(run, way, pid):  # no one waits for its status
        # The script reads once the shell has taken its terminal back from the
        # subshell's group, which the script is left in: before, the read would block.
        run.terminal.wait_for_the_foreground(run.terminal.process.pid, who="the shell")
        (way.folder / "go").touch()
        wait_until(lambda: has_ended(pid), "the script never ended", timeout=30)
        return Outcome(way, None, run.terminal.text)

    outcomes = both_ways(ways(), lambda way: _AtATerminal(
        way, script, way_to_read, line=lambda command: f"({command}{redirect} &)"), act)

    same_ending(outcomes)
    assert outcomes[0].said() and not outcomes[0].said()[0].startswith("read"), str(outcomes[0])


INTERRUPTING_ITSELF_SCRIPT = TELLING + textwrap.dedent("""
    import time

    tell_pid()
    time.sleep(0.5)
    raise KeyboardInterrupt
""")

STARTED_SCRIPT = TELLING + textwrap.dedent("""
    import time

    tell_pid()
    open("started", "w").close()
    time.sleep(60)
""")


@needs_setsid
@pytest.mark.parametrize("case", ["interrupted-by-itself", "killed-and-then-reading"])
def test_a_shell_script_that_runs_the_command_goes_on_after_it(tmp_path, ways, case):
    """A shell script (no job control) at a terminal: the command's end by a signal that
    the shell script did not get leaves the shell script running, and the terminal is
    the shell script's to read once the command has been killed."""
    if case == "interrupted-by-itself":
        script = tmp_path / "interrupting.py"
        script.write_text(INTERRUPTING_ITSELF_SCRIPT)
        shell_script = '{}; echo "caller: status $?" >>said'
    else:
        script = tmp_path / "started.py"
        script.write_text(STARTED_SCRIPT)
        shell_script = ('{} & p=$!; while [ ! -e started ]; do sleep 0.05; done; '
                        'kill -9 $p; wait $p; echo "caller: killed $?" >>said; read x; '
                        'echo "caller: read $x" >>said')

    def act(run, way, pid):
        if case == "killed-and-then-reading":
            # The shell script, the shell's one child, reads the line, not the shell.
            wait_until(lambda: reads_a_terminal(run.command()),
                       lambda: f"the shell script never read its terminal:\n{run.so_far()}")
            run.type("hello")

    outcomes = both_ways(ways(), lambda way: _AtATerminal(
        way, script, line=lambda command: "bash -c " + shlex.quote(shell_script.format(command))),
        act)

    same_ending(outcomes)
    expected = ["status 130"] if case == "interrupted-by-itself" else ["killed 137", "read hello"]
    assert outcomes[0].seen() == (0, expected), str(outcomes[0])


IDENTITY_SCRIPT = TELLING + textwrap.dedent("""
    import os
    import sys


    def status(name):
        with open("/proc/self/status") as lines:
            return next(line.split()[1] for line in lines if line.startswith(name + ":"))


    def children():
        try:
            with open(f"/proc/self/task/{os.getpid()}/children") as file:
                return file.read().split()
        except OSError:
            return "unknown"


    say("pid", os.getpid(), "group", os.getpgrp(), "session", os.getsid(0),
        "parent", os.getppid())
    say("threads", len(os.listdir("/proc/self/task")), "children", children(),
        "descriptors", sorted(int(fd) for fd in os.listdir("/proc/self/fd")))
    say("blocked", status("SigBlk"), "ignored", status("SigIgn"), "caught", status("SigCgt"))
    say("arguments", sys.argv[1:], "main", __name__)
    tell_pid()
    sys.exit(3)
""")


def test_the_command_is_the_script(tmp_path, ways):
    """The same process, process group and session as the command the caller started,
    no thread, child or descriptor of the runner's, the same signal settings (SIGHUP
    ignored as by nohup) and the same exit status."""
    script = tmp_path / "identity.py"
    script.write_text(IDENTITY_SCRIPT)
    def act(run, way, pid):
        outcome = run.outcome()
        # Process ids as the caller knows them.
        outcome.lines = [re.sub(rf"\b{run.command()}\b", "COMMAND",
                                re.sub(rf"\b{os.getpid()}\b", "CALLER", line))
                         for line in outcome.lines]
        return outcome

    outcomes = both_ways(ways(), lambda way: _WithoutATerminal(
        way, script, "an argument", ignored=(signal.SIGHUP,)), act)

    same_ending(outcomes)
    assert outcomes[0].said()[0] == "pid COMMAND group COMMAND session COMMAND parent CALLER"
    assert outcomes[0].status == 3


# --- What the script is given: the same as directly, whatever it looks at.

# Looks for the band with bleak alone, after the 1.5 s in which a helper that lost track of
# the script would have stopped the bands.
BAND_THERE = textwrap.dedent("""
    import asyncio
    import time

    from bleak import BleakScanner


    def band_there():
        time.sleep(1.5)
        found = asyncio.run(BleakScanner.find_device_by_name("Tolva Band 01", timeout=20))
        return "band there" if found is not None else "no band"
""")

STREAMS_SCRIPT = BAND_THERE + textwrap.dedent("""
    import os
    import sys


    def state(fd):
        try:
            os.fstat(fd)
            return "open"
        except OSError:
            return "closed"


    # To a file of its own: any of the standard streams may be closed.
    with open("report.txt", "w") as report:
        print("streams", sys.stdin is None, sys.stdout is None, sys.stderr is None,
              file=report)
        print("descriptors", [state(fd) for fd in range(3)], file=report)
        print(band_there(), file=report)
    print("to standard output")
    print("to standard error", file=sys.stderr)
""")

ARGUMENTS_SCRIPT = textwrap.dedent("""
    import argparse
    import sys

    parser = argparse.ArgumentParser()
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("words", nargs="*")
    options = parser.parse_args()
    print("argv", sys.argv, "orig_argv", sys.orig_argv)
    print("options", options.verbose, options.words)
""")

# Pickles a class of the script's own once its top level has ended.
PICKLING_SCRIPT = textwrap.dedent("""
    import atexit
    import pickle


    class Point:
        pass


    atexit.register(lambda: print("pickled", type(pickle.loads(pickle.dumps(Point())))))
    print("main", __name__, __spec__)
""")

NEXT_TO_ITSELF_SCRIPT = textwrap.dedent("""
    import os

    here = os.path.dirname(os.path.abspath(__file__))
    os.chdir("sub")
    with open(os.path.join(here, "data.txt")) as data:
        print("read", data.read())
    print("file", __file__)
""")

FAILING_SCRIPT = textwrap.dedent("""
    def fail():
        raise ValueError("the script failed")


    fail()
""")

# Everything of the import system and of the environment that Python derives at start-up.
PATH_SCRIPT = textwrap.dedent("""
    import os
    import sys

    print("path", sys.path)
    print("modules", sorted(sys.modules))
    print("flags", sys.flags.safe_path)
    print("PYTHONPATH", os.environ.get("PYTHONPATH"))
    print("environment", sorted(set(os.environ)
                                - {"DBUS_SYSTEM_BUS_ADDRESS", "TOLVA_TEST_RUN"}))
    sitecustomize = sys.modules.get("sitecustomize")
    print("sitecustomize", getattr(sitecustomize, "__file__", None))
""")

FOLDER_MAIN = textwrap.dedent("""
    import sys

    print("argv", sys.argv, "file", __file__, "path", sys.path[:2])
""")

# A development copy of the SDK, put first on sys.path by the script itself.
DEVELOPMENT_COPY_SCRIPT = textwrap.dedent("""
    import os
    import sys

    print("before", sorted(name for name in sys.modules if name.startswith("tolva_sdk")))
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "dev"))
    import tolva_sdk

    print("copy", tolva_sdk.COPY, tolva_sdk.__file__)
""")

# Writes many lines of its own, on standard output sent to a pipe (in blocks, not line by
# line), while the band's link comes up and goes down.
WRITING_SCRIPT = textwrap.dedent("""
    import asyncio

    from bleak import BleakClient, BleakScanner


    async def main():
        device = await BleakScanner.find_device_by_name("Tolva Band 01", timeout=20)
        for round in range(3):
            async with BleakClient(device):
                for line in range(300):
                    print("round", round, "line", line, "of the script's own output")
                    await asyncio.sleep(0)


    asyncio.run(main())
""")


# Writes lines of its own to standard error, which it shares with the bands' lines under
# the runner, while another task brings the band's link up and down: the bands' lines come
# as the script writes, also between two writes of one of its lines (with
# PYTHONUNBUFFERED set, each argument of a print and the line's end).
ERROR_WRITING_SCRIPT = textwrap.dedent("""
    import asyncio
    import sys

    from bleak import BleakClient, BleakScanner


    async def links(device):
        for _ in range(3):
            async with BleakClient(device):
                await asyncio.sleep(0)


    async def main():
        device = await BleakScanner.find_device_by_name("Tolva Band 01", timeout=20)
        acting = asyncio.create_task(links(device))
        for line in range(200):
            print("line", line, "of the script's own", file=sys.stderr)
            await asyncio.sleep(0.002)
        await acting


    asyncio.run(main())
""")

# What Python is told to run besides a script file: -c, -m and - (standard input).
ARGV_SCRIPT = textwrap.dedent("""
    import sys

    print("argv", sys.argv, "main", __name__, "path", sys.path[0])
""")


class Fifo(str):
    """A named pipe, which a thread fills with this text once someone opens it."""


class Link(str):
    """A symbolic link to this path."""


def _lay_out(folder, files):
    for name, content in files.items():
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(content, Link):
            path.symlink_to(content)
        elif isinstance(content, Fifo):
            os.mkfifo(path)
            # Opening blocks until the pipe has a reader; a second reader would wait for good.
            threading.Thread(target=path.write_text, args=(str(content),), daemon=True).start()
        elif isinstance(content, bytes):
            path.write_bytes(content)
        else:
            path.write_text(content)


def _zipped(files):
    """A zip file holding `files`, as Python runs one given as the script."""
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w") as archive:
        for name, text in files.items():
            archive.writestr(name, text)
    return data.getvalue()


@pytest.mark.parametrize("files, command, redirect, variables, band", [
    pytest.param({"streams.py": STREAMS_SCRIPT}, ["streams.py"], "<&-", {}, "found",
                 id="standard-input-closed"),
    pytest.param({"streams.py": STREAMS_SCRIPT}, ["streams.py"], ">&-", {}, "found",
                 id="standard-output-closed"),
    pytest.param({"streams.py": STREAMS_SCRIPT}, ["streams.py"], "2>&-", {}, "found",
                 id="standard-error-closed"),
    pytest.param({"streams.py": STREAMS_SCRIPT}, ["streams.py"], "<&- >&- 2>&-", {},
                 "found", id="all-three-closed"),
    pytest.param({"args.py": ARGUMENTS_SCRIPT}, ["args.py", "--", "--verbose", "x"],
                 "", {}, None, id="dash-dash-after-the-script"),
    pytest.param({"args.py": ARGUMENTS_SCRIPT}, ["args.py", "--verbose", "--", "-x"],
                 "", {}, None, id="options-and-dash-dash"),
    pytest.param({"pickling.py": PICKLING_SCRIPT}, ["pickling.py"], "", {}, None,
                 id="main-module-after-the-top-level"),
    pytest.param({"near.py": NEXT_TO_ITSELF_SCRIPT, "data.txt": "data", "sub/.keep": ""},
                 ["near.py"], "", {}, None,
                 id="file-after-a-change-of-folder"),
    pytest.param({"failing.py": FAILING_SCRIPT}, ["failing.py"], "", {}, None,
                 id="traceback"),
    pytest.param({"path.py": PATH_SCRIPT}, ["path.py"], "", {}, None,
                 id="import-path-and-environment"),
    pytest.param({"path.py": PATH_SCRIPT}, ["path.py"], "",
                 {"PYTHONSAFEPATH": "1", "PYTHONPATH": "{folder}/lib:{tools}"}, None,
                 id="safe-path"),
    pytest.param({"path.py": PATH_SCRIPT,
                  # Silent: the runner's own interpreter runs it too.
                  "custom/sitecustomize.py": "OWN = True\n"},
                 ["path.py"], "", {"PYTHONPATH": "{folder}/custom:{tools}"}, None,
                 id="sitecustomize-of-its-own"),
    pytest.param({"app/__main__.py": FOLDER_MAIN}, ["app", "y"], "", {}, None,
                 id="folder-with-main"),
    pytest.param({"app.zip": _zipped({"__main__.py": FOLDER_MAIN})}, ["app.zip", "y"],
                 "", {}, None, id="zip-with-main"),
    pytest.param({"dev.py": DEVELOPMENT_COPY_SCRIPT,
                  "dev/tolva_sdk/__init__.py": "COPY = 'development'\n"},
                 ["dev.py"], "", {}, None, id="development-copy-of-the-sdk"),
    pytest.param({"writing.py": WRITING_SCRIPT}, ["writing.py"], "", {}, "connected",
                 id="output-to-a-pipe-while-the-band-acts"),
    pytest.param({"errors.py": ERROR_WRITING_SCRIPT}, ["errors.py"], "", {}, "connected",
                 id="standard-error-while-the-band-acts"),
    pytest.param({"path.py": PATH_SCRIPT, "bluez_sim": Link(TOOLS / "bluez_sim")},
                 ["path.py"], "", {"PYTHONPATH": ""}, None,
                 id="empty-python-path"),
    pytest.param({}, ["-c", ARGV_SCRIPT, "a", "-b"], "", {}, None, id="code-with-dash-c"),
    pytest.param({"mod.py": ARGV_SCRIPT}, ["-m", "mod", "a", "-b"], "", {}, None,
                 id="module-with-dash-m"),
    pytest.param({"code.py": ARGV_SCRIPT}, ["-", "a", "-b"], "<code.py", {}, None,
                 id="script-on-standard-input"),
    pytest.param({}, ["missing.py", "--option"], "", {}, None, id="missing-script"),
    pytest.param({"piped.py": Fifo(ARGV_SCRIPT)}, ["piped.py", "a"], "", {}, None,
                 id="script-from-a-named-pipe"),
])
def test_a_script_is_given_what_a_direct_run_gives_it(
        ways, files, command, redirect, variables, band):
    """`python script.py`, typed in the script's folder, and the same under the runner with
    a shorter connection pause: the same status, standard output, standard error and
    report, but for the bands' "[band] ..." lines on standard error, each written whole,
    which may land inside a line of the script's (between its writes) as they would
    for a user.
    Scripts that look for the band (`band`) find it; one that connects makes it act.
    Python itself sets up what the script is given: its arguments, __main__, __file__,
    sys.path, tracebacks, the standard streams as the command had them; and it judges
    what follows -- (-c, -m, -, a missing file, a named pipe)."""
    pair = ways(bands=band is not None)
    outcomes = []
    for way in pair:
        _lay_out(way.folder, files)
        runner = ["-m", "bluez_sim", "run", "--connect-pause", "0.2", "--"] if way.runner else []
        env = dict(way.env(), **{name: value.format(folder=way.folder, tools=TOOLS)
                                 for name, value in variables.items()})
        result = subprocess.run(
            ["sh", "-c", f'exec "$@" {redirect}', "sh", sys.executable, *runner, *command],
            cwd=way.folder, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
            timeout=120, start_new_session=True, preexec_fn=signals_as_by_default())
        way.check_nothing_left()
        report = way.folder / "report.txt"
        events, errors = split_band_lines(result.stderr)
        outcomes.append([result.returncode, result.stdout, errors,
                         report.read_text() if report.exists() else None])
        if way.runner:
            # A band's line cut by a line of the script's would leave a piece of either
            # behind: in the script's standard error, compared below, or here.
            assert all(re.fullmatch(r"([0-9A-F]{2}:){5}[0-9A-F]{2} [a-z][^\[]*", event)
                       for event in events), result.stderr
            assert events or band != "connected", f"the band never acted:\n{result.stderr}"

    direct, runner = [[str(part).replace(str(way.folder), "<folder>") for part in outcome]
                      for way, outcome in zip(pair, outcomes)]
    assert runner == direct, (
        "under the runner the script was not given what a direct run gives it:\n"
        f"-- directly:\n{direct}\n-- under the runner:\n{runner}")


# Waits in short sleeps: a signal that comes just before a long sleep starts would be
# acted on only once that sleep is over.
WAITING_SCRIPT = TELLING + textwrap.dedent("""
    import time

    tell_pid()
    try:
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            time.sleep(0.02)
    finally:
        say("clean-up done")
""")


@pytest.mark.parametrize("sig, to", [
    (signal.SIGKILL, "script"), (signal.SIGSEGV, "script"), (signal.SIGKILL, "command"),
], ids=["SIGKILL-to-the-script", "SIGSEGV-to-the-script", "SIGKILL-to-the-command"])
def test_a_script_killed_ends_the_command_as_the_same_signal(tmp_path, ways, sig, to):
    """Killed by a signal it cannot handle, the script leaves the runner's helper to stop
    the bands and remove the bus."""
    script = tmp_path / "wait.py"
    script.write_text(WAITING_SCRIPT)
    outcomes = both_ways(ways(), lambda way: _WithoutATerminal(way, script),
                         lambda run, way, pid: os.kill(pid if to == "script" else run.command(), sig))

    same_ending(outcomes)
    assert outcomes[0].seen() == (128 + sig, []), str(outcomes[0])
    assert "Traceback" not in outcomes[1].text, str(outcomes[1])


# Ends once it has had a SIGTERM. The handler only records it, and the wait is in short
# sleeps: signal.pause() would miss one that came before it began.
IGNORING_SCRIPT = TELLING + textwrap.dedent("""
    import signal
    import time

    say("ignored", *[sig.name for sig in (signal.SIGINT, signal.SIGHUP)
                     if signal.getsignal(sig) == signal.SIG_IGN])
    terminated = []
    signal.signal(signal.SIGTERM, lambda signum, frame: terminated.append(signum))
    tell_pid()
    while not terminated:
        time.sleep(0.02)
""")


@pytest.mark.parametrize("sig, launcher", [
    (signal.SIGINT, ()), (signal.SIGHUP, ()), (signal.SIGHUP, ("nohup",)),
], ids=["SIGINT", "SIGHUP", "SIGHUP-under-nohup"])
def test_a_signal_ignored_when_the_command_starts_stays_ignored(tmp_path, ways, sig, launcher):
    """As nohup leaves SIGHUP, and a shell without job control SIGINT for a background
    job: the script does not act on it, also when it is sent to the command's whole
    process group."""
    script = tmp_path / "ignoring.py"
    script.write_text(IGNORING_SCRIPT)
    def act(run, way, pid):
        _ready_for_a_signal(run, pid)
        os.killpg(group_of(pid), sig)
        time.sleep(0.3)
        os.kill(pid, signal.SIGTERM)  # had the first ended it, this would not come

    outcomes = both_ways(ways(), lambda way: _WithoutATerminal(
        way, script, launcher=launcher, ignored=() if launcher else (sig,)), act)

    same_ending(outcomes)
    assert outcomes[0].seen() == (0, [f"ignored {sig.name}"]), str(outcomes[0])


@needs_setsid
def test_the_helper_is_out_of_the_reach_of_the_scripts_terminal_and_group(tmp_path, ways):
    """The bands' helper is in a session of its own, has no terminal, and is no child of
    the script's, so no signal to the script's terminal or group reaches it, and the
    script waits for no child it did not start. Nor does it hold what the command was
    given besides its output (here a file on descriptor 7)."""
    script = tmp_path / "wait.py"
    script.write_text(WAITING_SCRIPT)
    given = tmp_path / "given"
    given.touch()
    _, way = ways()
    run = _AtATerminal(way, script, line=lambda command: f"{command} 7<{shlex.quote(str(given))}")
    try:
        pid = _pid_of(run)
        assert run.command() == pid, "the command is not the script's process"
        helpers = [other for other, name in marked(way.mark).items()
                   if other != pid and name != "dbus-daemon"]
        assert len(helpers) == 1, f"not one helper: {marked(way.mark)}"
        session, terminal = session_and_terminal_of(helpers[0])
        assert session != session_and_terminal_of(pid)[0], "the helper is in the script's session"
        assert terminal == 0, "the helper has a controlling terminal"
        assert children_of(pid) == {}, "the script has a child of the runner's"
        for fd in (0, 1):
            assert os.path.samefile(f"/proc/{helpers[0]}/fd/{fd}", os.devnull), (
                f"the helper holds the script's descriptor {fd}")
        assert os.path.samefile(f"/proc/{pid}/fd/7", given), "the command was not given the file"
        held = [os.readlink(f"/proc/{helpers[0]}/fd/{fd}")
                for fd in os.listdir(f"/proc/{helpers[0]}/fd")]
        assert str(given) not in held, "the helper holds a descriptor given to the command"
        run.press("ctrl-c", pid)
        run.outcome()
    finally:
        run.close()
    way.check_nothing_left()


def test_the_helper_killed_by_sigkill_takes_its_bus_with_it(tmp_path, ways):
    script = tmp_path / "wait.py"
    script.write_text(WAITING_SCRIPT)
    _, way = ways()
    run = _WithoutATerminal(way, script)
    try:
        pid = _pid_of(run)
        others = marked(way.mark)
        helpers = [other for other, name in others.items()
                   if other != pid and name != "dbus-daemon"]
        buses = [other for other, name in others.items() if name == "dbus-daemon"]
        assert len(helpers) == 1 and len(buses) == 1, others

        os.kill(helpers[0], signal.SIGKILL)
        wait_until(lambda: has_ended(buses[0]), "the bus outlived the helper", timeout=10)
        assert not has_ended(pid), "the script ended with the helper"
        os.kill(pid, signal.SIGTERM)
        run.outcome()
    finally:
        run.close()
        # Only the bus's folder is left, as after a helper's SIGKILL.
        for folder in way.temporary.iterdir():
            shutil.rmtree(folder)


@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGTERM], ids=["SIGINT", "SIGTERM"])
def test_a_signal_while_the_bus_starts_ends_the_run_before_the_script_starts(
        tmp_path, temporary, simulator_command, signal_while_the_bus_starts, sig):
    script = tmp_path / "mark.py"
    script.write_text("open('script ran', 'w').close()\n")
    process, output = simulator_command("run", "--", str(script),
                                        launcher=signal_while_the_bus_starts(sig))
    _, err = end_of(process, output)

    assert process.returncode == -sig, f"the command did not end by its signal:\n{err}"
    assert not (tmp_path / "script ran").exists(), "the script was started all the same"
    wait_until(lambda: not any(temporary.iterdir()), "the private bus's folder was left behind",
                timeout=10)
    assert "Traceback" not in err, err
