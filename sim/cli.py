"""Argument parsing for `python -m sim`."""
import argparse

from sim import use_stand_in_host

TARGETS = ["First twelve", "Second twelve", "Third twelve", "FTW Dozen", "First column",
           "Second column", "Third column", "FTW Column", "Wait dozen/column"]


def number(text):
    """A money amount as the host would pass it: an int when whole, else a float."""
    try:
        return int(text)
    except ValueError:
        return float(text)


def chip_list(text):
    return [number(piece) for piece in text.split(",") if piece.strip()]


def speed(text):
    value = float(text)
    if not value > 0:
        raise argparse.ArgumentTypeError("the speed must be above 0 (inf: no waiting at all)")
    return value


def add_table_options(parser, *, chips_help):
    parser.add_argument("--casino", default="Demo Casino",
                        help="casino name passed to the host (\"Stake_us\" simulates that site's "
                             "latest-result-only screen); default: %(default)s")
    parser.add_argument("--table", default="Table 1", help="table name; default: %(default)s")
    parser.add_argument("--currency", default="EUR", help="table currency; default: %(default)s")
    parser.add_argument("--chips", type=chip_list, default=None, help=chips_help)


def add_amounts(parser, *, base_unit_help):
    parser.add_argument("--base-unit", type=number, default=1,
                        help=base_unit_help + "; default: %(default)s")
    parser.add_argument("--balance", type=number, default=100,
                        help="initial balance; default: %(default)s")
    parser.add_argument("--goal", type=number, default=20,
                        help="profit at which the run stops as won; default: %(default)s")
    parser.add_argument("--max-loss", type=number, default=100,
                        help="loss the run may not go beyond; default: %(default)s")


def build_parser():
    parser = argparse.ArgumentParser(
        prog="python -m sim",
        description="Try the Quindle strategy on the stand-in host's simulated table: play a "
                    "live run, analyse the chance of reaching a goal, or install the strategy's "
                    "controls into a settings page.")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")

    play = commands.add_parser(
        "play", help="play one live run on the simulated table",
        description="Plays one live run of Quindle_Strategy on the simulated table and shows "
                    "each round (spin, target, stake, balance). At the end it says the outcome, "
                    "the duration and where the chart, the database record and the mail went.")
    add_table_options(play, chips_help="comma-separated chip values of the simulated table; "
                                       "default: the stand-in's chips")
    add_amounts(play, base_unit_help="value of one unit of the progression")
    play.add_argument("--target", choices=TARGETS, default="Wait dozen/column", metavar="LABEL",
                      help="what to bet on, one of: " + ", ".join(f'"{t}"' for t in TARGETS)
                           + "; default: %(default)s")
    play.add_argument("--wait", type=int, default=3,
                      help="spins a target must have missed in a row before it is played "
                           "(0: no wait; FTW targets ignore it); default: %(default)s")
    play.add_argument("--progression", default="1,2,4,8",
                      help="stakes of the progression in base units, comma-separated; "
                           "default: %(default)s")
    play.add_argument("--form", metavar="FILE",
                      help="take target, wait and progression from a saved form file (JSON, as "
                           "the host saves it) instead of the three options above")
    play.add_argument("--to", default="player@example.com",
                      help="recipient of the mail report (written to the outbox, never sent); "
                           "default: %(default)s")
    play.add_argument("--table-limit", type=number, default=None,
                      help="largest stake the table takes on a dozen or column; default: the "
                           "stand-in's")
    play.add_argument("--speed", type=speed, default=200.0,
                      help="how much faster than real time the simulated clock runs (inf: no "
                           "waiting); default: %(default)s")
    play.add_argument("--no-chart", dest="chart", action="store_false",
                      help="play without the live chart (no PNG is written)")
    play.add_argument("--seed", default=None,
                      help="seed of the simulated table's wheel, for a reproducible run")
    play.add_argument("--data-dir", default=None,
                      help="folder for the database, outbox and charts; default: "
                           "$VELMORA_DATA_DIR, else ./sim-data")

    analyse = commands.add_parser(
        "analyse", help="estimate the chance of reaching the goal, and the best chip",
        description="Runs Quindle_Percentage (10,000 simulated runs) for one base unit, then "
                    "Quindle_Optimal_Base_Unit over the table's chips, with a 95%% confidence "
                    "interval and the time of each estimate.")
    add_table_options(analyse, chips_help="comma-separated chip values to search; default: the "
                                          "stand-in table's chips")
    add_amounts(analyse, base_unit_help="base unit of the single estimate")
    analyse.add_argument("--seed", type=int, default=None,
                         help="seed of the simulated wheel, for reproducible estimates")
    analyse.add_argument("--chart", metavar="PNG", default=None,
                         help="also write a bar chart of the estimates per chip to this file")

    install = commands.add_parser(
        "install-page", help="add the strategy's controls to a settings page folder",
        description="Imports the installer module in a process of its own with the folder set "
                    "as the host's bundle folder, so it edits FOLDER/index.html and "
                    "FOLDER/scripts.js, and shows which of the four insertions were made. "
                    "Each run adds another copy.")
    install.add_argument("folder", metavar="FOLDER",
                         help="folder holding the host page's index.html and scripts.js")
    return parser


def main(argv=None):
    args = build_parser().parse_args(argv)
    use_stand_in_host()
    if args.command == "play":
        from sim import play
        return play.run(args)
    if args.command == "analyse":
        from sim import analyse
        return analyse.run(args)
    from sim import install_page
    return install_page.run(args)
