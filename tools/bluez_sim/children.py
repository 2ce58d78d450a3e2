"""Child processes that end with the process that started them, even when it is killed by
SIGKILL and has no chance to stop them: a bus left behind would run on with no simulated
BlueZ behind it."""

import ctypes
import os
import signal
import threading
from typing import Callable, Optional

_PR_SET_PDEATHSIG = 1
_prctl = ctypes.CDLL(None, use_errno=True).prctl


def end_with_this_process() -> Optional[Callable[[], None]]:
    """A preexec_fn for subprocess.Popen after which the kernel kills the child once this
    process has ended. The kernel does so when the *thread* that started the child ends,
    so it is only offered to a child started from the main thread, which lives as long as
    the process; elsewhere it is None, and the child is stopped only by whoever started
    it."""
    if threading.current_thread() is not threading.main_thread():
        return None
    parent = os.getpid()

    def preexec() -> None:
        _prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
        if os.getppid() != parent:  # the parent died before the signal was asked for
            os.kill(os.getpid(), signal.SIGKILL)

    return preexec
