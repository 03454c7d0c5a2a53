"""The name the tool gives itself in its messages ("quindle play: error: ..."): as it
was started, the console command `quindle` or `python -m quindle_sim` (also for a
caller of quindle_sim.cli.main in its own process)."""

from quindle_sim import MODULE

_name = [MODULE]


def name() -> str:
    return _name[0]


def started_as(name: str) -> None:
    _name[0] = name


def of(command: str) -> str:
    """The name and a command: "quindle runs"."""
    return f"{name()} {command}"
