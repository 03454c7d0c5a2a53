"""The tool's search for the best progression and its ceiling on small spaces from the
bytes, and `python -m sim optimise` on a command line from the bytes.

Search: "base balance goal loss table_limit | max_steps max_stake top | whole_space_limit
seed" (see text_args.py; missing knobs take 2, the default stake, 5, the tool's limit and
0). A space priced whole must rank first what the plain-Python exhaustive enumeration
(tests/support/search_reference.py) ranks first, to 1e-9, and be the engine's own prices
of every progression sorted by the tie rule (the shorter, then the smaller stakes); a
searched space must hold the best of every progression of one and two steps. Every chance
reported is the enumeration's value of that progression, and none is above the ceiling of
the same table with the base unit as its chip. Refusals are TypeError or ValueError.

Command line: bytes that start with "optimise" and a newline are its arguments, one a
line. A traceback is a finding, and so is a refusal (status 2) that is not one line."""
import contextlib
import io
import itertools
import os
import tempfile

import harness
import Velmora
import quindle_odds
from exact import REFUSALS, STATE_LIMIT, close, grid_balances
from support import search_reference as reference
from text_args import groups

# The tool's search and command line: the only names this target takes from sim.
from sim.best.search import ceiling_odds, default_max_stake, rank, search_progressions, space_size
from sim import cli

# The enumeration prices every progression in plain Python: a few tenths of a second here.
REFERENCE_SPACE = 90
REFERENCE_STATES = 200
COMMAND_SPACE = 400           # the command prices these itself, in the engine
CEILING_STATES = 3_000        # as the ceiling target: quadratic work under ASan
COMMAND = b"optimise"

FOLDER = tempfile.TemporaryDirectory(prefix="quindle-fuzz-search-")
# --json, --csv and --charts given as plain names land in this folder.
os.chdir(FOLDER.name)
os.environ["VELMORA_DATA_DIR"] = os.path.join(FOLDER.name, "data")
PARSER = cli.build_parser()


def whole_number(value):
    return isinstance(value, int)


def stakes_of(knobs, settings):
    """(max_steps, max_stake, top) with the defaults, the stake worked out as the search
    works it out when none is given."""
    max_steps, max_stake, top = (knobs + [2, None, 5][len(knobs):])[:3]
    if max_stake is None:
        max_stake = default_max_stake(*settings)
    return max_steps, max_stake, top


def small_enough(settings, max_steps, max_stake, top):
    """Whether the enumeration can price the space; None where the search refuses it at
    once (fewer than one step, stake or result); False for what it is not meant to take
    (knobs that are no whole numbers) or what is too large."""
    if not all(isinstance(n, int) for n in (max_steps, max_stake, top)):
        return False
    if min(max_steps, max_stake, top) < 1:
        return None
    if max_steps > REFERENCE_SPACE:
        return False  # its size alone would take long to work out
    base, _, goal, loss, _ = settings
    if space_size(max_steps, max_stake) > REFERENCE_SPACE:
        return False
    # Each stake is rounded to cents on its own: 0.513 x 1 and x 2 are 0.51 and 1.03, whose
    # balances lie a cent apart, not 51 cents.
    stakes = [base * stake for stake in range(1, max_stake + 1)]
    return grid_balances(goal, loss, stakes) * max_steps <= REFERENCE_STATES


def engine_prices(settings, max_steps, max_stake):
    """{progression: its chance} from one live_plans call over the whole space."""
    space = [p for steps in range(1, max_steps + 1)
             for p in itertools.product(range(1, max_stake + 1), repeat=steps)]
    rows = quindle_odds.live_plans(*settings[:4], space, settings[4])
    return {p: row for p, row in zip(space, rows)}


def plays_as_shorter(progression, prices) -> bool:
    """Whether a shorter progression it begins with has the same row to the last bit
    (chance, rounds, amount staked, final balance, states): its later steps are never
    played, and the search shows the shorter one instead."""
    return any(prices[progression[:k]] == prices[progression]
               for k in range(1, len(progression)))


def check_search(settings, max_steps, max_stake, top, found):
    where = f"search_progressions{settings} over {max_steps} steps of 1 to {max_stake}"
    expected = reference.best_progressions(*settings, max_steps, max_stake)
    chance_of = {p: c for c, p, _ in expected}
    prices = engine_prices(settings, max_steps, max_stake)
    harness.expect_equal(f"{where}: not worked out", found.not_worked_out, 0)
    harness.expect_equal(f"{where}: space", found.space_size, len(expected))
    if not found.best:
        raise harness.Finding(f"{where}: nothing found")
    for odds in found.best:
        if not (close(odds.goal_chance, chance_of[odds.progression])
                and close(odds.goal_chance, prices[odds.progression][0], 1e-12)):
            raise harness.Finding(f"{where}: {odds.progression} at {odds.goal_chance!r}, "
                                  f"enumeration {chance_of[odds.progression]!r}")
    if not close(found.best[0].goal_chance, expected[0][0]):
        raise harness.Finding(f"{where}: best {found.best[0]}, enumeration {expected[0]}")
    ranked = [odds.progression for odds in found.best]
    harness.expect_equal(f"{where}: order", ranked,
                         [odds.progression for odds in sorted(found.best, key=rank)])
    if found.covered_whole:
        harness.expect_equal(f"{where}: priced", found.candidates_priced, len(expected))
        by_rule = sorted(prices, key=lambda p: (-round(prices[p][0], 12), len(p), p))
        shown = [p for p in by_rule if not plays_as_shorter(p, prices)]
        harness.expect_equal(f"{where}: the best {top}", ranked, shown[:top])
    else:
        short = max(c for p, (c, *_) in prices.items() if len(p) <= 2)
        # within 1e-12: a tie to 12 decimals goes to the shorter
        if found.best[0].goal_chance < short - 1e-12:
            raise harness.Finding(f"{where}: best found {found.best[0]} below {short!r}, "
                                  f"the best of one and two steps")
    base, balance, goal, loss, table_limit = settings
    try:
        ceiling = ceiling_odds(balance, goal, loss, table_limit, [base])
    except REFUSALS:
        return  # a base unit that no chip can be (not whole cents)
    if found.best[0].goal_chance > ceiling.goal_chance + 1e-9:
        raise harness.Finding(f"{where}: {found.best[0]} above the ceiling {ceiling}")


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
    options = dict(max_steps=max_steps, max_stake=max_stake, top=top)
    if mode:
        options["whole_space_limit"] = mode[0]
    options["seed"] = mode[1] if len(mode) > 1 else 0

    def call():
        try:
            found = search_progressions(*settings, **options)
        except REFUSALS:
            return
        if small:
            check_search(settings, max_steps, max_stake, top, found)
    return call, [options]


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
        return (space_size(args.max_steps, max_stake) <= COMMAND_SPACE
                and grid_balances(args.goal, loss, [args.base_unit]) * args.max_steps
                <= STATE_LIMIT
                and grid_balances(args.goal, loss, chips) <= CEILING_STATES)
    except (TypeError, ValueError, OverflowError, ZeroDivisionError, AttributeError):
        return False


def confined(argument):
    return "/" not in argument and "\\" not in argument and not argument.startswith("~")


def command_case(data):
    argv = [line.decode("utf-8", "surrogateescape") for line in data.split(b"\n")]
    if not all(map(confined, argv)) or not command_small_enough(argv):
        return (lambda: None), []

    def call():
        with contextlib.redirect_stdout(io.StringIO()), \
                contextlib.redirect_stderr(io.StringIO()) as errors:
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
    harness.main(case, instrument=[search_progressions.__module__, cli.__name__,
                                   "support.search_reference"])
