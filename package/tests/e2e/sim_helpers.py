"""Small waiting helpers for tests that watch a simulator running on another thread or
in a child process."""

import asyncio
import threading
import time
from pathlib import Path

TOOLS = Path(__file__).resolve().parents[3] / "tools"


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


class OutputLines:
    """The standard output of a child process, line by line, read on a thread of its own
    so that a test can wait for a line with a time-out; its standard error is collected
    beside it and shown when a wait fails."""

    def __init__(self, stream, errors):
        self.lines = []
        self._errors = []
        self._new = threading.Condition()
        self._ended = False
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()
        threading.Thread(target=lambda: self._errors.extend(errors), daemon=True).start()

    def errors(self):
        return "".join(self._errors)

    def _fail(self, what):
        raise AssertionError(f"{what}:\n" + "\n".join(self.lines)
                             + "\n-- standard error:\n" + self.errors())

    def _read(self, stream):
        for line in stream:
            with self._new:
                self.lines.append(line.rstrip("\n"))
                self._new.notify_all()
        with self._new:
            self._ended = True
            self._new.notify_all()

    def wait_for(self, predicate, timeout=60.0, what="line"):
        """The first line for which `predicate` is true; fails the test after `timeout`."""
        deadline = time.monotonic() + timeout
        with self._new:
            while True:
                found = next((line for line in self.lines if predicate(line)), None)
                if found is not None:
                    return found
                left = deadline - time.monotonic()
                if self._ended or left <= 0:
                    self._fail(f"no {what} in the output")
                self._new.wait(left)

    def rest(self, timeout=60.0):
        """Every line, once the output has ended."""
        deadline = time.monotonic() + timeout
        with self._new:
            while not self._ended:
                left = deadline - time.monotonic()
                if left <= 0:
                    self._fail("the output did not end")
                self._new.wait(left)
            return list(self.lines)


def end_of(process, output, timeout=60):
    """Waits for the process to end; returns its output lines and its standard error."""
    process.wait(timeout)
    return output.rest(), output.errors()
