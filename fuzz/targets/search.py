"""The engine's progression search and its bound on small spaces from the bytes, and
`python -m quindle_sim optimise` on a command line from the bytes.

Search: "base balance goal loss table_limit | max_steps max_stake top | prefixes seed"
(see text_args.py; missing values take 2, the default stake, 5, 3 and 0). Where the
plain-Python exhaustive enumeration (tests/support/search_reference.py) can price the
space:
- run to the end (quindle_sim.best.search, and the engine alone with a `top` that prunes
  nothing), the search is proven, its rows are the enumeration's (best chance to 1e-11,
  progression, beginning, rare tail, order; the rows shown also their rounds, states and
  plays per step) and it folds as many progressions;
- stopped after `prefixes` prefixes, its upper bound is at least every row's chance and
  the best of the space, its rows' chances are exact, and run on to the end it gives the
  same rows; a `prefixes` that is no count is refused and leaves the search as it was;
- _prefix_bounds of every prefix of three progressions (the best, the last row shown and
  one the seed draws) is at least the chance of every progression of the space that begins
  with it, its second bound at most its first and each at most its parent's; no chance is
  above the ceiling of whole units (the most of the one-step prefixes), nor that above the
  engine's ceiling with the base unit as the only chip.
Refusals are TypeError or ValueError; knobs that are no whole numbers from 1 are refused.

Command line: bytes that start with "optimise" and a newline are its arguments, one a
line. A traceback is a finding, and so is a refusal (status 2) that is not one line."""

import contextlib
import io
import itertools
import math
import os
import random
import tempfile

import harness
import quindle_odds
import Velmora
from exact import REFUSALS, STATE_LIMIT, grid_balances

# The tool's command line and search: the only names this target takes from the tool.
from quindle_sim import cli
from quindle_sim.best.search import default_max_stake, folded_count, search_progressions, space_size
from support import search_reference as reference
from text_args import groups

# The enumeration solves every progression densely in plain Python: a tenth of a second
# or so at these sizes. _prefix_bounds iterates every balance to 1e-15, once per first step
# for the ceiling: under ASan 0.16 s a call at 197 balances whose goal lies 30 stakes away,
# 3.9 s for the 60 first steps at 146 balances; the leak check repeats an input 42 times
# within the 60 s timeout.
REFERENCE_SPACE = 90
REFERENCE_STATES = 200
REFERENCE_BALANCES = 150
CEILING_WORK = 3_000  # balances x first steps
DEFAULT_PREFIXES = 3
MOST_PREFIXES = 2**62  # run() takes a count up to this
COMMAND_SPACE = 400  # the command prices these itself, in the engine
# Each prefix the command takes iterates its bound over every balance: under ASan 1.2 s for
# the 399 progressions of 3 steps of 1 to 7 at 80 balances (31,920 here), 0.5 s for the 380
# of 2 steps of 1 to 19.
COMMAND_WORK = 20_000  # progressions x balances
CEILING_STATES = 3_000  # as the ceiling target: quadratic work under ASan
COMMAND = b"optimise"
# The engine's chances and the enumeration's are each exact but for rounding; two bounds
# of the engine settle to 1e-15 alike.
EXACT = 1e-11
BOUNDS = 1e-12

FOLDER = tempfile.TemporaryDirectory(prefix="quindle-fuzz-search-")
# --json, --csv and --charts given as plain names land in this folder.
os.chdir(FOLDER.name)
os.environ["VELMORA_DATA_DIR"] = os.path.join(FOLDER.name, "data")
PARSER = cli.build_parser()


def stakes_of(knobs, settings):
    """(max_steps, max_stake, top) with the defaults, the stake worked out as the search
    works it out when none is given."""
    max_steps, max_stake, top = (knobs + [2, None, 5][len(knobs) :])[:3]
    if max_stake is None:
        max_stake = default_max_stake(*settings)
    return max_steps, max_stake, top


def small_enough(settings, max_steps, max_stake, top):
    """Whether the enumeration can price the space; None where the search must refuse it
    at once (knobs that are no whole numbers, or below 1); False for what is too large."""
    if (
        not all(type(n) is int for n in (max_steps, max_stake, top))
        or min(max_steps, max_stake, top) < 1
    ):
        return None
    if max_steps > REFERENCE_SPACE:
        return False  # its size alone would take long to work out
    base, _, goal, loss, _ = settings
    if space_size(max_steps, max_stake) > REFERENCE_SPACE:
        return False
    # Each stake is rounded to cents on its own: 0.513 x 1 and x 2 are 0.51 and 1.03, whose
    # balances lie a cent apart, not 51 cents.
    stakes = [base * stake for stake in range(1, max_stake + 1)]
    balances = grid_balances(goal, loss, stakes)
    return (
        balances <= REFERENCE_BALANCES
        and balances * max_steps <= REFERENCE_STATES
        and balances * first_steps(settings, max_stake) <= CEILING_WORK
    )


def first_steps(settings, max_stake):
    """How many first steps may hold the ceiling of whole units: none past the smallest
    that reaches the goal with one hit (a larger one wins alike and leaves less after a
    miss) nor past what the limits allow, each one more for the rounding of the amounts."""
    base, _, goal, _, _ = settings
    bold = math.ceil(round(goal, 2) / (2 * round(base, 2))) + 1
    return max(1, min(max_stake, bold, default_max_stake(*settings) + 1))


def is_count(value):
    return value is None or (type(value) is int and 1 <= value <= MOST_PREFIXES)


class Space:
    """The space's progressions, the enumeration's figures of each and the engine's bounds
    of each prefix, each worked out once."""

    def __init__(self, settings, max_steps, max_stake):
        self.settings, self.max_steps, self.max_stake = settings, max_steps, max_stake
        self.played = {}
        self.bounded = {}

    def figures(self, progression):
        if progression not in self.played:
            base, balance, goal, loss, table_limit = self.settings
            self.played[progression] = reference.play(
                base, balance, goal, loss, progression, table_limit
            )
        return self.played[progression]

    def chance(self, progression):
        return float(self.figures(progression)["chance"])

    def bounds(self, prefix):
        """_prefix_bounds: (the ceiling-based bound, the search's)."""
        if prefix not in self.bounded:
            base, balance, goal, loss, table_limit = self.settings
            self.bounded[prefix] = quindle_odds._prefix_bounds(
                base, balance, goal, loss, table_limit, self.max_stake, prefix
            )
        return self.bounded[prefix]

    def beginning_with(self, prefix):
        units = range(1, self.max_stake + 1)
        for extra in range(self.max_steps - len(prefix) + 1):
            for tail in itertools.product(units, repeat=extra):
                yield prefix + tail


def engine_rows(search):
    return [
        (row["goal_chance"], row["progression"], row["beginning"], row["rare_tail"])
        for row in search.rows()
    ]


def expect_rows(where, rows, expected):
    """Rows (chance, progression, beginning, rare_tail), best first, as the enumeration's."""
    same = len(rows) == len(expected) and all(
        row[1:] == want[1:] and abs(row[0] - want[0]) <= EXACT for row, want in zip(rows, expected)
    )
    if not same:
        raise harness.Finding(f"{where}: rows {rows}, enumeration {expected}")


def check_figures(where, odds, space):
    """The rounds, states and plays per step of a row's best, as the enumeration's."""
    want = space.figures(odds.progression)
    got = (odds.expected_rounds, odds.states, odds.plays_per_step)
    expected = (float(want["rounds"]), want["states"], tuple(map(float, want["plays"])))
    if not (
        abs(got[0] - expected[0]) <= 1e-9 * max(1.0, expected[0])
        and got[1] == expected[1]
        and all(abs(a - b) <= 1e-9 * max(1.0, b) for a, b in zip(got[2], expected[2]))
        and len(got[2]) == len(expected[2])
    ):
        raise harness.Finding(
            f"{where}: {odds.progression} has rounds, states, plays {got}, enumeration {expected}"
        )


def check_run_to_the_end(where, settings, max_steps, max_stake, top, expected, folded, space):
    found = search_progressions(
        *settings, max_steps=max_steps, max_stake=max_stake, top=top, time_limit=None
    )
    harness.expect_equal(f"{where}: proven", found.proven, True)
    harness.expect_equal(f"{where}: not worked out", found.not_worked_out, 0)
    expect_rows(
        f"{where}: search_progressions",
        [(o.goal_chance, o.progression, o.beginning, o.rare_tail) for o in found.best],
        expected[:top],
    )
    if abs(found.upper_bound - expected[0][0]) > EXACT:
        raise harness.Finding(
            f"{where}: proven with an upper bound of {found.upper_bound!r}, best {expected[0]}"
        )
    for odds in found.best:
        check_figures(where, odds, space)
    # A top above the space's size: nothing is pruned, every row is listed.
    whole = quindle_odds.progression_search(
        *settings, max_steps, max_stake, space_size(max_steps, max_stake) + 1
    )
    harness.expect_equal(f"{where}, nothing pruned: run(None, None)", whole.run(None, None), True)
    expect_rows(f"{where}, nothing pruned", engine_rows(whole), expected)
    harness.expect_equal(
        f"{where}, nothing pruned: folded",
        folded_count(whole.status(), max_steps, max_stake),
        folded,
    )


def check_stopped(where, search, prefixes, top, expected, space, ceiling):
    if not is_count(prefixes):
        try:
            search.run(None, prefixes)
        except REFUSALS:
            pass
        else:
            raise harness.Finding(f"{where}: run(None, {prefixes!r}) was not refused")
        harness.expect_equal(f"{where}: taken after a refused run", search.status()["taken"], 0)
        prefixes = DEFAULT_PREFIXES
    where = f"{where}, stopped after {prefixes} prefixes"
    proven = search.run(None, prefixes)
    status = search.status()
    rows = engine_rows(search)
    if prefixes is not None and not proven and not status["out_of_memory"]:
        harness.expect_equal(f"{where}: taken", status["taken"], prefixes)
    bound = status["upper_bound"]
    if bound < expected[0][0] - EXACT or any(bound < chance for chance, *_ in rows):
        raise harness.Finding(
            f"{where}: upper bound {bound!r} below the best of the space "
            f"{expected[0]} or a row of {rows}"
        )
    for chance, progression, *_ in rows:
        if abs(chance - space.chance(progression)) > EXACT or chance > ceiling + EXACT:
            raise harness.Finding(
                f"{where}: {progression} at {chance!r}, enumeration "
                f"{space.chance(progression)!r}, ceiling {ceiling!r}"
            )
    if rows and (status["best"] is None or abs(status["best"] - rows[0][0]) > BOUNDS):
        raise harness.Finding(f"{where}: status best {status['best']!r}, rows {rows}")
    if proven:
        expect_rows(f"{where}, proven", rows, expected[:top])
    harness.expect_equal(f"{where}: run on to the end", search.run(None, None), True)
    expect_rows(f"{where}, run on to the end", engine_rows(search), expected[:top])


def root_ceiling(where, space):
    """The ceiling of whole units at the start: the best of the one-step prefixes."""
    ceiling = 0.0
    for units in range(1, first_steps(space.settings, space.max_stake) + 1):
        first, second = space.bounds((units,))
        if second > first + BOUNDS:
            raise harness.Finding(f"{where}: _prefix_bounds of {(units,)} is {(first, second)}")
        ceiling = max(ceiling, first)
        if first == 0.0:
            break  # a first step that cannot be placed, nor can any larger one
    base, balance, goal, loss, table_limit = space.settings
    try:
        any_bet = quindle_odds.ceiling(balance, goal, loss, table_limit, (base,))
    except REFUSALS:
        return ceiling  # above its caps
    if ceiling > any_bet["goal_chance"] + 1e-9:
        raise harness.Finding(
            f"{where}: the ceiling of whole units {ceiling!r} above "
            f"the ceiling of chip {base}, {any_bet['goal_chance']!r}"
        )
    return ceiling


def check_bounds(where, progression, space, ceiling):
    """Along every prefix of `progression`: each bound holds, and none rises."""
    parent = (ceiling, ceiling)
    for length in range(1, len(progression) + 1):
        prefix = progression[:length]
        bounds = space.bounds(prefix)
        first, second = bounds
        if second > first + BOUNDS or first > parent[0] + BOUNDS or second > parent[1] + BOUNDS:
            raise harness.Finding(
                f"{where}: _prefix_bounds of {prefix} is {bounds}, of its parent {parent}"
            )
        for member in space.beginning_with(prefix):
            if space.chance(member) > second + EXACT:
                raise harness.Finding(
                    f"{where}: {member} at {space.chance(member)!r}, "
                    f"_prefix_bounds of {prefix} {bounds}"
                )
        parent = bounds


def check_search(settings, max_steps, max_stake, top, prefixes, drawn, search):
    where = f"progression_search{(*settings, max_steps, max_stake, top)}"
    space = Space(settings, max_steps, max_stake)
    rows, folded = reference.best_rows(
        *settings, max_steps, max_stake, space_size(max_steps, max_stake)
    )
    expected = [(float(c), p, b, bool(rare)) for c, p, b, rare in rows]
    ceiling = root_ceiling(where, space)
    if expected[0][0] > ceiling + EXACT:
        raise harness.Finding(
            f"{where}: the best {expected[0]} is above the ceiling of whole units {ceiling!r}"
        )
    check_stopped(where, search, prefixes, top, expected, space, ceiling)
    check_run_to_the_end(where, settings, max_steps, max_stake, top, expected, folded, space)
    last_shown = expected[min(top, len(expected)) - 1][1]
    for progression in (expected[0][1], last_shown, drawn):
        check_bounds(where, progression, space, ceiling)


def search_case(data):
    settings, knobs, mode = groups(data, 3)
    if len(settings) != 5:
        return (lambda: None), []
    settings = tuple(settings)
    try:
        max_steps, max_stake, top = stakes_of(knobs, settings)
        small = small_enough(settings, max_steps, max_stake, top)
    except (TypeError, ValueError, OverflowError, ZeroDivisionError):
        return (lambda: None), []  # amounts that the engine refuses: the odds target's
    if small is False:
        return (lambda: None), []
    prefixes = mode[0] if mode else DEFAULT_PREFIXES
    draw = random.Random(str(mode[1]) if len(mode) > 1 else "0")
    drawn = (
        ()
        if small is None
        else tuple(draw.randint(1, max_stake) for _ in range(draw.randint(1, max_steps)))
    )

    def call():
        try:
            search = quindle_odds.progression_search(*settings, max_steps, max_stake, top)
        except REFUSALS:
            return
        if small is None:
            raise harness.Finding(
                f"progression_search{(*settings, max_steps, max_stake, top)}"
                f" took a knob that is no count"
            )
        check_search(settings, max_steps, max_stake, top, prefixes, drawn, search)

    return call, [drawn]


def command_small_enough(argv):
    """Whether `optimise` would search and work out the ceiling quickly; True too where
    the command line is refused before (the refusal is what is fuzzed then)."""
    with contextlib.redirect_stderr(io.StringIO()):
        try:
            args, _ = PARSER.parse_known_args(cli.join_negative_values(PARSER, argv))
        except SystemExit:
            return True
    try:
        loss = args.max_loss if args.max_loss is not None else args.balance
        settings = (args.base_unit, args.balance, args.goal, loss, args.table_limit)
        max_stake = args.max_stake or default_max_stake(*settings)
        chips = args.chips or Velmora._TABLE_DEFAULTS["chips"]
        space = space_size(args.max_steps, max_stake)
        balances = grid_balances(args.goal, loss, [args.base_unit])
        return (
            space <= COMMAND_SPACE
            and balances * args.max_steps <= STATE_LIMIT
            and space * balances <= COMMAND_WORK
            and grid_balances(args.goal, loss, chips) <= CEILING_STATES
        )
    except (TypeError, ValueError, OverflowError, ZeroDivisionError, AttributeError):
        return False


def confined(argument):
    return "/" not in argument and "\\" not in argument and not argument.startswith("~")


def command_case(data):
    argv = [line.decode("utf-8", "surrogateescape") for line in data.split(b"\n")]
    if not all(map(confined, argv)) or not command_small_enough(argv):
        return (lambda: None), []

    def call():
        with (
            contextlib.redirect_stdout(io.StringIO()),
            contextlib.redirect_stderr(io.StringIO()) as errors,
        ):
            try:
                status = cli.main(argv)
            except SystemExit as end:
                status = end.code
        text = errors.getvalue()
        if status == 2 and (text.count("\n") != 1 or not text.endswith("\n")):
            raise harness.Finding(f"a refusal of {argv!r} is not one line: {text!r}")
        if status not in (0, 1, 2):
            raise harness.Finding(f"{argv!r} ended with status {status!r}: {text!r}")

    return call, [argv]


def case(data):
    if data == COMMAND or data.startswith(COMMAND + b"\n"):
        return command_case(data)
    return search_case(data)


if __name__ == "__main__":
    harness.main(
        case, instrument=[search_progressions.__module__, cli.__name__, "support.search_reference"]
    )
