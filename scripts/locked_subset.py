"""Prints a requirements file for installing a wheel with --require-hashes:
`python locked_subset.py LOCK REPORT WHEEL`.

REPORT is what `pip install --dry-run --report` resolved for the wheel; of LOCK (a lock
file of scripts/lock.sh) only the entries of the packages in it are kept, each with its
hashes and markers, so that nothing the wheel does not ask for gets installed. The wheel
comes first, with its own sha256.
"""

import hashlib
import json
import re
import sys
from pathlib import Path


def normalized(name: str) -> str:
    return re.sub(r"[-_.]+", "-", name).lower()


def entries(lock: str) -> dict[str, list[str]]:
    """Each package's entries (one per marker), as written: the pin line and its hashes."""
    found: dict[str, list[str]] = {}
    entry: list[str] = []
    for line in lock.splitlines() + [""]:
        if line.startswith((" ", "\t")) and entry:
            if not line.lstrip().startswith("#"):
                entry.append(line)
            continue
        if entry:
            name = normalized(re.match(r"[A-Za-z0-9._-]+", entry[0]).group())
            found.setdefault(name, []).append("\n".join(entry).rstrip(" \\"))
            entry = []
        if line and not line.startswith("#"):
            entry = [line]
    return found


def main(lock_path: str, report_path: str, wheel_path: str) -> None:
    locked = entries(Path(lock_path).read_text())
    wheel = Path(wheel_path)
    project = normalized(wheel.name.split("-")[0])
    wanted = sorted(
        {
            normalized(item["metadata"]["name"])
            for item in json.loads(Path(report_path).read_text())["install"]
        }
        - {project}
    )
    missing = [name for name in wanted if name not in locked]
    if missing:
        sys.exit(f"{lock_path} does not lock {', '.join(missing)}, which {wheel.name} needs")
    digest = hashlib.sha256(wheel.read_bytes()).hexdigest()
    print(f"{wheel.resolve()} --hash=sha256:{digest}")
    for name in wanted:
        print("\n".join(locked[name]))


if __name__ == "__main__":
    main(*sys.argv[1:])
