"""Many `play` runs and an `analyse` at once on one data folder: each keeps and
reports its own record, chart and mail, and nothing is lost."""

import json
import re
import sqlite3

from support.clitools import check_run_against_its_files, journal, reported_run, start_sim

PLAYS = [  # seed, target, progression: runs of different lengths and outcomes
    (1, "Wait dozen/column", "1,2,4,8"),
    (2, "FTW Dozen", "1,2,4"),
    (3, "First column", "1,2"),
    (4, "Second twelve", "1,3,9"),
    (5, "FTW Column", "2,4"),
    (6, "Wait dozen/column", "1,2"),
    (7, "Third column", "1,2,4,8"),
    (8, "First twelve", "1"),
]


def test_eight_plays_and_an_analysis_share_a_data_folder(tmp_path):
    # Started together, they make their journal rows, records, charts and mails in
    # the same moments (some runs are a thousand rounds, some a few).
    players = [
        start_sim(
            "play",
            "--seed",
            seed,
            "--target",
            target,
            "--wait",
            "2",
            "--progression",
            progression,
            "--goal",
            "15",
            "--speed",
            "inf",
            data_dir=tmp_path,
        )
        for seed, target, progression in PLAYS
    ]
    analysis = start_sim(
        "analyse",
        "--chips",
        "1,2",
        "--goal",
        "10",
        "--max-loss",
        "30",
        "--seed",
        "4",
        "--runs",
        "100",
        "--charts",
        tmp_path / "analysis",
        data_dir=tmp_path,
    )
    results = [process.communicate(timeout=300) for process in players + [analysis]]
    for process, (out, err) in zip(players + [analysis], results):
        # Nine writers at full speed may each wait a second for the lock, and say so.
        said = [line for line in err.splitlines() if ": waiting for the database lock " not in line]
        assert process.returncode == 0 and said == [], out + err

    rows = {}
    for (seed, target, progression), (out, _) in zip(PLAYS, results):
        row = check_run_against_its_files(tmp_path, out)
        assert (row["seed"], row["target"], row["progression"]) == (seed, target, progression)
        rows[reported_run(out)] = row
    assert len(rows) == len(PLAYS)
    for name in ("chart", "mail"):
        assert len({row[name] for row in rows.values()}) == len(PLAYS)
    assert len(list((tmp_path / "charts").glob("*.png"))) == len(PLAYS)
    assert len(list((tmp_path / "outbox").glob("*.eml"))) == len(PLAYS)
    with sqlite3.connect(tmp_path / "velmora.sqlite3") as db:
        assert db.execute("SELECT count(*) FROM runs").fetchone() == (len(PLAYS),)
        assert db.execute("SELECT count(*) FROM balances").fetchone() == (2 * len(PLAYS),)
        linked = db.execute(
            "SELECT record_id, spins_id, balances_id FROM sim_journal WHERE kind = 'play'"
        ).fetchall()
    assert len({record for record, _, _ in linked}) == len(PLAYS)
    assert len({id_ for _, *series in linked for id_ in series}) == 2 * len(PLAYS)

    analysis_out = results[-1][0]
    (analysed,) = [row for row in journal(tmp_path) if row["kind"] == "analyse"]
    assert analysed["outcome"] == "done"
    details = json.loads(analysed["details"])
    assert details["analysis"] == analysed["run_id"]
    assert details["cross_check"]["runs_done"] == 100
    for row in details["host"]["chips"]:
        percentage = row["estimate"]["percentage"]
        assert re.search(rf"^   chip {row['chip']} +{percentage:6.2f} %", analysis_out, re.M)
    assert len(list((tmp_path / "analysis").glob("*.png"))) == 4
