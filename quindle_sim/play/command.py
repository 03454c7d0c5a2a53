"""`play`: one live run of the strategy on the simulated table, and its record.

Before the first host call: the settings are checked (quindle_sim.settings.setting), the seed
is drawn when none was given, and the frame `analyse` shares (quindle_sim.records.recorded_run)
makes and tries the data folder, sets up the stand-in and gives the run its journal
row and id. The run itself is the module's own `Quindle_Strategy`; a RoundTracker
(quindle_sim.play.rounds) shows it and collects what the host stored for it, and the command
reports those files, never the newest of the folder. Each round with a bet goes to the round log
as it settles. Cut short by Ctrl+C, SIGTERM, SIGHUP (quindle_sim.console.stop_signals) or a
closed output, the run is kept in the journal as "interrupted" with what the
strategy had booked, the table's balance and its chart.

The end is one step: when the strategy settles its outcome (the host's
format_time, then save_data), signals only get noted, and the outcome goes to
the journal as soon as save_data has it; the mail and the chart come after,
and when one of them cannot be written the run keeps its outcome and the
command says which file failed (exit status 1). A run cut short after its last
round, before the strategy saved its record (the host's database locked or
full), keeps the outcome the table reached (quindle_sim.play.outcome). An end the
journal cannot take waits in a pending file (quindle_sim.records.pending).
"""

from __future__ import annotations

import codecs
import contextlib
import json
import math
import os
import shutil
import sqlite3
import tempfile
import time
from pathlib import Path

from quindle_sim.console import program, stop_signals
from quindle_sim.console.exits import Exit
from quindle_sim.console.guard import SettingError, Stopped, shielded
from quindle_sim.console.progress import Progress
from quindle_sim.output.files import write_whole
from quindle_sim.output.text import listed
from quindle_sim.play.rounds import RoundTracker
from quindle_sim.records.recorded_run import recorded_run, seed_to_use
from quindle_sim.settings import saved_form as forms
from quindle_sim.settings.plan import describe
from quindle_sim.settings.setting import check_plan, settings_from_args
from quindle_sim.settings.values import parse_address

FROM_ADDR_ENV = "QUINDLE_FROM_ADDR"
FORM_POLL_SECONDS = 0.1  # real time: the form comes from outside the simulation
FROM_THE_FORM = 0  # the strategy's `number` that has it read the saved form


class NoForm(Exception):
    """No form arrived within --form-timeout."""


class FormWatch:
    """Stands in for the module's `read_data_from_file` during a run from a form:
    says once that the strategy waits and where, paces the wait in real time,
    ends it after the timeout, and checks the form that comes."""

    def __init__(self, read, timeout, progress, on_plan):
        self.read, self.timeout, self.progress, self.on_plan = read, timeout, progress, on_plan
        self.deadline = None
        self.path = None

    def __call__(self, file_path):
        self.path = file_path
        try:
            data = self.read(file_path)
        except RecursionError:  # the strategy's own reading of a form nested too deeply
            raise forms.too_deep(f"the saved form {file_path}") from None
        if data is not None:
            self.on_plan(forms.plan_from_document(data, f"the saved form {file_path}"))
            return data
        if self.deadline is None:
            self.deadline = time.monotonic() + (math.inf if self.timeout is None else self.timeout)
            self.progress.line(
                f"Waiting for a form at {file_path} (write one with: "
                f"{program.of('form write')} --target ... --progression ...); "
                f"Ctrl+C to stop"
            )
        left = self.deadline - time.monotonic()
        if left <= 0:
            raise NoForm(file_path)
        time.sleep(min(FORM_POLL_SECONDS, left))
        return None


def check_sender() -> None:
    sender = os.environ.get(FROM_ADDR_ENV)
    if sender:
        try:
            parse_address(sender)
        except ValueError as error:
            raise SettingError(FROM_ADDR_ENV, f"{error} (the sender of the mail report)") from None


def plan_fields(plan) -> dict:
    if plan is None:
        return {}
    return {
        "target": plan.target,
        "wait": plan.effective_wait,
        "progression": listed(plan.progression),
    }


def form_source(args, data_dir):
    if args.form is not None:
        return str(args.form)
    return str(forms.saved_form_path(data_dir)) if args.saved_form else None


def run(args) -> int:
    settings = settings_from_args(args, plan=True)
    check_sender()
    import Quindle  # noqa: F401  (a Python without the build stops here, with a hint)
    import Velmora

    if args.saved_form:  # refused before anything is made or recorded
        forms.check_saved_form(forms.saved_form_path(settings.data_dir))
    seed, drawn = seed_to_use(settings.seed)
    clock = Velmora.ScaledClock(args.speed)
    initial = round(settings.balance, 2)
    fields = {
        "casino": settings.casino,
        "table_name": settings.table,
        "currency": settings.currency,
        "base_unit": settings.base_unit,
        "balance": settings.balance,
        "goal": settings.goal,
        "max_loss": settings.max_loss,
        "table_limit": settings.table_limit,
        "chips": listed(settings.chips),
        "seed": seed,
        "speed": f"{args.speed:g}",
        "timing": listed(f"{t:g}" for t in args.table_timing),
        "form": form_source(args, settings.data_dir),
        **plan_fields(settings.plan),
    }
    with recorded_run(
        args,
        "play",
        fields,
        seed=seed,
        chips=settings.chips,
        table_limit=settings.table_limit,
        balance=settings.balance,
        clock=clock,
        timing=args.table_timing,
        chart_goal=initial + round(settings.goal, 2),
        chart_floor=initial - round(settings.max_loss, 2),
        chart_currency=settings.currency,
        chart_caption=describe(settings.plan) if settings.plan else None,
    ) as record:
        Velmora.configure(run_id=record.run_id)
        return Play(args, settings, record, seed, drawn, clock).run()


class Play:
    def __init__(self, args, settings, record, seed, drawn, clock):
        import Quindle
        import Velmora

        self.quindle, self.velmora = Quindle, Velmora
        self.args, self.settings, self.record = args, settings, record
        self.journal, self.run_id = record.journal, record.run_id
        self.seed, self.drawn, self.clock = seed, drawn, clock
        self.progress = Progress()
        self.tracker = RoundTracker(Velmora, settings, self.progress, clock, self)
        self.watch = None
        self.private_appdata = None
        self.outcome = None  # the record save_data stored, once the strategy settled
        self.outcome_fields = None  # what the journal gets of it
        self.outcome_error = None  # why the outcome could not go to the journal

    def say_plan(self, plan) -> None:
        """The strategy read a form: a saved form's plan is checked and the run shown now
        (a form file's was, before the run)."""
        if plan == self.settings.plan:
            return
        self.settings.plan = self.tracker.plan = plan
        check_plan(self.settings)
        self.velmora.configure(chart_caption=describe(plan))
        self.show_settings()

    def run(self) -> int:
        try:
            if self.settings.plan is not None:  # else once the saved form has come
                self.show_settings()
            number = self.prepare()
        except BaseException as error:  # nothing was played: the run is not kept
            with shielded():
                self.record.drop()
            if isinstance(error, KeyboardInterrupt):
                raise Stopped("interrupted before the first round; nothing was played") from None
            raise
        try:
            return self.play(number)
        finally:
            if self.private_appdata is not None:
                shutil.rmtree(self.private_appdata, ignore_errors=True)

    def show_settings(self) -> None:
        s, args, progress = self.settings, self.args, self.progress
        timing = args.table_timing
        speed = (
            "the clock does not wait (--speed inf)"
            if math.isinf(args.speed)
            else f"shown {args.speed:g}x faster than real time"
        )
        progress.line(
            f"Run {self.run_id} on {s.casino} / {s.table}: base unit {s.base_unit}, "
            f"balance {s.balance}, goal {s.goal}, loss limit {s.max_loss}"
        )
        progress.line(f"Plan: {describe(s.plan)}")
        progress.line(
            f"Seed {self.seed}"
            + (f" (drawn; replay this run with --seed {self.seed})" if self.drawn else "")
        )
        progress.line(
            f"Simulated table time: {timing[0]:g} s betting, {timing[1]:g} s spin, "
            f"{timing[2]:g} s result a round; {speed}"
        )

    def prepare(self):
        """The strategy's `number`: the settings triple, or 0 with the form put
        where the strategy looks for it and its reader watched."""
        s = self.settings
        if s.plan is not None and s.form is None:
            return [s.plan.target, s.plan.wait, s.plan.progression]
        if s.form is not None:  # a private copy: concurrent runs must not take each other's
            self.private_appdata = appdata = Path(tempfile.mkdtemp(prefix="quindle-form-"))
            target = appdata / forms.FOLDER_NAME / forms.FILE_NAME
            target.parent.mkdir(parents=True)
            # The strategy reads no byte-order mark; the tool took the form with one.
            write_whole(target, s.form.read_bytes().removeprefix(codecs.BOM_UTF8))
        else:
            appdata = forms.appdata_folder(s.data_dir)
            self.check_waiting_form(forms.saved_form_path(s.data_dir))
        os.environ["APPDATA"] = str(appdata)
        self.watch = FormWatch(
            self.quindle.read_data_from_file, self.args.form_timeout, self.progress, self.say_plan
        )
        return FROM_THE_FORM

    def play(self, number) -> int:
        s, args, progress = self.settings, self.args, self.progress  # signals still held
        self.velmora.listeners.append(self.tracker)
        own_time, own_reader = self.quindle.time, self.quindle.read_data_from_file
        self.quindle.time = self.clock
        if self.watch is not None:
            self.quindle.read_data_from_file = self.watch
        started = time.monotonic()
        try:
            stop_signals.release()  # a stop that came since the row was made is raised here
            self.quindle.Quindle_Strategy(
                s.casino,
                s.table,
                s.currency,
                s.base_unit,
                s.balance,
                s.goal,
                s.max_loss,
                number,
                args.to,
                "sim",
                args.chart,
            )
        except BaseException as error:
            self.quindle.time, self.quindle.read_data_from_file = own_time, own_reader
            if self.outcome is None:
                with contextlib.suppress(OSError, ValueError):
                    progress.done()
                self.stopped(error)
                raise
            return self.report(time.monotonic() - started, error)
        self.quindle.time, self.quindle.read_data_from_file = own_time, own_reader
        return self.report(time.monotonic() - started)

    def check_waiting_form(self, path: Path) -> None:
        """A form already waiting in the saved-form folder is checked now; where
        there is no file yet, an empty one says that no form waits."""
        if not path.exists():
            path.parent.mkdir(parents=True, exist_ok=True)
            path.touch()
        forms.check_saved_form(path)

    # -- the rounds and the end, as the tracker sees them ----------------------------

    def round_settled(self, entry: dict) -> None:
        """A round has settled: it is in the round log before the strategy goes on."""
        try:
            self.journal.record_round(self.run_id, entry)
        except sqlite3.Error as error:
            raise RoundNotRecorded(
                f"round {entry['round']} could not be recorded in {self.journal.path}: {error}"
            ) from None

    def ending(self) -> None:
        """The strategy has settled its outcome: nothing may stop the run now."""
        stop_signals.begin_ending()

    def outcome_saved(self, record: list, record_id) -> None:
        """save_data stored the outcome: it goes to the journal before the mail and chart."""
        t, table = self.tracker, self.table()
        saved = dict(zip(self.velmora.RECORD_FIELDS, record))
        self.outcome = {
            "result": saved["result"],
            "balance": saved["balance"],
            "total_time": saved["total_time"],
            "record_id": record_id,
        }
        self.outcome_fields = {
            "outcome": saved["result"],
            "rounds": t.rounds,
            "final_balance": saved["balance"],
            "table_balance": table.balance if table else None,
            "total_time": saved["total_time"],
            "table_seconds": round(self.clock.slept, 3),
            "record_id": record_id,
            "spins_id": t.series_ids[0] if len(t.series_ids) > 0 else None,
            "balances_id": t.series_ids[1] if len(t.series_ids) > 1 else None,
            **plan_fields(self.settings.plan),
        }
        try:
            self.journal.finish(self.run_id, self.outcome_fields)
        except sqlite3.Error as error:
            self.outcome_error = error

    # -- the end ---------------------------------------------------------------------

    def table(self):
        return self.velmora.tables().get((self.settings.casino, self.settings.table))

    def report(self, real_seconds: float, error: BaseException | None = None) -> int:
        """The end of a run whose strategy settled its outcome: the files, then the lines."""
        stop_signals.begin_ending()
        t, outcome = self.tracker, self.outcome
        failures = []
        if error is not None:  # the strategy stopped at its mail or its chart
            what = "mail report" if t.mail is None else "chart"
            folder = "outbox" if t.mail is None else "charts"
            failures.append(
                f"cannot write the {what} into {self.journal.data_dir / folder}: {reason(error)}"
            )
        if t.chart is not None and t.chart.png_path is None and t.mail is None:
            try:  # the strategy hands the chart over after the mail: drawn here instead
                t.chart.save_png(note=outcome["result"])
            except Exception as chart_error:
                failures.append(
                    f"cannot write the chart into "
                    f"{self.journal.data_dir / 'charts'}: {reason(chart_error)}"
                )
        chart = t.chart.png_path if t.chart is not None else None
        links = {"chart": str(chart) if chart else None, "mail": str(t.mail) if t.mail else None}
        if self.outcome_error is None:
            not_linked = self.journal.finish_or_keep(self.run_id, links, ended=False)
            if not_linked:
                failures.append(f"the chart and mail {not_linked}")
        else:  # tried again: the lock may have gone meanwhile
            not_recorded = self.journal.finish_or_keep(
                self.run_id, {**self.outcome_fields, **links}
            )
            if not_recorded:
                failures.insert(
                    0, f"the outcome {not_recorded} (host record {outcome['record_id']} has it)"
                )
            else:
                self.outcome_error = None
        table = self.table()
        with contextlib.suppress(OSError, ValueError):
            self.progress.done()
        out = self.progress.line
        out(
            f"Outcome: {outcome['result']} after {t.rounds} round(s); final balance "
            f"{outcome['balance']} (table: {table.balance})"
        )
        out(
            f"Duration: {outcome['total_time']} of simulated table time ({real_seconds:.1f} s real)"
        )
        if self.outcome_error is None:
            out(
                f"Record: run {self.run_id} in {self.journal.path} (host record "
                f"{outcome['record_id']}); list the runs with: {program.of('runs')}"
            )
        if chart is not None:
            out(f"Chart: {chart}")
        if t.mail is not None:
            out(f"Mail report: {t.mail}")
        late = stop_signals.late()
        if late is not None:
            out(
                f"Late interrupt ({stop_signals.name_of(late)}) after the outcome was "
                f"recorded: the run keeps its outcome"
            )
        if failures:
            raise Stopped(f"the run ended {outcome['result']}; " + "; ".join(failures), Exit.FAILED)
        return Exit.OK

    def stopped(self, error: BaseException) -> None:
        """Keeps what a run cut short had, or drops the row of a run that never began."""
        began = self.velmora.call_count() > 0
        if isinstance(error, (SettingError, NoForm)) or not began:
            with shielded():
                self.record.drop()
            if isinstance(error, NoForm):
                raise Stopped(
                    f"no form arrived at {error.args[0]} within "
                    f"{self.args.form_timeout:g} s; nothing was played",
                    Exit.FAILED,
                ) from None
            if isinstance(error, (json.JSONDecodeError, UnicodeDecodeError)):
                raise SettingError(
                    f"the saved form {self.watch.path}", "is not valid JSON"
                ) from None
            if isinstance(error, KeyboardInterrupt):
                waiting = self.watch is not None and self.watch.deadline is not None
                raise Stopped(
                    f"interrupted while waiting for a form at {self.watch.path}; nothing was played"
                    if waiting
                    else "interrupted before the first round; nothing was played"
                ) from None
            return
        with shielded():
            line = self.keep(error)
        if isinstance(error, KeyboardInterrupt):
            raise Stopped(line) from None
        if isinstance(error, Exception) and not isinstance(error, BrokenPipeError):
            raise Stopped(line, Exit.FAILED) from None

    def keep(self, error: BaseException) -> str:
        """The journal's end of a run cut short, and the line that says so. A run whose
        table had reached its outcome keeps that outcome (the strategy had not saved it);
        otherwise it is "interrupted" (a stop, a closed output) or "failed"."""
        t = self.tracker
        booked = t.booked_balance()
        table = self.table()
        stop = isinstance(error, KeyboardInterrupt)
        interrupted = stop or isinstance(error, BrokenPipeError)
        reached = t.reached()
        cause = (
            str(error)
            if isinstance(error, RoundNotRecorded)
            else f"{type(error).__name__}: {error}"
        )
        chart, chart_error = None, None
        if t.chart is not None:
            try:
                chart = t.chart.png_path or t.chart.save_png(
                    last_point=(t.rounds, booked),
                    note=reached or ("interrupted" if interrupted else "failed"),
                )
            except Exception as failure:
                chart_error = failure
        spins, balances = list(t.spins), list(t.balances)
        if spins and spins[-1] == t.rounds:  # cut short before the round's stake was booked
            balances[-1] = booked
        else:
            spins.append(t.rounds)
            balances.append(booked)
        signal_name = stop_signals.name_of(stop_signals.signal_of(error))
        if reached is not None:
            message = (
                f"stopped by {signal_name}" if stop else "output closed" if interrupted else cause
            ) + " before the strategy saved its record"
        else:
            message = (
                f"stopped by {signal_name}" if stop else "output closed" if interrupted else cause
            )
        fields = {
            "outcome": reached or ("interrupted" if interrupted else "failed"),
            "rounds": t.rounds,
            "final_balance": booked,
            "table_balance": table.balance if table else self.settings.balance,
            "table_seconds": round(self.clock.slept, 3),
            "record_id": t.record_id,
            "spins": json.dumps(spins),
            "balances": json.dumps(balances),
            "chart": str(chart) if chart else None,
            "mail": str(t.mail) if t.mail else None,
            "message": message,
            **plan_fields(self.settings.plan),
        }
        not_recorded = self.journal.finish_or_keep(self.run_id, fields)
        kept = (
            f"; kept as run {self.run_id} in {self.journal.path}"
            if not_recorded is None
            else f"; the run {not_recorded}"
        )
        on_table = t.stake_on_table() if table else 0
        where = f"booked balance {booked}, table balance {fields['table_balance']}" + (
            f" ({on_table} in chips on the table)" if on_table else ""
        )
        if reached is not None:
            said = (
                ("interrupted" if interrupted else f"{cause}") + f" after the run reached "
                f"{reached} in {t.rounds} round(s) ({where}), before the strategy saved its "
                f"record"
            )
        else:
            said = (
                f"{'interrupted' if interrupted else 'stopped'} after {t.rounds} round(s): {where}"
            )
        return (
            said
            + kept
            + (f", chart {chart}" if chart else "")
            + (
                f"; cannot write the chart into {self.journal.data_dir / 'charts'}: "
                f"{reason(chart_error)}"
                if chart_error
                else ""
            )
            + ("" if interrupted or reached is not None else f"; the run failed: {cause}")
        )


class RoundNotRecorded(Exception):
    """A settled round could not go to the round log: the run stops."""


def reason(error: BaseException) -> str:
    if isinstance(error, OSError) and error.strerror:
        return error.strerror
    return str(error) or type(error).__name__
