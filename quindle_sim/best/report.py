"""The text of the ceiling and the best progressions: `optimise` prints it all, `analyse`
the section "How far from the best"; each function returns its lines."""

from __future__ import annotations

import math
import textwrap

from quindle_sim.best.list_rules import TIE_DIGITS
from quindle_sim.console import program
from quindle_sim.exact.plans import WHEEL_EDGE
from quindle_sim.output.text import INDENT, amount, cut_list, listed, pct, percent

WIDTH = 96
SAMPLED_BALANCES = 9  # stakes shown in the text; the JSON, CSV and chart have them all
PLAYS_SHOWN = 64  # characters of a row's plays per step: 12 steps or so, whole in the files


def amounts_line(a) -> str:
    return (
        f"base unit {a.base_unit}, balance {a.balance}, goal {a.goal}, loss limit "
        f"{a.max_loss}, table limit {a.table_limit}; chips {listed(a.chips)}"
    )


def space_words(finding) -> str:
    steps = "1 step" if finding.max_steps == 1 else f"1 to {finding.max_steps} steps"
    return f"progressions of {steps} of 1 to {finding.max_stake} base unit(s)"


def chances_apart(chances) -> int:
    """Decimals of a percentage (2 to 10) that print these chances apart, but for those
    equal to 12 decimals (a tie)."""
    distinct = sorted({round(c, 12) for c in chances})
    for decimals in range(2, 11):
        shown = {f"{100 * c:.{decimals}f}" for c in distinct}
        if len(shown) == len(distinct):
            return decimals
    return 10


def percent_of(chance, decimals) -> str:
    return f"{100 * chance:.{decimals}f} %"


def coverage(finding) -> str:
    """What the search proved: the best of the whole space, or the best found and the most
    any progression not priced could have."""
    search = finding.search
    if search is None:
        return f"not searched ({finding.search_why_not or 'not run'})"
    space = f"{search.space_size:,} {space_words(finding)}"
    if search.proven:
        return f"the best of all {space}, proven"
    decimals = chances_apart([search.upper_bound] + [p.goal_chance for p in search.best[:1]])
    best = (
        f"best found {percent_of(search.best[0].goal_chance, decimals)}"
        if search.best
        else "none priced yet"
    )
    proven_best = "; the best is proven, the rest of the list is not" if search.best_proven else ""
    return (
        f"{best}; no progression of the {space} can reach more than "
        f"{percent_of(search.upper_bound, decimals)} ({search.stopped}){proven_best}"
    )


def wrapped(text) -> list[str]:
    return textwrap.wrap(text, WIDTH, initial_indent=INDENT, subsequent_indent=INDENT)


def _near(a, b, step) -> bool:
    return abs(a - b) < step / 2


def stake_kinds(ceiling, amounts) -> dict[str, int]:
    """How many balances the ceiling bets what reaches the goal with one hit, all that is
    left above the loss floor, or another amount (a balance with no possible bet is left out)."""
    goal_balance = amounts.balance + amounts.goal
    floor = amounts.balance - amounts.max_loss
    kinds = {"one hit": 0, "all above the floor": 0, "other": 0}
    for balance, stake in zip(ceiling.balances, ceiling.stakes):
        if stake <= 0:
            continue
        if balance + 2 * stake > goal_balance - ceiling.step / 2:
            kinds["one hit"] += 1
        elif _near(stake, balance - floor, ceiling.step):
            kinds["all above the floor"] += 1
        else:
            kinds["other"] += 1
    return kinds


def start_stake(ceiling, amounts):
    index = min(
        range(len(ceiling.balances)), key=lambda i: abs(ceiling.balances[i] - amounts.balance)
    )
    return ceiling.stakes[index]


def ceiling_lines(finding, *, samples=True) -> list[str]:
    c, a = finding.ceiling, finding.amounts
    if c is None:
        return wrapped(f"The ceiling: not worked out ({finding.ceiling_why_not})")
    kinds = stake_kinds(c, a)
    betting = sum(kinds.values())
    lines = [
        f"{INDENT}Any way of betting: one dozen or column per round, a stake the chips make, "
        f"chosen for each balance",
        f"{INDENT}Reaches the goal: {pct(c.goal_chance)}; expected rounds with a bet "
        f"{c.expected_rounds:.2f}; expected loss {amount(c.expected_loss)}",
    ]
    lines += wrapped(
        f"Its stake depends on the balance alone: {c.states:,} balances on a grid of "
        f"{c.step:g}, from {c.balances[0]:g} to {c.balances[-1]:g}; at the start "
        f"({a.balance}) it stakes {start_stake(c, a):g}. Of the {betting:,} balances with a "
        f"bet, it stakes what reaches the goal with one hit at {kinds['one hit']:,}, all that "
        f"is left above the loss floor at {kinds['all above the floor']:,}, another amount at "
        f"{kinds['other']:,}: no progression bets like that."
    )
    if samples and c.balances:
        # round balances where the grid allows: every k-th from the floor, and the last
        every = max(1, math.ceil((len(c.balances) - 1) / (SAMPLED_BALANCES - 1)))
        picked = sorted({*range(0, len(c.balances), every), len(c.balances) - 1})
        lines += wrapped(
            "Stake at balance: " + ", ".join(f"{c.balances[i]:g}: {c.stakes[i]:g}" for i in picked)
        )
    return lines


RARELY = "|"  # in a row's progression: the steps after it are played rarely


def shown_progression(plan) -> str:
    """The row's best progression, the steps its variants share first; the steps after
    RARELY (if any) a run plays less than once in 100 runs."""
    if not plan.rare_tail or len(plan.beginning) == len(plan.progression):
        return listed(plan.progression)
    rest = plan.progression[len(plan.beginning) :]
    return f"{listed(plan.beginning)}{RARELY}{listed(rest)}"


def plays(plan) -> str:
    return ",".join("<0.01" if 0 < p < 0.005 else f"{p:.2f}" for p in plan.plays_per_step)


def variants(plan, decimals) -> str:
    if plan.variants <= 1:
        return "-"
    return (
        f"{plan.variants:,} priced, {100 * plan.lowest_chance:.{decimals}f} to "
        f"{100 * plan.goal_chance:.{decimals}f}"
    )


def best_table(finding) -> list[str]:
    search = finding.search
    lines = wrapped(
        f"{coverage(finding)}; {search.priced if search else 0:,} priced in {finding.seconds:.1f} s"
        if search
        else coverage(finding)
    )
    if search is None or not search.best:
        return lines + [f"{INDENT}No progression was priced."]
    decimals = chances_apart([p.goal_chance for p in search.best])
    rows = [
        (
            f"{rank}",
            cut_list(shown_progression(p)),
            f"{100 * p.goal_chance:.{decimals}f}",
            f"{p.expected_rounds:.2f}",
            amount(p.expected_loss),
            f"{p.most_staked:g}",
            variants(p, decimals),
            cut_list(plays(p), PLAYS_SHOWN),
        )
        for rank, p in enumerate(search.best, 1)
    ]
    heads = (
        "rank",
        "progression",
        "Won %",
        "rounds",
        "exp. loss",
        "most staked",
        "variants, Won %",
        "plays per run of each step",
    )
    widths = [max(len(h), *(len(r[i]) for r in rows)) for i, h in enumerate(heads)]

    def line(cells):
        left = {1, 6, 7}  # text columns
        return (
            INDENT
            + "  ".join(
                c.ljust(w) if i in left else c.rjust(w)
                for i, (c, w) in enumerate(zip(cells, widths))
            ).rstrip()
        )

    lines += [line(heads)] + [line(r) for r in rows]
    lines += wrapped(
        f"Every unit staked loses the wheel's edge, 1/37 = {WHEEL_EDGE:.5f}, on "
        f'average, whatever the progression; "most staked" is the most one run '
        f"of misses stakes, the money a player needs on the table."
    )
    lines += wrapped(
        f"Ties (chances equal to {TIE_DIGITS} decimals) go to the "
        f"shorter progression, then the smaller stakes. Progressions that differ "
        f"only from a step on that a run plays less than once in 100 runs are one "
        f"row (the steps after {RARELY} are played that rarely), shown with its "
        f"best."
    )
    if search.folded:
        lines += wrapped(
            f"{search.folded:,} progressions play exactly as a shorter one, or "
            f"one with smaller stakes (a step never placed), and are folded "
            f"into it."
        )
    return lines


# -- the section of `analyse` ---------------------------------------------------------------

HOW_FAR_TITLE = "How far from the best: the ceiling, the best progression and your plan"


def _how_far_row(label, goal_chance, rounds, loss, width) -> str:
    return f"{INDENT}{label:<{width}} {percent(goal_chance):>7} {rounds:>9.2f} {amount(loss):>9}"


def points(higher, lower) -> str:
    gap = 100 * (higher - lower)
    return f"{abs(gap):.2f} points {'below' if gap >= 0 else 'above'}"


def searched_words(finding) -> str:
    """What the search covered, as the section names it: "the best of up to 8 steps of 1
    to 60 units, proven", or the best found with its bound."""
    search = finding.search
    space = (
        f"up to {finding.max_steps} step{'s' if finding.max_steps > 1 else ''} of 1 to "
        f"{finding.max_stake} unit{'s' if finding.max_stake > 1 else ''}"
    )
    if search.best_proven:
        return f"the best of {space}, proven"
    return (
        f"the best found of {space} (not proven: no progression of them can reach more "
        f"than {pct_apart(search)}; {search.stopped})"
    )


def pct_apart(search) -> str:
    decimals = chances_apart([search.upper_bound] + [p.goal_chance for p in search.best[:1]])
    return percent_of(search.upper_bound, decimals)


def how_far_lines(finding, plan, fixed=None) -> list[str]:
    """The ceiling, the best progression of the search, the player's plan and the host's
    fixed plan (what Quindle_Percentage estimates; None: not worked out), then the gaps."""
    c, best = finding.ceiling, finding.best
    proven = finding.search is not None and finding.search.best_proven
    best_label = (
        f"{'the best' if proven else 'best found'}: {cut_list(listed(best.progression))}"
        if best is not None
        else ""
    )
    labels = [
        "the ceiling (a stake per balance)",
        best_label,
        f"your plan: {cut_list(listed(plan.progression))}",
        "the host's fixed plan",
    ]
    width = max(34, *(len(label) for label in labels))
    lines = [f"{INDENT}{'plan':<{width}} {'Won %':>7} {'rounds':>9} {'exp. loss':>9}"]
    if c is not None:
        lines.append(
            _how_far_row(labels[0], c.goal_chance, c.expected_rounds, c.expected_loss, width)
        )
    if best is not None:
        lines.append(
            _how_far_row(
                best_label, best.goal_chance, best.expected_rounds, best.expected_loss, width
            )
        )
    lines.append(
        _how_far_row(labels[2], plan.goal_chance, plan.expected_rounds, plan.expected_loss, width)
    )
    if fixed is not None:
        lines.append(
            _how_far_row(
                labels[3], fixed.goal_chance, fixed.expected_spins, fixed.expected_loss, width
            )
        )
    gaps = []
    if best is not None:
        gaps.append(
            f"{points(best.goal_chance, plan.goal_chance)} "
            f"{'the best progression' if proven else 'the best progression found'}"
        )
    if c is not None:
        gaps.append(f"{points(c.goal_chance, plan.goal_chance)} the ceiling")
    if gaps:
        lines += wrapped(f"Your plan reaches the goal {' and '.join(gaps)}.")
    if c is None:
        lines += wrapped(f"The ceiling: not worked out ({finding.ceiling_why_not})")
    if finding.search is None:
        return lines + wrapped(f"The best progression: {coverage(finding)}.")
    return lines + wrapped(
        f"The progression shown is {searched_words(finding)}, in "
        f"{finding.seconds:.1f} s; {program.of('optimise')} shows the best "
        f"rows of any space."
    )
