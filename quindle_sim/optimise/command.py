"""`optimise`: the ceiling of every way of betting at these amounts, and the proven best
progressions (quindle_sim.best.search), or what is proven when the search was cut short.

Every setting is checked before the search starts. A progress line shows the best found and
the most any progression not priced could have, closing in, with the time spent (on a
terminal only). The time limit, Ctrl+C or a stop signal ends the search and keeps what it
found: it is printed, the JSON, CSV and charts are written of it; a stop exits with 128 +
the signal. Nothing is kept in the run journal: the command plays nothing.
"""

from __future__ import annotations

from quindle_sim.best import report
from quindle_sim.best.document import csv_rows, csv_text, parts, strict_json
from quindle_sim.best.finding import BestFinding
from quindle_sim.console.exits import Exit
from quindle_sim.console.guard import SettingError, Stopped, shielded
from quindle_sim.console.progress import Progress
from quindle_sim.optimise.settings import OptimiseSettings, optimise_settings_from_args
from quindle_sim.output.checks import make_output_folder
from quindle_sim.output.files import report_aside, write_output


def run(args) -> int:
    s = optimise_settings_from_args(args)
    with report_aside(s.json, s.csv):
        return search(s)


def search(s: OptimiseSettings) -> int:
    finding = BestFinding(s.amounts, s.max_steps, s.max_stake, s.top)
    progress = Progress()
    progress.line(f"Optimise: {report.amounts_line(s.amounts)}")
    limit = "no time limit" if s.time_limit is None else f"at most {s.time_limit:g} s"
    progress.line(f"Search: {report.space_words(finding)}, the best {s.top} row(s) shown; {limit}")
    finding.work_out_ceiling()
    for line in ["", "1. The ceiling, exact"] + report.ceiling_lines(finding):
        progress.line(line)
    progress.line("")
    progress.line("2. The best progressions, exact")
    finding.run_search(progress, time_limit=s.time_limit)
    if finding.search is None:
        raise SettingError(
            "--base-unit, --max-steps, --max-stake",
            f"the search cannot run: {finding.search_why_not}",
        )
    with shielded():
        for line in report.best_table(finding):
            progress.line(line)
        written = write_outputs(s, finding)
    stop = finding.search.stop
    if stop is not None:
        raise Stopped(
            f"interrupted in the search after {finding.search.priced:,} priced; "
            f"kept the best found so far"
            + "".join(f", {label.lower()} {path}" for label, path in written)
        ) from stop
    for label, path in written:
        progress.line(f"{label}: {path}")
    return Exit.OK


def document(s: OptimiseSettings, finding, charts) -> dict:
    a = s.amounts
    return {
        "command": "optimise",
        "status": "interrupted" if finding.interrupted else "done",
        "settings": {
            "casino": s.casino,
            "table": s.table,
            "currency": s.currency,
            "chips": list(a.chips),
            "table_limit": a.table_limit,
            "base_unit": a.base_unit,
            "balance": a.balance,
            "goal": a.goal,
            "max_loss": a.max_loss,
            "max_steps": s.max_steps,
            "max_stake": s.max_stake,
            "top": s.top,
            "time_limit": s.time_limit,
        },
        **parts(finding),
        "charts": [str(path) for path in charts],
    }


def write_outputs(s: OptimiseSettings, finding) -> list[tuple[str, object]]:
    """The files asked for; one that cannot be written is NotWritten (exit status 1)."""
    charts = []
    if s.charts is not None:
        from quindle_sim.best.charts import write_best_charts

        charts = write_best_charts(
            make_output_folder(s.charts),
            finding,
            note="interrupted" if finding.interrupted else None,
        )
    doc, written = document(s, finding, charts), []
    for label, path, text in (
        ("JSON", s.json, strict_json),
        ("CSV", s.csv, lambda d: csv_text(csv_rows(d))),
    ):
        if path is not None:
            write_output(path, text(doc))
            written.append((label, path))
    return written + [("Chart", path) for path in charts]
