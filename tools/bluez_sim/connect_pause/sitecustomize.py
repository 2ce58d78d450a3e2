"""The SDK's pause after connecting, shortened for a script that `python -m bluez_sim run
--connect-pause S` starts, while the script itself runs as Python runs it.

The runner puts this folder first on PYTHONPATH and names the pause in
BLUEZ_SIM_CONNECT_PAUSE, then execs the interpreter on the script unchanged. Python
imports this module at start-up, before the script's first line; it imports nothing of
the SDK's, only has the SDK's transport module shortened once the script imports it. It
then takes itself out of sys.path and of the environment, and runs the sitecustomize it
shadows, if the interpreter has one, so the script sees what a direct run gives it.

Imported under another name (bluez_sim.connect_pause.sitecustomize), it only offers
ShortConnectPause and shorten_connect_pause, and changes nothing."""

import os
import sys

CONNECT_PAUSE = 10  # seconds the SDK's transport pauses after a link comes up
VARIABLE = "BLUEZ_SIM_CONNECT_PAUSE"
# The PYTHONPATH the command was given, where it had one (empty, too): an empty entry left
# beside this folder would put the current folder on the script's sys.path.
GIVEN_PYTHONPATH = "BLUEZ_SIM_PYTHONPATH"
TRANSPORT = "tolva_sdk.service.radio_service"
FOLDER = os.path.dirname(os.path.abspath(__file__))


class ShortConnectPause:
    """Stands in for ``asyncio`` inside the SDK's transport module, which looks ``asyncio``
    up at each use: its pause after connecting lasts `seconds`; every other sleep and
    every other name is the real asyncio's."""

    def __init__(self, seconds: float) -> None:
        # Imported here rather than at start-up: the transport has imported it already.
        import asyncio
        self._asyncio = asyncio
        self.seconds = seconds

    def __getattr__(self, name):
        return getattr(self.__dict__["_asyncio"], name)

    async def sleep(self, delay, result=None):
        if delay == CONNECT_PAUSE:
            delay = self.seconds
        return await self._asyncio.sleep(delay, result)


def shorten_connect_pause(seconds: float) -> None:
    """Shortens the pause of the SDK's transport module, importing it now."""
    from tolva_sdk.service import radio_service

    radio_service.asyncio = ShortConnectPause(seconds)


class _ShortenedOnLoad:
    """The transport module's own loader, with the pause shortened once the module has
    run; the module keeps its loader as ``__loader__`` and ``__spec__.loader``."""

    def __init__(self, loader, seconds: float) -> None:
        self._loader = loader
        self._seconds = seconds

    def create_module(self, spec):
        return self._loader.create_module(spec)

    def exec_module(self, module) -> None:
        module.__loader__ = module.__spec__.loader = self._loader
        self._loader.exec_module(module)
        module.asyncio = ShortConnectPause(self._seconds)


class _ShortenOnImport:
    """First on sys.meta_path until the transport module is found: finds it through the
    finders after it, whichever copy of the SDK they find, and has it shortened as it
    loads; finds nothing else."""

    def __init__(self, seconds: float) -> None:
        self._seconds = seconds

    def find_spec(self, name, path=None, target=None):
        if name != TRANSPORT:
            return None
        for finder in sys.meta_path[sys.meta_path.index(self) + 1:]:
            find = getattr(finder, "find_spec", None)
            spec = find(name, path, target) if find is not None else None
            if spec is not None:
                sys.meta_path.remove(self)
                if spec.loader is not None:
                    spec.loader = _ShortenedOnLoad(spec.loader, self._seconds)
                return spec
        return None


def _start_up() -> None:
    sys.path[:] = [entry for entry in sys.path if entry != FOLDER]
    sys.path_importer_cache.pop(FOLDER, None)
    seconds = os.environ.pop(VARIABLE, None)
    if seconds is None:
        return
    # The runner put this folder first on PYTHONPATH: the script gets the command's.
    given = os.environ.pop(GIVEN_PYTHONPATH, None)
    if given is None:
        os.environ.pop("PYTHONPATH", None)
    else:
        os.environ["PYTHONPATH"] = given
    sys.meta_path.insert(0, _ShortenOnImport(float(seconds)))


if __name__ == "sitecustomize":
    _start_up()
    # The sitecustomize this one shadows, found now that this folder is off sys.path:
    # it takes this module's place in sys.modules. Where there is none, the ImportError
    # tells Python's start-up that there is no sitecustomize, as it would directly, and
    # this module leaves sys.modules.
    del sys.modules["sitecustomize"]
    import sitecustomize  # noqa: F401
