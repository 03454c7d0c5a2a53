import sys

try:
    from sim import stop_signals
    from sim.cli import main
except KeyboardInterrupt:  # Ctrl+C while the tool loads
    sys.stderr.write("python -m sim: interrupted\n")
    sys.exit(130)

stop_signals.process_ends_after_command()
sys.exit(main())
