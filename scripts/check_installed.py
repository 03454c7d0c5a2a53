"""Runs the installed console command `quindle` as a player would, and checks it:
`python check_installed.py`, by the Python the wheel was installed into.

From an empty folder, with no clone on the path and no VELMORA_DATA_DIR, it runs
`optimise`, `play`, `analyse` and `runs`, a refused command line and `python -m
quindle_sim --help`; it checks what each said, that the search, the run and the analysis are in
the journal of the user's own data folder, that nothing was written where they ran
and that the stand-in host is not importable at the top. On POSIX the user's home
(HOME, XDG_DATA_HOME) is a temporary folder; on Windows the data folder is the
user's real %LOCALAPPDATA%\\quindle, so the rows are found by the ids the commands
name. Exit status 0 when all is right; otherwise the first thing that was not.
"""

import contextlib
import os
import re
import sqlite3
import subprocess
import sys
import sysconfig
import tempfile
from pathlib import Path

OUTCOMES = ("Won", "Lost", "Table Limit", "Tied")
PLAN = ["--target", "FTW Dozen", "--progression", "1,2,4", "--goal", "20"]
TIMEOUT = 600  # seconds; the slowest, analyse under Wine, takes well under a minute


def fail(message: str, output: str = "") -> None:
    sys.exit(f"{output}\ncheck_installed: {message}" if output else f"check_installed: {message}")


def run(program: list, *arguments: str, env: dict, cwd: Path, status: int = 0) -> str:
    print(f"== {' '.join([Path(program[0]).name, *program[1:], *arguments])}", flush=True)
    # Pipes for all three streams: under Wine, Python dies at start on a regular file.
    result = subprocess.run(
        [*program, *arguments],
        stdin=subprocess.DEVNULL,
        capture_output=True,
        text=True,
        env=env,
        cwd=cwd,
        timeout=TIMEOUT,
    )
    output = result.stdout + result.stderr
    if result.returncode != status:
        fail(f"exit status {result.returncode}, not {status}", output)
    print("\n".join(output.splitlines()[-3:]), flush=True)
    return output


def said(output: str, pattern: str) -> re.Match:
    match = re.search(pattern, output, re.MULTILINE)
    if match is None:
        fail(f"the output does not say /{pattern}/", output)
    return match


def player_environment(home: Path) -> tuple[dict, Path]:
    """The environment of a player's command, and the data folder it should use."""
    env = {
        name: value
        for name, value in os.environ.items()
        if name not in ("VELMORA_DATA_DIR", "PYTHONPATH", "PYTHONHOME", "QUINDLE_FROM_ADDR")
    }
    if os.name == "nt":
        return env, Path(env["LOCALAPPDATA"]) / "quindle"
    env.update(HOME=str(home), XDG_DATA_HOME=str(home / ".local" / "share"))
    env.pop("APPDATA", None)
    return env, home / ".local" / "share" / "quindle"


def same_folder(one: Path, other: Path) -> bool:
    return os.path.normcase(os.path.abspath(one)) == os.path.normcase(os.path.abspath(other))


def journal_rows(database: Path) -> dict:
    if not database.is_file():
        fail(f"there is no journal at {database}")
    with contextlib.closing(sqlite3.connect(f"{database.as_uri()}?mode=ro", uri=True)) as db:
        return {
            run_id: (kind, outcome)
            for run_id, kind, outcome in db.execute("SELECT run_id, kind, outcome FROM sim_journal")
        }


def main() -> None:
    command = Path(sysconfig.get_path("scripts")) / (
        "quindle.exe" if os.name == "nt" else "quindle"
    )
    if not command.is_file():
        fail(f"pip made no console command {command}")
    with tempfile.TemporaryDirectory(prefix="player-") as folder:
        home, empty = Path(folder) / "home", Path(folder) / "empty"
        home.mkdir()
        empty.mkdir()
        env, data = player_environment(home)
        quindle = [str(command)]

        out = run(quindle, "optimise", "--goal", "20", "--max-loss", "60", env=env, cwd=empty)
        said(out, r"proven")
        search_id = int(said(out, r"^Kept as search (\d+) in ").group(1))
        out = run(
            quindle,
            "play",
            *PLAN,
            "--seed",
            "7",
            "--speed",
            "inf",
            "--no-chart",
            env=env,
            cwd=empty,
        )
        said(out, rf"^Outcome: ({'|'.join(OUTCOMES)}) after \d+ round")
        run_id = int(said(out, r"^Run (\d+) on ").group(1))
        mail = Path(said(out, r"^Mail report: (.+)$").group(1))
        if not same_folder(mail.parent, data / "outbox") or not mail.is_file():
            fail(f"the mail went to {mail}, not into {data / 'outbox'}", out)
        out = run(quindle, "analyse", *PLAN, "--max-loss", "60", "--runs", "0", env=env, cwd=empty)
        analysis_id = int(said(out, r"analysis (\d+) in ").group(1))
        said(run(quindle, "runs", env=env, cwd=empty), rf"^ +{run_id} ")
        # The name in a refusal is the command's, as the player typed it.
        said(
            run(quindle, "play", "--goal", "x", env=env, cwd=empty, status=2),
            r"^quindle play: error: ",
        )
        said(
            run([sys.executable, "-m", "quindle_sim"], "--help", env=env, cwd=empty),
            r"^usage: python -m quindle_sim ",
        )
        run([sys.executable, "-c", "import Velmora"], env=env, cwd=empty, status=1)

        rows = journal_rows(data / "velmora.sqlite3")
        if rows.get(run_id, ("", ""))[0] != "play" or rows[run_id][1] not in OUTCOMES:
            fail(f"run {run_id} is not kept in {data} as a finished play: {rows.get(run_id)}")
        if rows.get(analysis_id) != ("analyse", "done"):
            fail(f"analysis {analysis_id} is not kept in {data}: {rows.get(analysis_id)}")
        if rows.get(search_id) != ("optimise", "done"):
            fail(f"search {search_id} is not kept in {data}: {rows.get(search_id)}")
        left = sorted(p.name for p in empty.iterdir())
        if left:
            fail(f"the commands wrote into the folder they ran in: {left}")
    print(f"check_installed: {command} works from an empty folder, its records in {data}")


if __name__ == "__main__":
    main()
