"""`analyse`: the odds of the player's own plan, exact, checked by simulation and per chip,
and beside them what the host's own analysis reports.

Sections, in order: the exact figures of the plan (quindle_sim.analyse.figures); how far it is from the
best (the ceiling and the search for the best progression, quindle_sim.best.finding); the cross-check,
--runs complete Quindle_Strategy runs on the stand-in's table (quindle_sim.analyse.crosscheck); the plan
per chip of the table; the host's own analysis (quindle_sim.analyse.host_analysis) with the fixed plan's
exact values; then, when asked, the progressions side by side and the goal x loss-limit
sweep. The text is quindle_sim.analyse.report's, the JSON and CSV quindle_sim.analyse.document's, the
pictures quindle_sim.analyse.charts'.

Every setting is checked before anything runs or is recorded (the engine counts each
plan's states without solving it); the analysis is in the run journal before the exact
figures are worked out. Ctrl+C (or another stop signal) in the exact solves, the search or
a simulation stops it and keeps what it finished: the figures finished so far are printed,
the rest marked as not worked out or not run; the analysis is kept in the run journal as
"interrupted" and its JSON, CSV and charts are written of what it has. A closed output
keeps the same, silently.
"""

from __future__ import annotations

import contextlib
import json

from quindle_sim.analyse import figures, report
from quindle_sim.analyse.crosscheck import CrossCheck
from quindle_sim.analyse.document import csv_text, document, json_text
from quindle_sim.analyse.host_analysis import HostAnalysis
from quindle_sim.analyse.settings import analysis_settings_from_args, check_outputs
from quindle_sim.best import report as best_report
from quindle_sim.best.amounts import DEFAULT_MAX_STEPS, Amounts, check_base_unit
from quindle_sim.best.finding import QUICK_PREFIXES, BestFinding
from quindle_sim.console import program, stop_signals
from quindle_sim.console.exits import Exit
from quindle_sim.console.guard import NotWritten, SettingError, Stopped, shielded, silence_stdout
from quindle_sim.console.progress import Progress
from quindle_sim.output.checks import make_output_folder
from quindle_sim.output.files import report_aside, write_output
from quindle_sim.output.text import listed
from quindle_sim.records.recorded_run import recorded_run, seed_to_use

QUICK_SEARCH_SECONDS = 30.0  # a cap where the budget of work would take longer still


def run(args) -> int:
    settings = analysis_settings_from_args(args)
    import Oddsmill  # noqa: F401  (a Python without the build stops here, with a hint)
    import Quindle  # noqa: F401

    figures.check_plans(settings)
    s = settings.analysed
    check_outputs(settings, s.data_dir)
    load_what_the_end_needs(settings)
    seed, drawn = seed_to_use(s.seed)
    fields = {
        "casino": s.casino,
        "table_name": s.table,
        "currency": s.currency,
        "target": s.plan.target,
        "wait": s.plan.effective_wait,
        "progression": listed(s.plan.progression),
        "base_unit": s.base_unit,
        "balance": s.balance,
        "goal": s.goal,
        "max_loss": s.max_loss,
        "table_limit": s.table_limit,
        "chips": listed(s.chips),
        "seed": seed,
    }
    with (
        report_aside(settings.json, settings.csv),
        recorded_run(
            args, "analyse", fields, chips=s.chips, table_limit=s.table_limit, balance=s.balance
        ) as record,
    ):
        return Analysis(settings, record, seed, drawn).run()


def load_what_the_end_needs(settings) -> None:
    """The heavy modules that keeping an analysis needs, loaded before it starts: an
    import cut short by a stop leaves its package half made, and the same import on the
    way out would then fail (scipy's compiled parts refuse to load twice); a stop that
    comes meanwhile waits until they are loaded."""
    with stop_signals.held():
        import scipy.stats  # noqa: F401  (the 95% intervals)

        if settings.charts is not None:
            import matplotlib.backends.backend_agg  # noqa: F401
            import matplotlib.figure  # noqa: F401
            import matplotlib.patches  # noqa: F401

            import quindle_sim.analyse.charts  # noqa: F401


class Analysis:
    """One analysis: its sections run in order, and what each has found so far."""

    def __init__(self, settings, record, seed, drawn):
        self.settings, self.journal, self.run_id = settings, record.journal, record.run_id
        self.exact = figures.exact_so_far(settings)  # worked out as the analysis runs
        self.seed, self.drawn = seed, drawn
        self.cross_check = (
            CrossCheck(settings.analysed, settings.runs, seed) if settings.runs else None
        )
        self.host: HostAnalysis | None = None
        self.host_status = "not run"
        self.best: BestFinding | None = None
        self.status = "running"
        self.charts = []
        self.progress = Progress()
        self._estimates_shown = set()
        self.steps = [
            self.show_plan,
            self.find_best,
            self.run_cross_check,
            self.show_chips,
            self.run_host,
        ]
        if settings.comparing:
            self.steps.append(self.show_progressions)
        if settings.sweeping:
            self.steps.append(self.show_sweeps)

    @property
    def journal_path(self):
        return self.journal.path

    def unfinished(self) -> list[str]:
        """The sections that did not finish."""
        left = list(self.exact.unfinished)
        if self.best is None or self.best.search is None or self.best.interrupted:
            left.append("best")
        if self.cross_check is not None and self.cross_check.attempted < self.cross_check.asked:
            left.append("cross_check")
        if self.host_status not in ("done", "skipped"):
            left.append("host")
        return left

    def out(self, lines) -> None:
        for line in lines:
            self.progress.line(line)

    # -- the sections -------------------------------------------------------------------

    def run(self) -> int:
        current = 0
        try:
            stop_signals.release()
            self.out(report.header(self.settings, self.run_id, self.seed, self.drawn))
            if self.exact.unfinished:
                with self.progress.ticking("working out the exact figures", ": ") as ticker:
                    self.exact = figures.work_out(
                        self.settings, on_stop=self.keep_exact, on_each=ticker.show
                    )
            for current, step in enumerate(self.steps):
                stop_signals.check()
                step(current + 1)
            self.progress.done()
        except BaseException as error:
            with shielded():
                with contextlib.suppress(OSError, ValueError):
                    self.progress.done()
                line = self.keep(error, current)
            if isinstance(error, KeyboardInterrupt):
                raise Stopped(line) from None
            raise
        # Every section is done: the analysis is kept whole, whatever comes now.
        stop_signals.begin_ending()
        self.status = "done"
        self.finish()
        late = stop_signals.late()
        if late is not None:
            self.out(
                [
                    f"Late interrupt ({stop_signals.name_of(late)}) after the analysis was "
                    f"kept: it stays done"
                ]
            )
        return Exit.OK

    def keep_exact(self, exact) -> None:
        self.exact = exact

    def show_plan(self, number):
        self.out(report.plan_section(number, self.exact))

    def find_best(self, number):
        from quindle_sim.best.search import default_max_stake

        amounts = Amounts.of(self.settings.analysed)
        steps, most, refused = 1, 0, None
        try:
            check_base_unit(self.settings.analysed)  # the search's steps are whole base units
            steps, most = DEFAULT_MAX_STEPS, default_max_stake(*amounts.engine_arguments)
        except SettingError as error:
            refused = error.problem
        except ValueError as error:
            refused = str(error)
        self.best = BestFinding(amounts, steps, most, 1, search_why_not=refused)
        self.out(report.heading(number, best_report.HOW_FAR_TITLE))
        with self.progress.ticking("working out the ceiling"):
            self.best.work_out_ceiling()
        if refused is None:
            self.best.run_search(
                self.progress, time_limit=QUICK_SEARCH_SECONDS, prefixes=QUICK_PREFIXES
            )
        self.out(best_report.how_far_lines(self.best, self.exact.plan, self.exact.fixed))
        if self.best.interrupted:
            raise self.best.search.stop

    def run_cross_check(self, number):
        self.out(report.cross_check_heading(number, self.settings.runs))
        if self.cross_check is None:
            return
        self.cross_check.run(self.progress)
        self.progress.done()
        self.out(report.cross_check_result(self.cross_check, self.exact, interrupted=False))

    def show_chips(self, number):
        self.out(report.chips_section(number, self.exact, self.settings.analysed))

    def run_host(self, number):
        import Oddsmill
        import Quindle

        self.out(report.host_heading(number, self.exact))
        if not self.settings.host:
            self.host_status = "skipped"
            self.out(report.host_skipped())
            return
        Oddsmill.seed(self.seed)
        self.host = HostAnalysis(
            Quindle,
            self.progress,
            self.show_estimate,
            spins_of=self.fixed_spins,
            long=lambda label, seconds: self.out(report.long_estimate(label, seconds)),
        )
        self.host_status = "running"
        self.host.run(self.settings.analysed)
        self.progress.done()
        self.show_not_estimated(before=None)
        self.out(report.host_end(self.host, self.exact, interrupted=False))
        self.host_status = "done"

    def fixed_spins(self, base_unit):
        """The fixed plan's exact expected spins at this base unit, where worked out."""
        if base_unit == self.settings.analysed.base_unit and self.exact.fixed is not None:
            return self.exact.fixed.expected_spins
        row = next((r for r in self.exact.chips if r.chip == base_unit), None)
        return row.fixed.expected_spins if row is not None and row.fixed is not None else None

    def show_estimate(self, kind, estimate) -> None:
        if kind == "base unit":
            self.out(
                [
                    report.estimate_line(
                        f"base unit {estimate.base_unit}", estimate, self.exact.fixed
                    )
                ]
            )
            return
        self.show_not_estimated(before=estimate.base_unit)
        row = next(r for r in self.exact.chips if r.chip == estimate.base_unit)
        self._estimates_shown.add(row.chip)
        self.out([report.estimate_line(f"chip {row.chip}", estimate, row.fixed)])

    def show_not_estimated(self, before) -> None:
        """The ineligible chips up to `before` (None: all), in the table's order."""
        for row in self.exact.chips:
            if row.chip == before:
                return
            if not row.eligible and row.chip not in self._estimates_shown:
                self._estimates_shown.add(row.chip)
                self.out([report.not_estimated_line(row)])

    def show_progressions(self, number):
        self.out(report.progressions_section(number, self.exact, self.settings.analysed))

    def show_sweeps(self, number):
        self.out(report.sweep_section(number, self.exact))

    # -- the end, however it comes ----------------------------------------------------------

    def finish(self) -> None:
        written, not_written = self.write_files()
        not_recorded = self.journal.finish_or_keep(self.run_id, self.journal_fields())
        if not_recorded is None:
            self.out(
                [
                    "",
                    f"Kept as analysis {self.run_id} in {self.journal.path}; list the "
                    f"analyses with: {program.of('runs --kind analyse')}",
                ]
            )
        self.out([f"{label}: {path}" for label, path in written])
        failures = ([f"the analysis {not_recorded}"] if not_recorded else []) + (
            [str(not_written)] if not_written else []
        )
        if failures:
            raise Stopped("; ".join(failures), Exit.FAILED)

    def write_files(self, note=None) -> tuple[list[tuple[str, object]], NotWritten | None]:
        """The files asked for, and the first that could not be written."""
        a = self.settings
        written = []
        try:
            if a.charts is not None:
                from quindle_sim.analyse.charts import write_charts

                self.charts = write_charts(make_output_folder(a.charts), self, note)
            doc = document(self)
            for option, path, text in (("--json", a.json, json_text), ("--csv", a.csv, csv_text)):
                if path is not None:
                    write_output(path, text(doc))
                    written.append((option[2:].upper(), path))
        except NotWritten as error:
            return written + [("Chart", path) for path in self.charts], error
        return written + [("Chart", path) for path in self.charts], None

    def journal_fields(self) -> dict:
        return {
            "outcome": self.status,
            "details": json.dumps(document(self), allow_nan=False),
            "chart": str(self.settings.charts) if self.charts else None,
        }

    def keep(self, error, current) -> str:
        """Keeps what an analysis cut short had; returns the line that says so."""
        ctrl_c = isinstance(error, KeyboardInterrupt)  # or another stop signal
        self.status = (
            "interrupted" if isinstance(error, (KeyboardInterrupt, BrokenPipeError)) else "failed"
        )
        where = self.where(current)
        if self.host_status == "running":
            self.host_status = "interrupted"
        if ctrl_c:
            self.print_the_rest(current)
        written, not_written = self.write_files(note="interrupted" if ctrl_c else None)
        fields = self.journal_fields()
        fields["message"] = (
            f"stopped by {stop_signals.name_of(stop_signals.signal_of(error))}"
            if ctrl_c
            else "output closed"
            if self.status == "interrupted"
            else f"{type(error).__name__}: {error}"
        )
        not_recorded = self.journal.finish_or_keep(self.run_id, fields)
        kept = (
            f"kept as analysis {self.run_id} in {self.journal.path}"
            if not_recorded is None
            else f"the analysis {not_recorded}"
        )
        return (
            f"interrupted {where}; {kept}"
            + "".join(f", {label.lower()} {path}" for label, path in written)
            + (f"; {not_written}" if not_written else "")
        )

    def where(self, current) -> str:
        if self.exact.unfinished:
            return "while working out the exact figures"
        step = self.steps[current]
        if step == self.run_cross_check and self.cross_check is not None:
            return (
                f"in the cross-check after {self.cross_check.attempted} of "
                f"{self.cross_check.asked} runs"
            )
        if step == self.find_best:
            priced = self.best.search.priced if self.best and self.best.search else 0
            return f"in the search for the best progression after {priced:,} priced"
        if step == self.run_host:
            finished = self.host.finished if self.host else 0
            return f"in the host's own analysis; {finished} estimate(s) finished"
        return "while printing the exact figures"

    def print_the_rest(self, current) -> None:
        """After Ctrl+C: how far the section cut short came, then the exact sections still
        to come; the simulations still to come are marked as not run."""
        step = self.steps[current]
        try:
            if step == self.run_cross_check and self.cross_check is not None:
                self.out(report.cross_check_result(self.cross_check, self.exact, interrupted=True))
            elif step == self.find_best and (self.best is None or self.best.search is None):
                self.out(report.not_run("the search for the best progression"))
            elif step == self.run_host:
                self.out(
                    report.host_end(self.host, self.exact, interrupted=True)
                    if self.host
                    else report.not_run("the host's estimates")
                )
            # Cut short in the exact solves, every section is still to come.
            start = 0 if self.exact.unfinished else current + 1
            for number, later in enumerate(self.steps[start:], start + 1):
                if later == self.run_cross_check:
                    self.out(
                        report.cross_check_heading(number, self.settings.runs)
                        + report.not_run("the cross-check")
                    )
                elif later == self.run_host:
                    self.out(
                        report.host_heading(number, self.exact)
                        + (
                            report.not_run("the host's estimates")
                            if self.settings.host
                            else report.host_skipped()
                        )
                    )
                elif later == self.find_best:
                    self.out(
                        report.heading(number, best_report.HOW_FAR_TITLE)
                        + report.not_run("the search for the best progression")
                    )
                else:
                    later(number)
        except BrokenPipeError:
            silence_stdout()
