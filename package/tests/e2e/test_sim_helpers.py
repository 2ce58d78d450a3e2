"""The tests' own terminal: what a terminal writes is gathered whole, and only there."""

import time

import pytest

from sim_helpers import Terminal


class SlowTerminal(Terminal):
    """Takes its time after each read, as a thread on a loaded machine may."""

    def _gather(self, data):
        super()._gather(data)
        time.sleep(0.3)


@pytest.mark.parametrize("first", [Terminal, SlowTerminal], ids=["quick", "slow"])
def test_a_closed_terminal_takes_nothing_of_the_next_one(tmp_path, first):
    """The next terminal gets the descriptor numbers of the one closed before it; the
    closed one's reader must not read on there."""
    closed = first(tmp_path, {}, command=["sh", "-c", "echo first; sleep 0.1; echo more"])
    closed.wait_for("first")
    closed.close()
    lines = [f"line {n} of the next terminal" for n in range(200)]
    following = SlowTerminal(tmp_path, {}, command=["sh", "-c", 'for n in $(seq 0 199); do '
                                                    'echo "line $n of the next terminal"; done'])
    try:
        following.wait_for_the_end()
    finally:
        following.close()

    assert following.text.replace("\r\n", "\n").splitlines() == lines
    assert "next terminal" not in closed.text, closed.text
