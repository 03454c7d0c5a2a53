"""The command line's parser: argparse with the tool's conventions.

Every refusal is one line that points at the command's --help (exit status 2); a
mistyped choice (a command, an action, a target label) gets "did you mean ...?"; an
option that takes one value is refused when it is given twice, where argparse would
keep the last silently; an option of another command is named as that command's;
--progression -1,2 reaches the option's own check. Help texts keep their line breaks
(the table of exit statuses) and wrap each line.
"""

from __future__ import annotations

import argparse
import difflib
import re
import textwrap

from quindle_sim.console.exits import Exit


class Formatter(argparse.HelpFormatter):
    """Wraps each line of a description or epilog by itself, so that a table stays one."""

    def _fill_text(self, text, width, indent):
        lines = []
        for line in text.splitlines():
            row = re.match(r" +\S.*?  +", line)  # a table's row: its text hangs after its key
            hang = " " * (len(row.group()) if row else 0)
            lines.append(
                textwrap.fill(
                    line,
                    width,
                    initial_indent=indent,
                    subsequent_indent=indent + hang,
                    break_on_hyphens=False,
                )
                if line
                else ""
            )
        return "\n".join(lines)


class StoreOnce(argparse._StoreAction):
    """An option with one value: a second one is refused instead of replacing the first."""

    def __call__(self, parser, namespace, values, option_string=None):
        if option_string is not None:  # a positional is filled once by argparse itself
            given = getattr(parser, "given", None)
            if given is not None:
                if self.dest in given:
                    raise argparse.ArgumentError(self, "is given twice; give it once")
                given.add(self.dest)
        super().__call__(parser, namespace, values, option_string)


class Parser(argparse.ArgumentParser):
    """Refuses a bad command line with one line on standard error (no usage block)."""

    def __init__(self, *args, **kwargs):
        kwargs.setdefault("formatter_class", Formatter)
        super().__init__(*args, **kwargs)
        self.register("action", None, StoreOnce)
        self.register("action", "store", StoreOnce)
        self.given = None

    def parse_known_args(self, args=None, namespace=None):
        self.given = set()  # the options that took a value in this parse, for StoreOnce
        try:
            return super().parse_known_args(args, namespace)
        finally:
            self.given = None

    def error(self, message):
        message = re.sub(r"^argument ", "", message)
        self.exit(Exit.USAGE, f"{self.prog}: error: {message} (see {self.prog} --help)\n")

    def _check_value(self, action, value):
        # argparse's own check, with the closest choice to a mistyped one
        if action.choices is None or value in action.choices:
            return
        names = [str(choice) for choice in action.choices]
        close = difflib.get_close_matches(str(value), names, n=len(names))
        # the closest; of equals, the first in the help's order (a command before its alias)
        ratio = {name: difflib.SequenceMatcher(None, str(value), name).ratio() for name in close}
        best = max(close, key=lambda name: (ratio[name], -names.index(name)), default=None)
        hint = f"; did you mean {best!r}?" if best else ""
        raise argparse.ArgumentError(
            action, f"invalid choice: {value!r}{hint} (choose from {', '.join(names)})"
        )


def subcommands(parser) -> argparse._SubParsersAction | None:
    return next(
        (action for action in parser._actions if isinstance(action, argparse._SubParsersAction)),
        None,
    )


def every_parser(parser):
    """The parser and those of its commands and their actions, each once."""
    seen, queue = [], [parser]
    while queue:
        current = queue.pop(0)  # in the order of the help
        if any(current is known for known in seen):
            continue  # an alias names the same parser again
        seen.append(current)
        action = subcommands(current)
        if action is not None:
            queue.extend(action.choices.values())
    return seen


def join_negative_values(parser, argv):
    """`--progression -1,2` as `--progression=-1,2`: argparse would take a value
    that starts with "-" for an option, and the refusal would miss the point."""
    takes_value = set()
    for current in every_parser(parser):
        for action in current._actions:
            if action.option_strings and action.nargs is None:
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


def elsewhere(parser, option: str) -> list[str]:
    """The commands (their words after the tool's name) whose options include `option`."""
    name = option.split("=", 1)[0]
    return [
        current.prog.removeprefix(parser.prog + " ")
        for current in every_parser(parser)
        if subcommands(current) is None
        and name in current._option_string_actions
        and name not in ("-h", "--help")
    ]
