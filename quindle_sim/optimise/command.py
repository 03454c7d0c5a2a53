"""`optimise`: the ceiling of every way of betting at these amounts, and the proven best
progressions (quindle_sim.best.search), or what is proven when the search was cut short.

Every setting is checked before the search starts. A progress line shows the best found and
the most any progression not priced could have, closing in, with the time spent (on a
terminal only). The time limit, Ctrl+C or a stop signal ends the search and keeps what it
found: it is printed, the JSON, CSV and charts are written of it; a stop exits with 128 +
the signal. The search is kept in the run journal of the data folder (kind "optimise", its
document as the JSON has it, the best progression found as the row's progression), however
it ends, so `runs --kind optimise` finds it again.
"""

from __future__ import annotations

import json

from quindle_sim.best import report
from quindle_sim.best.document import csv_rows, csv_text, finite, parts, strict_json
from quindle_sim.best.finding import BestFinding
from quindle_sim.console import program, stop_signals
from quindle_sim.console.exits import Exit
from quindle_sim.console.guard import NotWritten, SettingError, Stopped, shielded
from quindle_sim.console.progress import Progress
from quindle_sim.optimise.settings import OptimiseSettings, optimise_settings_from_args
from quindle_sim.output.checks import make_output_folder
from quindle_sim.output.files import report_aside, write_output
from quindle_sim.output.text import listed
from quindle_sim.records.recorded_run import RecordedRun, recorded_run


def run(args) -> int:
    s = optimise_settings_from_args(args)
    a = s.amounts
    fields = {
        "casino": s.casino,
        "table_name": s.table,
        "currency": s.currency,
        "base_unit": a.base_unit,
        "balance": a.balance,
        "goal": a.goal,
        "max_loss": a.max_loss,
        "table_limit": a.table_limit,
        "chips": listed(a.chips),
    }
    with (
        report_aside(s.json, s.csv),
        recorded_run(
            args, "optimise", fields, chips=a.chips, table_limit=a.table_limit, balance=a.balance
        ) as record,
    ):
        try:
            stop_signals.release()
            return search(s, record)
        except SettingError:  # nothing was searched: the row goes again
            with shielded():
                record.drop()
            raise
        except BaseException as error:  # a stop or a failure before the search kept anything
            if not record.ended:
                with shielded():
                    record.journal.finish_or_keep(record.run_id, ended_fields(error))
            raise


def ended_fields(error: BaseException) -> dict:
    if isinstance(error, KeyboardInterrupt):  # or another stop signal
        words = f"stopped by {stop_signals.name_of(stop_signals.signal_of(error))}"
        return {"outcome": "interrupted", "message": words}
    if isinstance(error, BrokenPipeError):
        return {"outcome": "interrupted", "message": "output closed"}
    return {"outcome": "failed", "message": f"{type(error).__name__}: {error}"}


def search(s: OptimiseSettings, record: RecordedRun) -> int:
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
    stop = finding.search.stop
    if stop is None:  # all is found: from here on a signal is only noted
        stop_signals.begin_ending()
    with shielded():
        for line in report.best_table(finding):
            progress.line(line)
        charts, not_written = [], None
        try:
            charts = write_charts(s, finding)
            doc = document(s, finding, charts)
            written = write_outputs(s, doc)
        except NotWritten as error:
            doc, written, not_written = document(s, finding, charts), [], error
        not_recorded = record.journal.finish_or_keep(
            record.run_id, journal_fields(s, finding, doc, stop)
        )
        record.ended = True
    kept = (
        f"as search {record.run_id} in {record.journal.path}"
        if not_recorded is None
        else f"(the search {not_recorded})"
    )
    if stop is not None:
        raise Stopped(
            f"interrupted in the search after {finding.search.priced:,} priced; "
            f"kept the best found so far {kept}"
            + "".join(f", {label.lower()} {path}" for label, path in written)
            + (f"; {not_written}" if not_written else "")
        ) from stop
    if not_recorded is None:
        progress.line("")
        progress.line(
            f"Kept as search {record.run_id} in {record.journal.path}; list the searches "
            f"with: {program.of('runs --kind optimise')}"
        )
    for label, path in written:
        progress.line(f"{label}: {path}")
    failures = ([f"the search {not_recorded}"] if not_recorded else []) + (
        [str(not_written)] if not_written else []
    )
    if failures:
        raise Stopped("; ".join(failures), Exit.FAILED)
    late = stop_signals.late()
    if late is not None:
        progress.line(
            f"Late interrupt ({stop_signals.name_of(late)}) after the search was kept: it "
            f"stays done"
        )
    return Exit.OK


def journal_fields(s: OptimiseSettings, finding, doc: dict, stop) -> dict:
    result = finding.search
    best = result.best[0].progression if result.best else None
    fields = {
        "outcome": "interrupted" if stop is not None else "done",
        "progression": listed(best) if best else None,
        "details": json.dumps(finite(doc), allow_nan=False),
        "chart": str(s.charts) if doc["charts"] else None,
    }
    if stop is not None:
        fields["message"] = f"stopped by {stop_signals.name_of(stop_signals.signal_of(stop))}"
    elif result.stopped:
        fields["message"] = f"{result.stopped}; not proven"
    return fields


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


def write_charts(s: OptimiseSettings, finding) -> list:
    if s.charts is None:
        return []
    from quindle_sim.best.charts import write_best_charts

    return write_best_charts(
        make_output_folder(s.charts), finding, note="interrupted" if finding.interrupted else None
    )


def write_outputs(s: OptimiseSettings, doc: dict) -> list[tuple[str, object]]:
    """The files asked for; one that cannot be written is NotWritten (exit status 1)."""
    written = []
    for label, path, text in (
        ("JSON", s.json, strict_json),
        ("CSV", s.csv, lambda d: csv_text(csv_rows(d))),
    ):
        if path is not None:
            write_output(path, text(doc))
            written.append((label, path))
    return written + [("Chart", path) for path in doc["charts"]]
