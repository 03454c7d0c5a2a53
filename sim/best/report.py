"""The text of the ceiling and the best progressions: `optimise` prints it all, `analyse`
the section "How far from the best"; each function returns its lines."""
from __future__ import annotations

import math
import textwrap

from sim.output.text import INDENT, amount, listed, pct, percent

WIDTH = 96
SAMPLED_BALANCES = 9  # stakes shown in the text; the JSON, CSV and chart have them all


def amounts_line(a) -> str:
    return (f"base unit {a.base_unit}, balance {a.balance}, goal {a.goal}, loss limit "
            f"{a.max_loss}, table limit {a.table_limit}; chips {listed(a.chips)}")


def space_words(finding) -> str:
    steps = "1 step" if finding.max_steps == 1 else f"1 to {finding.max_steps} steps"
    return f"progressions of {steps} of 1 to {finding.max_stake} base unit(s)"


def coverage(finding) -> str:
    """How the space was covered: whole ("best of all N"), or by which search ("best found")."""
    search = finding.search
    if search is None:
        return f"not searched ({finding.search_why_not or 'not run'})"
    if search.covered_whole:
        return f"best of all {search.space_size:,} {space_words(finding)}"
    return f"best found: {search.method}"  # the engine's words name the search and its counts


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
    index = min(range(len(ceiling.balances)),
                key=lambda i: abs(ceiling.balances[i] - amounts.balance))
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
        f"{c.expected_rounds:.2f}; expected loss {amount(c.expected_loss)}"]
    lines += wrapped(
        f"Its stake depends on the balance alone: {c.states:,} balances on a grid of "
        f"{c.step:g}, from {c.balances[0]:g} to {c.balances[-1]:g}; at the start "
        f"({a.balance}) it stakes {start_stake(c, a):g}. Of the {betting:,} balances with a "
        f"bet, it stakes what reaches the goal with one hit at {kinds['one hit']:,}, all that "
        f"is left above the loss floor at {kinds['all above the floor']:,}, another amount at "
        f"{kinds['other']:,}: no progression bets like that.")
    if samples and c.balances:
        # round balances where the grid allows: every k-th from the floor, and the last
        every = max(1, math.ceil((len(c.balances) - 1) / (SAMPLED_BALANCES - 1)))
        picked = sorted({*range(0, len(c.balances), every), len(c.balances) - 1})
        lines += wrapped("Stake at balance: " + ", ".join(
            f"{c.balances[i]:g}: {c.stakes[i]:g}" for i in picked))
    return lines


BEST_COLUMNS = (f"{'rank':>4}  {'progression':<24} {'Won %':>7} {'rounds':>9} "
                f"{'exp. loss':>9} {'loss/staked':>11}")


def best_table(finding) -> list[str]:
    search = finding.search
    lines = wrapped(f"{coverage(finding)}; {finding.seconds:.1f} s")
    if search is None or not search.best:
        return lines + [f"{INDENT}No progression was priced."]
    lines.append(f"{INDENT}{BEST_COLUMNS}")
    for rank, plan in enumerate(search.best, 1):
        per_unit = "-" if plan.loss_per_unit_staked is None else f"{plan.loss_per_unit_staked:.5f}"
        lines.append(f"{INDENT}{rank:>4}  {listed(plan.progression):<24} "
                     f"{percent(plan.goal_chance):>7} {plan.expected_rounds:>9.2f} "
                     f"{amount(plan.expected_loss):>9} {per_unit:>11}")
    if search.folded:
        lines += wrapped(f"Longer progressions that play exactly as a shorter one they "
                         f"begin with (their later steps are never played, so the chance is "
                         f"the same) are folded into it ({search.folded:,} of them).")
    return lines


# -- the section of `analyse` ---------------------------------------------------------------

HOW_FAR_TITLE = "How far from the best: the ceiling, the best progression found and your plan"
HOW_FAR_COLUMNS = f"{'plan':<34} {'Won %':>7} {'rounds':>9} {'exp. loss':>9}"


def _how_far_row(label, goal_chance, rounds, loss) -> str:
    return f"{INDENT}{label:<34} {percent(goal_chance):>7} {rounds:>9.2f} {amount(loss):>9}"


def points(higher, lower) -> str:
    gap = 100 * (higher - lower)
    return f"{abs(gap):.2f} points {'below' if gap >= 0 else 'above'}"


def how_far_lines(finding, plan, fixed=None) -> list[str]:
    """The ceiling, the best progression found, the player's plan and the host's fixed plan
    (what Quindle_Percentage estimates; None: not worked out), then the gaps."""
    c, best = finding.ceiling, finding.best
    lines = [f"{INDENT}{HOW_FAR_COLUMNS}"]
    if c is not None:
        lines.append(_how_far_row("the ceiling (a stake per balance)", c.goal_chance,
                                  c.expected_rounds, c.expected_loss))
    if best is not None:
        lines.append(_how_far_row(f"best found: {listed(best.progression)}", best.goal_chance,
                                  best.expected_rounds, best.expected_loss))
    lines.append(_how_far_row(f"your plan: {listed(plan.progression)}", plan.goal_chance,
                              plan.expected_rounds, plan.expected_loss))
    if fixed is not None:
        lines.append(_how_far_row("the host's fixed plan", fixed.goal_chance,
                                  fixed.expected_spins, fixed.expected_loss))
    gaps = []
    if best is not None:
        gaps.append(f"{points(best.goal_chance, plan.goal_chance)} the best progression found")
    if c is not None:
        gaps.append(f"{points(c.goal_chance, plan.goal_chance)} the ceiling")
    if gaps:
        lines += wrapped(f"Your plan reaches the goal {' and '.join(gaps)}.")
    if c is None:
        lines += wrapped(f"The ceiling: not worked out ({finding.ceiling_why_not})")
    if finding.search is None:
        return lines + wrapped(f"The best progression: {coverage(finding)}.")
    return lines + wrapped(f"The best progression: {coverage(finding)} in "
                           f"{finding.seconds:.1f} s; python -m sim optimise searches longer "
                           f"and shows more.")
