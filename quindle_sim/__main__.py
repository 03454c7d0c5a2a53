"""`python -m quindle_sim`: the stop handlers go in before anything else is imported, so a
Ctrl+C, SIGTERM or SIGHUP from the first line on ends the tool with one line and
128 + the signal (quindle_sim/__init__.py has put them in already, see there)."""
import signal
import sys

from quindle_sim.console.exits import stopped_by


def interrupted(error: BaseException) -> int:
    stops = sys.modules.get("quindle_sim.console.stop_signals")
    if stops is not None:
        stops.taken()
    try:
        sys.stderr.write("python -m quindle_sim: interrupted\n")
        sys.stderr.flush()
    except (OSError, ValueError, AttributeError):
        pass
    return stopped_by(stops.signal_of(error) if stops is not None else signal.SIGINT)


try:
    try:
        from quindle_sim.console import stop_signals
        stop_signals.install()
        stop_signals.process_ends_after_command()
        stop_signals.release()  # a stop held while the handlers went in is raised here
        from quindle_sim.cli import main
        status = main()
    except KeyboardInterrupt as error:  # while the tool loads, or as a stop was being taken
        status = interrupted(error)
except KeyboardInterrupt as error:  # a second one in that instant
    status = stopped_by(getattr(error, "signum", signal.SIGINT))
sys.exit(status)
