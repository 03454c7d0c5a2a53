import sys

try:
    from sim.cli import main
    from sim.console import stop_signals
except KeyboardInterrupt:  # Ctrl+C while the tool loads
    sys.stderr.write("python -m sim: interrupted\n")
    sys.exit(130)

stop_signals.process_ends_after_command()
sys.exit(main())
