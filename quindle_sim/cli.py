"""The commands of the tool (`quindle`, `python -m quindle_sim`): one table that makes the
help, the parser and the dispatch.

Each row names a command, its aliases, the module that adds its options (with its help
and description) and the module whose `run(args)` runs it. The parser's conventions
(one-line refusals, "did you mean", an option given twice) are quindle_sim.console.parser's;
every command runs through quindle_sim.console.guard.run_command, which turns how it ended into
an exit status (quindle_sim.console.exits).
"""

from __future__ import annotations

import argparse
import dataclasses
import importlib
import sys
from types import ModuleType

from quindle_sim import use_stand_in_host
from quindle_sim.analyse import options as analyse_options
from quindle_sim.console import program, stop_signals
from quindle_sim.console.exits import Exit, statuses_help
from quindle_sim.console.guard import interrupted, run_command
from quindle_sim.console.parser import Parser, elsewhere, join_negative_values, subcommands
from quindle_sim.form import options as form_options
from quindle_sim.install_page import options as install_page_options
from quindle_sim.optimise import options as optimise_options
from quindle_sim.play import options as play_options
from quindle_sim.runs import options as runs_options

DISTRIBUTION = "quindle"


@dataclasses.dataclass(frozen=True)
class Command:
    name: str
    aliases: tuple[str, ...]
    options: ModuleType  # add_options(parser), HELP, DESCRIPTION, EPILOG
    module: str  # run(args)

    @property
    def help(self) -> str:
        return self.options.HELP


COMMANDS = (
    Command("play", (), play_options, "quindle_sim.play.command"),
    Command("analyse", ("analyze",), analyse_options, "quindle_sim.analyse.command"),
    Command("optimise", ("optimize",), optimise_options, "quindle_sim.optimise.command"),
    Command("runs", (), runs_options, "quindle_sim.runs.command"),
    Command("form", (), form_options, "quindle_sim.form.command"),
    Command("install-page", (), install_page_options, "quindle_sim.install_page.command"),
)


def version() -> str:
    """The project's version: its installed metadata, else pyproject.toml beside the tool."""
    from importlib import metadata

    try:
        return metadata.version(DISTRIBUTION)
    except metadata.PackageNotFoundError:
        import tomllib

        from quindle_sim import ROOT

        with open(f"{ROOT}/pyproject.toml", "rb") as file:
            return tomllib.load(file)["project"]["version"]


def description() -> str:
    def named(command):
        return " or ".join((command.name, *command.aliases))

    width = max(len(named(command)) for command in COMMANDS)
    return (
        "Try the Quindle strategy on the stand-in host's simulated table. The commands "
        f"(each says what it takes: {program.of('COMMAND --help')}):\n"
        + "\n".join(f"  {named(command):<{width}}  {command.help}" for command in COMMANDS)
    )


def build_parser() -> Parser:
    name = program.name()  # as the tool was started
    parser = Parser(
        prog=name,
        usage="%(prog)s [-h] [--version] COMMAND ...",
        description=description(),
        epilog=statuses_help(),
    )
    parser.add_argument(
        "--version",
        action="version",
        version=f"{name} {version()}",
        help="print the version and exit",
    )
    # The description lists the commands; argparse's own list would say it again.
    commands = parser.add_subparsers(
        dest="command", metavar="COMMAND", prog=name, help=argparse.SUPPRESS
    )
    for command in COMMANDS:
        sub = commands.add_parser(
            command.name,
            aliases=list(command.aliases),
            help=command.help,
            description=command.options.DESCRIPTION,
            epilog=command.options.EPILOG,
        )
        sub.set_defaults(command=command.name)  # an alias runs as the command it names
        command.options.add_options(sub)
    return parser


def chosen(parser, args) -> Parser:
    """The parser of the command (and action) that `args` were parsed for."""
    while (action := subcommands(parser)) is not None:
        name = getattr(args, action.dest, None)
        if name is None:
            break
        parser = action.choices[name]
    return parser


def with_default_action(argv: list[str]) -> list[str]:
    """`runs` alone, or with the options of `runs list`, lists."""
    command = next((c for c in COMMANDS if argv and argv[0] in (c.name, *c.aliases)), None)
    default = getattr(command.options, "DEFAULT_ACTION", None) if command else None
    if (
        default is None
        or (len(argv) > 1 and not argv[1].startswith("-"))
        or any(word in ("-h", "--help") for word in argv[1:2])
    ):
        return argv
    return [argv[0], default, *argv[1:]]


def dispatch(args) -> int:
    command = next(c for c in COMMANDS if c.name == args.command)
    return importlib.import_module(command.module).run(args)


def main(argv=None, started_as=None) -> int:
    """The command of `argv` (the process's own by default), the tool naming itself as
    `started_as` says (quindle_sim.console.program); its exit status."""
    if started_as is not None:
        program.started_as(started_as)
    stop_signals.install()  # in place already when started as the tool (__main__.py)
    try:
        try:
            stop_signals.release()
            use_stand_in_host()
            parser = build_parser()
            argv = sys.argv[1:] if argv is None else list(argv)
            args, extra = parser.parse_known_args(
                join_negative_values(parser, with_default_action(argv))
            )
            own = chosen(parser, args)
            if extra:  # said by the command's own parser, so the line points at its --help
                refuse_extra(parser, own, extra)
            if subcommands(own) is not None:  # the tool, or a command, without what to do
                own.print_help()
                return Exit.OK
        except KeyboardInterrupt as error:  # a stop while the command line is read
            return interrupted(program.name(), error)
        return run_command(own.prog, dispatch, args)
    finally:  # also after a refused command line (SystemExit)
        stop_signals.finished()


def refuse_extra(parser, own, extra) -> None:
    """An option of another command is named as that command's; anything else is argparse's
    "unrecognized arguments"."""
    option = next((word for word in extra if word.startswith("-")), None)
    words = own.prog.removeprefix(parser.prog + " ")
    takers = elsewhere(parser, option) if option else []
    # another action of the same command first: `runs list --json` is `runs export`'s
    near = [other for other in takers if other.split()[0] == words.split()[0]]
    takers = [f"`{other}`" for other in (near or takers)]
    if takers:
        name = option.split("=", 1)[0]
        which = takers[0] if len(takers) == 1 else f"{', '.join(takers[:-1])} and {takers[-1]}"
        if own is parser:
            own.error(f"{name}: is an option of {which}; give the command first")
        own.error(f"{name}: is for {which}, not for `{words}`")
    own.error(f"unrecognized arguments: {' '.join(extra)}")
