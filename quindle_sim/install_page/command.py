"""`install-page`: the installer run against a page folder, as the host's bundle would do it.

Importing the installer runs the installation, once per process, so each use
of it here is a process of its own:

* install: the folder is the bundle folder (`sys._MEIPASS`) and the import
  makes the four insertions;
* --check and --remove: the installation is pointed at an empty folder, where
  it finds nothing to change, and the installer's own block removal
  (delete_blocks_from_html_file / delete_blocks_from_js_file) is called on
  the page, for --check on a copy of it: what it takes out of the copy tells
  which insertions the page holds.
"""

from __future__ import annotations

import importlib.util
import json
import subprocess
import sys
from pathlib import Path

from quindle_sim.console.exits import Exit
from quindle_sim.console.guard import SettingError, UsageError

MODULE = "Add_strategy_Quindle"
PAGE_FILES = ("index.html", "scripts.js")

# Each insertion: the file, what it is, and the first lines of its blocks (the
# markers of the installer's removal functions).
INSERTIONS = [
    ("index.html", "strategy menu entry", ['<option value="Quindle">']),
    (
        "index.html",
        "target, wait and progression fields",
        [
            '<div id="quindle_container"',
            '<div id="wait_ql_container"',
            '<div id="QL-prog-container"',
        ],
    ),
    ("scripts.js", "set-up calls", ["toggleQuindleOptions();", "toggleWaitQLOptions();"]),
    (
        "scripts.js",
        "show/hide functions",
        [
            "function toggleWaitQLOptions()",
            "function toggleQuindleOptions()",
            "// Function to set required attributes",
            "function setRequired(",
        ],
    ),
]
OWN_SET_REQUIRED = ("// Function to set required attributes", "function setRequired(")

INSTALL = """
import sys
sys._MEIPASS = sys.argv[1]  # the folder a frozen host bundle unpacks to
import Add_strategy_Quindle
"""

# argv: an empty folder for the import's own installation, then a JSON list of
# [path, "html" or "js", markers] removals to make in order.
REMOVE = """
import contextlib, io, json, sys
sys._MEIPASS = sys.argv[1]
with contextlib.redirect_stdout(io.StringIO()):  # the installation finds no page there
    import Add_strategy_Quindle as installer
for path, kind, markers in json.loads(sys.argv[2]):
    remove = (installer.delete_blocks_from_html_file if kind == "html"
              else installer.delete_blocks_from_js_file)
    remove(path, markers)
"""


def check_folder(folder: Path) -> None:
    if not folder.is_dir():
        raise SettingError("FOLDER", f"{folder} is not a folder")
    missing = [name for name in PAGE_FILES if not (folder / name).is_file()]
    if missing:
        raise SettingError(
            "FOLDER",
            f"{folder} has no {' and no '.join(missing)}; the page "
            f"needs index.html and scripts.js (a sample page is "
            f"tests/fixtures/installer)",
        )
    if importlib.util.find_spec(MODULE) is None:
        raise ModuleNotFoundError(f"No module named {MODULE!r}", name=MODULE)


def python(code: str, *arguments) -> subprocess.CompletedProcess:
    return subprocess.run(
        [sys.executable, "-c", code, *map(str, arguments)], capture_output=True, text=True
    )


def count_markers(folder: Path) -> list[int]:
    """How many copies of each insertion: its first marker's lines."""
    counts = []
    for file_name, _, markers in INSERTIONS:
        text = (folder / file_name).read_text(errors="replace")
        counts.append(sum(markers[0] in line for line in text.splitlines()))
    return counts


def removal_jobs(folder: Path, which) -> list:
    jobs = [
        [str(folder / file_name), "html" if file_name.endswith(".html") else "js", markers]
        for file_name, _, markers in which
    ]
    # The show/hide block starts a copy of setRequired; a page with one of its
    # own keeps it (and ours) rather than lose it.
    script = (folder / "scripts.js").read_text(errors="replace")
    if script.count("function setRequired(") > script.count("function toggleQuindleOptions()"):
        for job in jobs:
            job[2] = [m for m in job[2] if m not in OWN_SET_REQUIRED]
    return jobs


def remove(jobs: list, empty: Path) -> None:
    """Runs the installer's removal functions in a process of their own."""
    result = python(REMOVE, empty, json.dumps(jobs))
    if result.returncode != 0:
        last = (result.stderr.strip().splitlines() or ["the installer failed"])[-1]
        raise UsageError(f"the installer's removal failed: {last}")


def present(folder: Path, scratch: Path) -> list[int]:
    """Per insertion, how many copies the page holds: 0 unless the installer's
    removal, tried on a copy of the page, takes its blocks out."""
    copies, jobs = [], []
    for number, insertion in enumerate(INSERTIONS):
        copy = scratch / f"copy{number}"
        copy.mkdir()
        for name in PAGE_FILES:
            (copy / name).write_bytes((folder / name).read_bytes())
        copies.append(copy)
        jobs += removal_jobs(copy, [insertion])
    remove(jobs, scratch / "empty")
    counts = count_markers(folder)
    return [
        count if (copy / file_name).read_bytes() != (folder / file_name).read_bytes() else 0
        for count, copy, (file_name, _, _) in zip(counts, copies, INSERTIONS)
    ]


def run(args) -> int:
    import tempfile

    folder = Path(args.folder).resolve()
    check_folder(folder)
    with tempfile.TemporaryDirectory(prefix="install-page-") as scratch:
        scratch = Path(scratch)
        (scratch / "empty").mkdir()
        if args.check:
            counts = present(folder, scratch)
            for (file_name, what, _), count in zip(INSERTIONS, counts):
                state = (
                    f"present ({count} cop{'y' if count == 1 else 'ies'})" if count else "missing"
                )
                print(f"{state:<19} {what} ({file_name})")
            print(
                f"{sum(1 for c in counts if c)} of {len(INSERTIONS)} insertions present in {folder}"
            )
            return Exit.OK
        before = count_markers(folder)
        if args.remove:
            remove(removal_jobs(folder, INSERTIONS), scratch / "empty")
            return report_removal(folder, before, count_markers(folder))
        return install(folder, before)


def report_removal(folder: Path, before: list[int], after: list[int]) -> int:
    """What --remove took out, counted in blocks: each copy of an insertion is one."""
    for (file_name, what, _), old, new in zip(INSERTIONS, before, after):
        gone = old - new
        state = f"removed {gone} cop{'y' if gone == 1 else 'ies'}" if gone > 0 else "not there"
        print(f"{state:<18} {what} ({file_name})")
    left = sum(after)
    print(
        f"{sum(before) - left} block(s) removed from {folder}"
        + (f"; {left} still there (see --check)" if left else "")
    )
    return Exit.OK if not left else Exit.FAILED


def install(folder: Path, before: list[int]) -> int:
    result = python(INSTALL, folder)
    if result.stdout:
        print("Installer said:")
        for line in result.stdout.splitlines():
            print(f"  {line}")
    if result.returncode != 0:
        print(result.stderr, file=sys.stderr, end="")
        return Exit.FAILED
    after = count_markers(folder)
    made = 0
    for (file_name, what, _), old, new in zip(INSERTIONS, before, after):
        done = new > old
        made += done
        print(f"{'inserted' if done else 'not inserted':<13} {what} ({file_name})")
    print(f"{made} of {len(INSERTIONS)} insertions made in {folder}")
    return Exit.OK if made == len(INSERTIONS) else Exit.FAILED
