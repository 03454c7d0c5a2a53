"""`install-page`: the installer run against a page folder, as the host's bundle would do it."""
import subprocess
import sys
from pathlib import Path

# What each insertion leaves in the page, to tell which ones took effect.
INSERTIONS = [
    ("index.html", 'value="Quindle"', "strategy menu entry"),
    ("index.html", 'id="quindle_container"', "target, wait and progression fields"),
    ("scripts.js", "toggleWaitQLOptions();", "set-up calls"),
    ("scripts.js", "function toggleWaitQLOptions()", "show/hide functions"),
]

INSTALL = """
import sys
sys._MEIPASS = sys.argv[1]  # the folder a frozen host bundle unpacks to
import Add_strategy_Quindle
"""


def count_markers(folder):
    counts = []
    for file_name, marker, _ in INSERTIONS:
        path = folder / file_name
        text = path.read_text(errors="replace") if path.is_file() else ""
        counts.append(text.count(marker))
    return counts


def run(args):
    folder = Path(args.folder).resolve()
    if not folder.is_dir():
        print(f"No such folder: {folder}", file=sys.stderr)
        return 2
    before = count_markers(folder)
    # A process of its own: the installer's body runs once per process, at import.
    result = subprocess.run([sys.executable, "-c", INSTALL, str(folder)],
                            capture_output=True, text=True)
    if result.stdout:
        print("Installer said:")
        for line in result.stdout.splitlines():
            print(f"  {line}")
    if result.returncode != 0:
        print(result.stderr, file=sys.stderr, end="")
        return result.returncode
    after = count_markers(folder)
    made = 0
    for (file_name, _, what), old, new in zip(INSERTIONS, before, after):
        done = new > old
        made += done
        print(f"{'inserted' if done else 'not inserted':<13} {what} ({file_name})")
    print(f"{made} of {len(INSERTIONS)} insertions made in {folder}")
    return 0 if made == len(INSERTIONS) else 1
