"""A `python -m quindle_sim play` on a data folder whose disk is full, for real: run in a
user and mount namespace of its own (`unshare -Urm`), it mounts a small tmpfs
at one folder of the data folder, fills it (at once, or after a delay while
the run plays), lets the run end and copies the data folder out for the test.

    python full_disk.py DATA COPY MOUNTED SIZE DELAY -- SIM ARGUMENTS...

MOUNTED is the folder in DATA that gets the tmpfs ("." for DATA itself), SIZE
its size ("16k"), DELAY the seconds after the start when it is filled ("-" for
before the start). Prints the run's exit status, then its output, as JSON.
"""

import json
import os
import shutil
import subprocess
import sys
import time

FILLER = ".filler"


def fill(folder):
    with open(os.path.join(folder, FILLER), "ab", buffering=0) as filler:
        try:
            while True:
                filler.write(b"\0" * 4096)
        except OSError:
            pass
        try:
            while True:  # the last bytes of a page
                filler.write(b"\0")
        except OSError:
            pass


def main():
    data, copy, mounted, size, delay = sys.argv[1:6]
    sim_args = sys.argv[sys.argv.index("--") + 1 :]
    target = os.path.normpath(os.path.join(data, mounted))
    os.makedirs(target, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", target], check=True)
    if delay == "-":
        fill(target)
    env = dict(os.environ, VELMORA_DATA_DIR=data)
    process = subprocess.Popen(
        [sys.executable, "-m", "quindle_sim", *sim_args],
        env=env,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
    )
    if delay != "-":
        time.sleep(float(delay))
        fill(target)
    out, err = process.communicate(timeout=120)
    os.remove(os.path.join(target, FILLER))
    shutil.copytree(data, copy, symlinks=True)
    print(json.dumps({"status": process.returncode, "out": out, "err": err}))


if __name__ == "__main__":
    main()
