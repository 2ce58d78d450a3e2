"""A private D-Bus system bus: one dbus-daemon on a unix socket in a temporary folder."""

import shutil
import subprocess
import tempfile
from pathlib import Path
from typing import Optional

from .children import end_with_this_process

# Everything may be sent, received and owned: the bus serves one simulated BlueZ and
# its test clients, and nothing else can reach its socket. Unix fd passing is on by
# default for unix sockets; the limits are raised so a fast notification stream is
# never throttled by the daemon.
_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
  <limit name="max_message_size">1000000000</limit>
  <limit name="max_incoming_unix_fds">250000000</limit>
  <limit name="max_outgoing_unix_fds">250000000</limit>
  <limit name="max_replies_per_connection">50000</limit>
  <limit name="reply_timeout">300000</limit>
</busconfig>
"""


class PrivateSystemBus:
    """Starts a dbus-daemon with its own configuration and socket; `stop` removes both."""

    def __init__(self) -> None:
        self._dir: Optional[Path] = None
        self._process: Optional[subprocess.Popen] = None
        self.address: Optional[str] = None

    def start(self) -> str:
        daemon = shutil.which("dbus-daemon")
        if daemon is None:
            raise RuntimeError("dbus-daemon is not installed (Debian package dbus-daemon)")
        self._dir = Path(tempfile.mkdtemp(prefix="tolva-bluez-sim-"))
        socket_path = self._dir / "system_bus_socket"
        config = self._dir / "bus.conf"
        config.write_text(_CONFIG.format(socket=socket_path))
        # The daemon's own complaints (run as root it cannot raise its fd limit) go
        # to a log beside the socket instead of the test output. It runs in a session of
        # its own: neither Ctrl-C at a terminal nor a signal to its starter's process group
        # reaches it, since the bus has to outlive the clean-up of the programs that use
        # it. Whoever started it stops it, or its end (see children.py).
        with open(self._dir / "dbus-daemon.log", "w") as log:
            self._process = subprocess.Popen(
                [daemon, "--nofork", "--nopidfile", "--nosyslog", f"--config-file={config}",
                 "--print-address=1"],
                stdout=subprocess.PIPE, stderr=log, stdin=subprocess.DEVNULL, text=True,
                start_new_session=True, preexec_fn=end_with_this_process(),
            )
        assert self._process.stdout is not None
        line = self._process.stdout.readline().strip()
        if not line:
            details = (self._dir / "dbus-daemon.log").read_text()
            self.stop()
            raise RuntimeError(f"dbus-daemon did not start: {details}")
        self.address = line
        return line

    def environment(self) -> dict:
        """The variables that point bleak (dbus-fast) at this bus."""
        assert self.address is not None
        return {"DBUS_SYSTEM_BUS_ADDRESS": self.address}

    def stop(self) -> None:
        if self._process is not None:
            self._process.terminate()
            try:
                self._process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
            if self._process.stdout is not None:
                self._process.stdout.close()
            self._process = None
        if self._dir is not None:
            shutil.rmtree(self._dir, ignore_errors=True)
            self._dir = None
        self.address = None

    def __enter__(self) -> "PrivateSystemBus":
        self.start()
        return self

    def __exit__(self, *exc) -> None:
        self.stop()
