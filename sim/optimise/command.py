"""`optimise`: the ceiling of every way of betting at these amounts, and the progressions
with the highest chance of reaching the goal (sim.best.search), with how the space of
progressions was covered.

Every setting is checked before the search starts. A progress line shows how far the
search is (on a terminal only); Ctrl+C ends it and keeps the best found so far: it is
printed, the JSON, CSV and charts are written of it, and the command exits with 130.
Nothing is kept in the run journal: the command plays nothing and takes no data folder.
"""
from __future__ import annotations

from sim.best import report
from sim.best.document import csv_rows, csv_text, parts, strict_json
from sim.best.finding import BestFinding
from sim.best.search import WHOLE_SPACE_LIMIT, space_size
from sim.console.guard import SettingError, Stopped, shielded
from sim.console.progress import Progress
from sim.optimise.settings import OptimiseSettings, optimise_settings_from_args
from sim.output.files import write_whole


def run(args) -> int:
    s = optimise_settings_from_args(args)
    finding = BestFinding(s.amounts, s.max_steps, s.max_stake, s.top, s.seed)
    progress = Progress()
    progress.line(f"Optimise: {report.amounts_line(s.amounts)}")
    whole = space_size(s.max_steps, s.max_stake) <= WHOLE_SPACE_LIMIT
    progress.line(f"Search: {report.space_words(finding)}, the best {s.top} shown; "
                  + ("every one is priced" if whole else f"seed {s.seed}" + (
                      f" (drawn; repeat with --seed {s.seed})" if s.seed_drawn else "")))
    finding.work_out_ceiling()
    for line in ["", "1. The ceiling, exact"] + report.ceiling_lines(finding):
        progress.line(line)
    progress.line("")
    progress.line("2. The best progressions, exact")
    finding.run_search(progress)
    if finding.search is None:
        raise SettingError("--base-unit, --max-steps, --max-stake",
                           f"the search cannot run: {finding.search_why_not}")
    with shielded():
        for line in report.best_table(finding):
            progress.line(line)
        written = write_outputs(s, finding)
    if finding.interrupted:
        raise Stopped(f"interrupted in the search after {finding.search.candidates_priced:,} "
                      f"candidates; kept the best found so far"
                      + "".join(f", {label.lower()} {path}" for label, path in written))
    for label, path in written:
        progress.line(f"{label}: {path}")
    return 0


def document(s: OptimiseSettings, finding, charts) -> dict:
    a = s.amounts
    return {
        "command": "optimise", "status": "interrupted" if finding.interrupted else "done",
        "seed": s.seed, "seed_drawn": s.seed_drawn,
        "settings": {"casino": s.casino, "table": s.table, "currency": s.currency,
                     "chips": list(a.chips), "table_limit": a.table_limit,
                     "base_unit": a.base_unit, "balance": a.balance, "goal": a.goal,
                     "max_loss": a.max_loss, "max_steps": s.max_steps,
                     "max_stake": s.max_stake, "top": s.top},
        **parts(finding), "charts": [str(path) for path in charts]}


def write_outputs(s: OptimiseSettings, finding) -> list[tuple[str, object]]:
    option, charts = "--charts", []
    try:
        if s.charts is not None:
            from sim.best.charts import write_best_charts
            charts = write_best_charts(s.charts, finding,
                                       note="interrupted" if finding.interrupted else None)
        doc, written = document(s, finding, charts), []
        for option, path, text in (("--json", s.json, strict_json),
                                   ("--csv", s.csv, lambda d: csv_text(csv_rows(d)))):
            if path is not None:
                write_whole(path, text(doc))
                written.append((option[2:].upper(), path))
    except OSError as error:
        raise SettingError(option, f"cannot write: {error.strerror or error}") from None
    return written + [("Chart", path) for path in charts]
