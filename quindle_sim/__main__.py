"""The tool's entry, both ways it is started: `python -m quindle_sim` runs this file, and
the console command `quindle` (the launcher pip makes) imports it and calls console().
Either way the stop handlers go in before anything else is imported (under `-m`,
__init__.py has put them in already), so a Ctrl+C, SIGTERM or SIGHUP from the first
line on ends the tool with one line and 128 + the signal."""

import signal
import sys

from quindle_sim import COMMAND, MODULE

try:
    from quindle_sim.console import stop_signals

    stop_signals.install()
    from quindle_sim.console.exits import stopped_by
except KeyboardInterrupt:  # Python's own Ctrl+C handler, before ours took over
    from quindle_sim.console.exits import stopped_by

    sys.stderr.write(f"{MODULE if __name__ == '__main__' else COMMAND}: interrupted\n")
    sys.exit(stopped_by(signal.SIGINT))


def interrupted(name: str, error: BaseException) -> int:
    stops = sys.modules.get("quindle_sim.console.stop_signals")
    if stops is not None:
        stops.taken()
    try:
        sys.stderr.write(f"{name}: interrupted\n")
        sys.stderr.flush()
    except (OSError, ValueError, AttributeError):
        pass
    return stopped_by(stops.signal_of(error) if stops is not None else signal.SIGINT)


def run(name: str) -> int:
    """The command line's command, the tool naming itself `name`; its exit status."""
    try:
        try:
            stop_signals.process_ends_after_command()
            stop_signals.release()  # a stop held while the handlers went in is raised here
            from quindle_sim.cli import main

            return main(started_as=name)
        except KeyboardInterrupt as error:  # while the tool loads, or as a stop was being taken
            return interrupted(name, error)
    except KeyboardInterrupt as error:  # a second one in that instant
        return stopped_by(getattr(error, "signum", signal.SIGINT))


def console() -> int:
    """The console command `quindle`."""
    return run(COMMAND)


if __name__ == "__main__":
    sys.exit(run(MODULE))
