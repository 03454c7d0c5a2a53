"""The commands of `python -m sim` and their options.

The shared settings options come from sim.settings.options; a refused value ends the
command with one line on standard error and exit status 2 (argparse's own
errors included, see Parser.error), and every command runs through
sim.console.guard.run_command.
"""
import argparse
import re
import sys

from sim import use_stand_in_host
from sim.analyse.settings import DEFAULT_RUNS, MAX_RUNS, parse_runs
from sim.console import stop_signals
from sim.console.exits import Exit
from sim.console.guard import interrupted, run_command
from sim.output.paths import parse_path
from sim.output.text import listed
from sim.settings.options import (NUMBERS_HELP, PROGRESSION_REPEATS, add_amount_options,
                                  add_data_dir_option, add_settings_options, add_table_options)
from sim.settings.plan import DEFAULT_PROGRESSION, DEFAULT_TARGET, DEFAULT_WAIT
from sim.settings.targets import TARGETS, WAIT_TARGET
from sim.settings.values import (MAX_FORM_SECONDS, MAX_SPEED, MAX_STEP, MAX_TABLE_SECONDS, MAX_WAIT,
                                 MIN_SPEED, option_type, parse_address, parse_amount, parse_chips,
                                 parse_progression, parse_seconds, parse_seed, parse_speed,
                                 parse_text, parse_timing, parse_wait)

PROG = "python -m sim"
DEFAULT_TIMING = "15,20,5"
OUTCOMES = ["Won", "Lost", "Table Limit", "Tied", "interrupted", "failed", "abandoned",
            "running", "done"]


class Parser(argparse.ArgumentParser):
    """Refuses a bad command line with one line on standard error (no usage block)."""

    def error(self, message):
        message = re.sub(r"^argument ", "", message)
        self.exit(Exit.USAGE, f"{self.prog}: error: {message} (see {self.prog} --help)\n")


def join_negative_values(parser, argv):
    """`--progression -1,2` as `--progression=-1,2`: argparse would take a value
    that starts with "-" for an option, and the refusal would miss the point."""
    takes_value = set()
    stack = [parser]
    while stack:
        current = stack.pop()
        for action in current._actions:
            if isinstance(action, argparse._SubParsersAction):
                stack.extend(action.choices.values())
            elif action.option_strings and action.nargs is None:
                takes_value.update(action.option_strings)
    joined, i = [], 0
    while i < len(argv):
        if argv[i] in takes_value and i + 1 < len(argv) and re.match(r"-[\d.,]", argv[i + 1]):
            joined.append(f"{argv[i]}={argv[i + 1]}")
            i += 2
        else:
            joined.append(argv[i])
            i += 1
    return joined


def add_lock_timeout(parser):
    from sim.records.lock_notice import DEFAULT_LOCK_TIMEOUT
    parser.add_argument("--lock-timeout", type=option_type(parse_seconds),
                        default=DEFAULT_LOCK_TIMEOUT, metavar="SECONDS",
                        help="how long to wait for the database while another program holds "
                             "its lock (said after about a second); default: %(default)g")


def add_output_options(parser, *, csv_rows: str, pictures: str) -> None:
    """--json, --csv and --charts: what a command also writes besides what it prints."""
    parser.add_argument("--json", type=option_type(parse_path), default=None, metavar="FILE",
                        help="also write everything printed to this file as JSON, chances as "
                             "numbers from 0 to 1")
    parser.add_argument("--csv", type=option_type(parse_path), default=None, metavar="FILE",
                        help=f"also write {csv_rows}")
    parser.add_argument("--charts", type=option_type(parse_path), default=None, metavar="FOLDER",
                        help=f"also write the pictures into this folder (made if needed): "
                             f"{pictures}")


def add_play(commands):
    play = commands.add_parser(
        "play", help="play one live run on the simulated table",
        description="Plays one live run of Quindle_Strategy on the simulated table and shows "
                    "each round (spin, target, stake, balance). It records the run in the run "
                    "journal of the data folder, and at the end says the outcome, the simulated "
                    "duration and where this run's record, chart and mail went.",
        epilog=NUMBERS_HELP)
    add_settings_options(play)
    play.add_argument("--saved-form", action="store_true",
                      help="take target, wait and progression from the saved form "
                           "(DATA/appdata/Ostrevan_Roulette/form_data.txt) as the host does: a "
                           "form waiting there is used and emptied; when it is empty, the run "
                           "waits for one (see: python -m sim form write)")
    play.add_argument("--form-timeout", type=option_type(parse_seconds), default=None,
                      metavar="SECONDS",
                      help=f"with --saved-form: stop waiting for the form after this many real "
                           f"seconds, above 0, at most {MAX_FORM_SECONDS}; default: wait until "
                           f"Ctrl+C")
    play.add_argument("--to", type=option_type(parse_address), default="player@example.com",
                      help="recipient of the mail report (written to the outbox, never sent); "
                           "default: %(default)s")
    play.add_argument("--speed", type=option_type(parse_speed), default=200.0,
                      help=f"how much faster than real time the simulated waits pass, from "
                           f"{MIN_SPEED:g} to {MAX_SPEED} (inf: no waiting at all); the outcome "
                           f"and the simulated duration do not depend on it; default: %(default)g")
    play.add_argument("--table-timing", type=option_type(parse_timing),
                      default=parse_timing(DEFAULT_TIMING), metavar="BET,SPIN,RESULT",
                      help="seconds of simulated time of the betting window, the spin and the "
                           f"result display of each round, each from 0 to {MAX_TABLE_SECONDS}; "
                           f"default: {DEFAULT_TIMING} "
                           "(about a live-dealer table)")
    play.add_argument("--no-chart", dest="chart", action="store_false",
                      help="play without the live chart (no PNG is written)")
    add_lock_timeout(play)


def add_analyse(commands):
    analyse = commands.add_parser(
        "analyse", help="the exact odds of your plan, checked by simulation, per chip, and "
                        "what the host's own analysis says",
        description="Works out the exact odds of your plan (the settings of play): the "
                    "chance of each outcome, the expected rounds and loss; checks them with "
                    "--runs complete Quindle_Strategy runs on the simulated table; shows them "
                    "for every chip of the table and the best chip; and beside them what the "
                    "host's own analysis (Quindle_Percentage, Quindle_Optimal_Base_Unit) "
                    "reports, which simulates a fixed plan of its own. Comma lists for --goal "
                    "and --max-loss add a sweep, more than one --progression a comparison. "
                    "Ctrl+C keeps and shows what was finished.",
        epilog=NUMBERS_HELP)
    add_settings_options(analyse, sweeps=True)
    analyse.add_argument("--runs", type=option_type(parse_runs), default=DEFAULT_RUNS,
                         metavar="N",
                         help="complete Quindle_Strategy runs of the cross-check on the "
                              f"simulated table, a whole number from 0 to {MAX_RUNS} (0: no "
                              f"cross-check); "
                              "default: %(default)s")
    analyse.add_argument("--no-host-analysis", dest="host_analysis", action="store_false",
                         help="skip the host's own analysis (section 5: Quindle_Percentage and "
                              "Quindle_Optimal_Base_Unit, 10,000 simulated runs per estimate, "
                              "which take long at large amounts in base units)")
    add_output_options(
        analyse, csv_rows="one row per figure to this CSV file, with its plan and settings as "
                          "columns, chances as numbers from 0 to 1",
        pictures="one PNG each: final-balance-distribution.png, goal-chance-per-chip.png and, "
                 "with a sweep, goal-chance-heatmap-progression-STEPS.png per progression")
    add_lock_timeout(analyse)


def add_optimise(commands):
    from sim.best.amounts import DEFAULT_MAX_STEPS
    from sim.best.list_rules import DEFAULT_TIME_LIMIT, TIE_DIGITS
    from sim.optimise.settings import (DEFAULT_TOP, MOST_STEPS, MOST_TOP, parse_count,
                                       parse_steps, parse_time_limit, parse_top)
    optimise = commands.add_parser(
        "optimise", help="the best any way of betting can do, and the best progressions",
        description="Works out the ceiling, the highest chance of reaching the goal that any "
                    "way of betting one dozen or column per round can have within these "
                    "limits, and proves which progressions have the highest chance, each "
                    "priced exactly: a branch and bound that leaves out every progression "
                    "beginning with a prefix whose bound cannot beat the list. It ends with "
                    "\"the best of all N ..., proven\", or, at the time limit, Ctrl+C or a "
                    "stop signal, with the best found and the most any progression not priced "
                    "could have. The same settings give the same proven answer on every "
                    "machine; nothing is drawn at random. Ties (chances equal to "
                    f"{TIE_DIGITS} decimals) go to the shorter progression, then the smaller "
                    "stakes. A progression that plays exactly as a shorter one (or one with "
                    "smaller stakes) is folded into it, and progressions that differ only "
                    "from a step on that a run plays less than once in 100 runs are one row. "
                    "The search holds at most about 256 MB of bounds; past that it stops "
                    "growing and says so.")
    add_table_options(optimise)
    add_amount_options(optimise, base_unit_help="value of one base unit of the progressions "
                                                "searched", plan=False)
    optimise.add_argument("--max-steps", type=option_type(parse_steps),
                          default=DEFAULT_MAX_STEPS, metavar="N",
                          help=f"longest progression searched, in steps, 1 to {MOST_STEPS}; "
                               "default: %(default)s")
    optimise.add_argument("--max-stake", type=option_type(parse_count), default=None,
                          metavar="UNITS",
                          help="largest step searched, in base units, 1 or more; default: the "
                               "most that the table limit and the loss limit allow")
    optimise.add_argument("--top", type=option_type(parse_top), default=DEFAULT_TOP,
                          metavar="N", help=f"how many rows of the best progressions to show, "
                                            f"1 to {MOST_TOP}; default: %(default)s")
    optimise.add_argument("--time-limit", type=option_type(parse_time_limit),
                          default=DEFAULT_TIME_LIMIT, metavar="SECONDS",
                          help="the longest the search may take; it then says what is proven "
                               "(0 or inf: no limit); default: %(default)g")
    add_output_options(
        optimise, csv_rows="one row per figure to this CSV file",
        pictures="ceiling-stake-per-balance.png and goal-chance-best-plans.png")


def add_runs(commands):
    runs = commands.add_parser(
        "runs", help="list the recorded runs, or export them",
        description="Lists the runs of the run journal of the data folder, newest first; "
                    "`show RUN_ID` prints one run's settings, outcome and rounds; `export` "
                    "writes them with their settings, rounds and balance series as JSON or "
                    "CSV. The filters keep only the runs with that outcome or setting; "
                    "--chips matches the same chips in any order. A run whose process ended "
                    "without recording its end shows as \"abandoned\".",
        epilog=NUMBERS_HELP)
    runs.add_argument("action", nargs="?", choices=["list", "show", "export"], default="list",
                      help="list (the default), show or export")
    runs.add_argument("run_id", nargs="?", type=option_type(parse_seed), metavar="RUN_ID",
                      help="the run to show (with show)")
    runs.add_argument("--outcome", choices=OUTCOMES, metavar="WORD",
                      help="only runs with this outcome, one of: " + ", ".join(OUTCOMES))
    runs.add_argument("--kind", choices=["play", "analyse"], default="play",
                      help="runs of `play` (the default) or of `analyse`")
    runs.add_argument("--target", choices=TARGETS, metavar="LABEL", help="only this target")
    runs.add_argument("--wait", type=option_type(parse_wait), help="only this wait")
    runs.add_argument("--progression", type=option_type(parse_progression), metavar="LIST",
                      help="only this progression")
    for option, what in (("--base-unit", "base unit"), ("--balance", "initial balance"),
                         ("--goal", "goal"), ("--max-loss", "loss limit"),
                         ("--table-limit", "table limit")):
        runs.add_argument(option, type=option_type(parse_amount), metavar="AMOUNT",
                          help=f"only this {what}")
    runs.add_argument("--chips", type=option_type(parse_chips), metavar="LIST",
                      help="only these chips")
    runs.add_argument("--casino", type=option_type(parse_text), help="only this casino")
    runs.add_argument("--table", type=option_type(parse_text), help="only this table")
    runs.add_argument("--seed", type=option_type(parse_seed), metavar="N", help="only this seed")
    runs.add_argument("--limit", type=option_type(parse_seed), metavar="N",
                      help="at most this many runs, the newest")
    formats = runs.add_mutually_exclusive_group()
    formats.add_argument("--json", dest="format", action="store_const", const="json",
                         help="export as JSON (the default for export)")
    formats.add_argument("--csv", dest="format", action="store_const", const="csv",
                         help="export as CSV, one row per run, the series as JSON lists")
    runs.add_argument("--rounds", action="store_true",
                      help="with export --csv: one row per round played instead of per run")
    runs.add_argument("--output", type=option_type(parse_path), metavar="FILE",
                      help="write the export to this file instead of standard output")
    add_data_dir_option(runs, "the data folder whose runs to show")
    add_lock_timeout(runs)


def add_form(commands):
    form = commands.add_parser(
        "form", help="write a saved form, as the host's settings page does",
        description="Writes the form the host's settings page saves for the strategy, into the "
                    "saved-form folder that `play --saved-form` reads (or into --file).")
    actions = form.add_subparsers(dest="form_command", required=True, metavar="ACTION",
                                  help="write: write a form")
    write = actions.add_parser(
        "write", help="write a form",
        description="Writes a form with this target, wait and progression, whole at once, so a "
                    "run that waits for it never reads half of it.",
        epilog=NUMBERS_HELP)
    write.add_argument("--target", choices=TARGETS, default=None, metavar="LABEL",
                       help="what to bet on, one of: " + ", ".join(f'"{t}"' for t in TARGETS)
                            + f"; default: \"{DEFAULT_TARGET}\"")
    write.add_argument("--wait", type=option_type(parse_wait), default=None, metavar="SPINS",
                       help=f"spins in a row a target must have missed, 0 to {MAX_WAIT} (at least "
                            f"1 for \"{WAIT_TARGET}\"); default: {DEFAULT_WAIT}")
    write.add_argument("--progression", type=option_type(parse_progression), default=None,
                       metavar="LIST",
                       help=f"stakes in base units, whole numbers from 1 to {MAX_STEP}, "
                            f"comma-separated ({PROGRESSION_REPEATS}); default: "
                            f"{listed(DEFAULT_PROGRESSION)}")
    write.add_argument("--file", type=option_type(parse_path), default=None,
                       help="write the form to this file instead (e.g. to play it with --form)")
    add_data_dir_option(write, "the data folder whose saved-form folder to write to")


def add_install_page(commands):
    install = commands.add_parser(
        "install-page", help="add the strategy's controls to a settings page folder",
        description="Imports the installer module in a process of its own with the folder set "
                    "as the host's bundle folder, so it edits FOLDER/index.html and "
                    "FOLDER/scripts.js, and shows which of the four insertions were made. "
                    "Each run adds another copy. A sample page is tests/fixtures/installer.")
    install.add_argument("folder", metavar="FOLDER", type=option_type(parse_path),
                         help="folder holding the host page's index.html and scripts.js")
    what = install.add_mutually_exclusive_group()
    what.add_argument("--check", action="store_true",
                      help="change nothing; say which insertions the page holds, and how often")
    what.add_argument("--remove", action="store_true",
                      help="take every copy of every insertion out again, with the installer's "
                           "own block removal, and say how many blocks (copies) went")


def build_parser():
    parser = Parser(
        prog=PROG,
        description="Try the Quindle strategy on the stand-in host's simulated table: play a "
                    "live run, analyse the chance of reaching a goal, list the recorded runs, "
                    "write a saved form, or install the strategy's controls into a settings "
                    "page.")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND",
                                     help="play, analyse, optimise, runs, form or install-page")
    for add in (add_play, add_analyse, add_optimise, add_runs, add_form, add_install_page):
        add(commands)
    return parser


def dispatch(args):
    if args.command == "play":
        from sim.play import command as play
        return play.run(args)
    if args.command == "analyse":
        from sim.analyse import command as analyse
        return analyse.run(args)
    if args.command == "optimise":
        from sim.optimise import command as optimise
        return optimise.run(args)
    if args.command == "runs":
        from sim.runs import command as runs
        return runs.run(args)
    if args.command == "form":
        from sim.form import command as form
        return form.run(args)
    from sim.install_page import command as install_page
    return install_page.run(args)


def command_parser(parser, args):
    """The parser of the command (and action) that `args` were parsed for."""
    for name in (args.command, getattr(args, "form_command", None)):
        if name is None:
            break
        action = next(a for a in parser._actions if isinstance(a, argparse._SubParsersAction))
        parser = action.choices[name]
    return parser


def main(argv=None):
    stop_signals.install()  # in place already under `python -m sim` (sim/__main__.py)
    try:
        try:
            stop_signals.release()
            use_stand_in_host()
            parser = build_parser()
            argv = sys.argv[1:] if argv is None else list(argv)
            args, extra = parser.parse_known_args(join_negative_values(parser, argv))
            if extra:  # said by the command's own parser, so the line points at its --help
                command_parser(parser, args).error(
                    f"unrecognized arguments: {' '.join(extra)}")
        except KeyboardInterrupt as error:  # a stop while the command line is read
            return interrupted(PROG, error)
        words = [PROG, args.command] + ([args.form_command] if args.command == "form" else [])
        return run_command(" ".join(words), dispatch, args)
    finally:  # also after a refused command line (SystemExit)
        stop_signals.finished()

