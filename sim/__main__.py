import sys

try:
    from sim.cli import main
except KeyboardInterrupt:  # Ctrl+C while the tool loads
    sys.stderr.write("python -m sim: interrupted\n")
    sys.exit(130)

sys.exit(main())
