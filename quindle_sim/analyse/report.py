"""The text `analyse` prints, section by section; each function returns its lines.

Chances are shown as percentages with two decimals (quindle_sim.output.text).
"""

from __future__ import annotations

from quindle_sim.analyse.host_analysis import RUNS as HOST_RUNS
from quindle_sim.console.progress import duration
from quindle_sim.exact import plans as odds
from quindle_sim.output.text import INDENT, amount, listed, pct, percent
from quindle_sim.settings.plan import describe

WORDS = odds.OUTCOME_WORDS
SWEEP_CORNER = "goal \\ loss limit"


def amounts(s) -> str:
    return (
        f"base unit {s.base_unit}, balance {s.balance}, goal {s.goal}, loss limit "
        f"{s.max_loss}, table limit {s.table_limit}"
    )


def heading(number: int, title: str) -> list[str]:
    return ["", f"{number}. {title}"]


def header(analysis, run_id, seed, drawn) -> list[str]:
    s = analysis.analysed
    return [
        f"Analysis {run_id}: {describe(s.plan)}; {amounts(s)}",
        f"Table {s.casino} / {s.table}, chips {listed(s.chips)}; seed {seed}"
        + (f" (drawn; repeat with --seed {seed})" if drawn else ""),
    ]


# -- 1. the player's plan -----------------------------------------------------------------


def plan_section(number, exact) -> list[str]:
    plan = exact.plan
    lines = heading(number, "Your plan, exact")
    if plan is None:
        return lines + not_worked_out("the exact figures of your plan")
    lines += [f"{INDENT}{word:<12} {percent(plan.chances[word]):>7} %" for word in WORDS]
    per_unit = (
        "no stake is placed"
        if plan.loss_per_unit_staked is None
        else f"{plan.loss_per_unit_staked:.5f} (the wheel's edge: 1/37 = {odds.WHEEL_EDGE:.5f})"
    )
    lines += [
        f"{INDENT}Expected rounds with a bet: {plan.expected_rounds:.2f}",
        f"{INDENT}Expected amount staked: {amount(plan.expected_staked)}",
        f"{INDENT}Expected final balance: {amount(plan.expected_final_balance)}, an expected "
        f"loss of {amount(plan.expected_loss)}",
        f"{INDENT}Loss per unit staked: {per_unit}",
        f"{INDENT}States of the plan: {plan.states}",
    ]
    return lines + [INDENT + note for note in odds.notes(plan)]


# -- 2. the cross-check ---------------------------------------------------------------------


def cross_check_heading(number, runs) -> list[str]:
    if runs == 0:
        return heading(number, "Cross-check by simulation: none (--runs 0)")
    return heading(
        number,
        f"Cross-check by simulation: {runs} complete Quindle_Strategy runs on the stand-in's table",
    )


def cross_check_result(check, exact, interrupted: bool) -> list[str]:
    lines = []
    if interrupted:
        lines.append(
            f"{INDENT}Interrupted after {check.attempted} of {check.asked} runs"
            + (":" if check.attempted else "; no run finished")
        )
    if check.errors:
        number, first = check.errors[0]
        lines.append(
            f"{INDENT}{len(check.errors)} run(s) ended with an error of the host's "
            f"table and are left out (run {number}: {first})"
        )
    if not check.done:
        return lines
    low, high = check.interval()
    chance = exact.plan.goal_chance
    verdict = (
        "lies inside it"
        if check.holds(chance)
        else "lies outside it (a 95% interval misses the true chance about 1 time in 20; "
        "try another --seed or more --runs)"
    )
    counts = check.counts(WORDS)
    lines += [
        f"{INDENT}Reached the goal: {check.reached()} of {check.done} runs = "
        f"{pct(check.share())} (95% interval {pct(low)} to {pct(high)}); the exact "
        f"{pct(chance)} {verdict}",
        f"{INDENT}Outcomes: " + ", ".join(f"{word} {counts[word]}" for word in WORDS),
        f"{INDENT}Per run: {check.mean('rounds'):.2f} rounds with a bet (exact "
        f"{exact.plan.expected_rounds:.2f}), {check.mean('watched'):.2f} spins watched "
        f"without a bet; {check.seconds:.1f} s",
    ]
    return lines


# -- 3. per chip ------------------------------------------------------------------------------

FIGURE_COLUMNS = (
    f"{'Won %':>7} {'Lost %':>7} {'Table Limit %':>13} {'Tied %':>7} "
    f"{'rounds':>9} {'exp. loss':>9} {'states':>7}"
)


def figures(plan) -> str:
    c = plan.chances
    return (
        f"{percent(c['Won']):>7} {percent(c['Lost']):>7} {percent(c['Table Limit']):>13} "
        f"{percent(c['Tied']):>7} {plan.expected_rounds:>9.2f} "
        f"{amount(plan.expected_loss):>9} {plan.states:>7}"
    )


def chips_section(number, exact, settings) -> list[str]:
    lines = heading(
        number, "Per chip of the table: your plan with that chip as the base unit, exact"
    )
    if exact.plan is None:
        return lines + not_worked_out("the figures per chip")
    lines.append(f"{INDENT}{'chip':<7} {'eligible':<22} {FIGURE_COLUMNS}")
    for row in exact.chips:
        eligible = "yes" if row.eligible else f"no: {row.why_not}"
        shown = (
            figures(row.live)
            if row.live
            else "not worked out: interrupted"
            if row.cut_short
            else f"not worked out: more than {odds.STATE_CAP:,} states"
        )
        marks = [
            m
            for m, holds in (
                ("best", row.chip == exact.best_chip),
                ("your base unit", row.chip == settings.base_unit),
            )
            if holds
        ]
        lines.append(
            f"{INDENT}{str(row.chip):<7} {eligible:<22} {shown}"
            + (f"  <- {', '.join(marks)}" if marks else "")
        )
    if exact.best_chip is None and any(row.eligible and row.cut_short for row in exact.chips):
        lines.append(f"{INDENT}Best chip: none; no eligible chip was worked out")
    elif exact.best_chip is None:
        lines.append(
            f"{INDENT}Best chip: none; no chip is eligible (each is above the goal, "
            f"the balance or the loss limit)"
        )
    else:
        best = next(row for row in exact.chips if row.chip == exact.best_chip)
        lines.append(
            f"{INDENT}Best chip{_of_those_worked_out(exact, 'live')}: {best.chip}, "
            f"which reaches the goal with {pct(best.live.goal_chance)} (your base unit "
            f"{settings.base_unit}: {pct(exact.plan.goal_chance)})"
        )
    return lines


def _of_those_worked_out(exact, plan) -> str:
    missing = any(row.eligible and getattr(row, plan) is None for row in exact.chips)
    return " of the chips worked out" if missing else ""


# -- 4. the host's own analysis -------------------------------------------------------------


def host_heading(number, exact) -> list[str]:
    yours = (
        ""
        if exact.plan is None
        else (f" (your plan reaches the goal with {pct(exact.plan.goal_chance)}, exact)")
    )
    return heading(
        number,
        "What the host's own analysis reports: Quindle_Percentage and "
        "Quindle_Optimal_Base_Unit (the fixed plan, simulated)",
    ) + [
        f"{INDENT}Not your plan: they simulate the module's fixed plan, two base units on "
        f"13-36, tripled after every loss, each win credited round(3 x stake / 2) in whole "
        f"units, whatever target and progression you chose{yours}.",
        f"{INDENT}Each estimate counts {HOST_RUNS:,} simulated runs; beside it the fixed "
        f"plan's exact chance.",
    ]


def exact_fixed(fixed) -> str:
    return (
        "exact: not worked out (too many states)"
        if fixed is None
        else f"exact {pct(fixed.goal_chance)}"
    )


def estimate_line(label, estimate, fixed) -> str:
    from quindle_sim.analyse.interval import interval

    low, high = interval(estimate.reached, HOST_RUNS)
    return (
        f"{INDENT}{label:<16} {estimate.percentage:6.2f} %  (95% interval {pct(low)} to "
        f"{pct(high)})  {exact_fixed(fixed)}  {estimate.seconds:.2f} s"
    )


def not_estimated_line(row) -> str:
    return f"{INDENT}{'chip ' + str(row.chip):<16} not eligible ({row.why_not})"


def host_end(host, exact, interrupted: bool) -> list[str]:
    if interrupted:
        return [
            f"{INDENT}Interrupted: {host.finished} estimate(s) finished"
            + (" (shown above)" if host.finished else "")
        ]
    chip, percentage = host.best
    line = f"{INDENT}Quindle_Optimal_Base_Unit answers chip {chip} at {percentage:.2f} %"
    if not any(row.eligible for row in exact.chips):
        line += " (no chip is eligible: the host then answers its first chip with 0.00 %)"
    elif exact.best_fixed_chip is not None:
        best = next(row for row in exact.chips if row.chip == exact.best_fixed_chip)
        line += (
            f"; by the exact fixed plan the best{_of_those_worked_out(exact, 'fixed')} "
            f"is chip {best.chip} ({pct(best.fixed.goal_chance)})"
        )
    return [line]


def host_skipped() -> list[str]:
    return [f"{INDENT}Skipped (--no-host-analysis)"]


def long_estimate(label, seconds) -> list[str]:
    return [
        f"{INDENT}{label}: about {duration(seconds)} for its {HOST_RUNS:,} simulated runs; "
        f"--no-host-analysis skips the host's estimates, Ctrl+C keeps those finished"
    ]


def not_run(what) -> list[str]:
    return [f"{INDENT}Not run: the analysis was interrupted before {what}"]


def not_worked_out(what) -> list[str]:
    return [f"{INDENT}Not worked out: the analysis was interrupted before {what}"]


# -- 5. the sweeps ----------------------------------------------------------------------------


def progressions_section(number, exact, settings) -> list[str]:
    lines = heading(number, f"Progressions side by side, exact ({amounts(settings)})")
    if not exact.progressions:
        return lines + not_worked_out("the progressions")
    lines.append(f"{INDENT}{'progression':<16} {FIGURE_COLUMNS} {'loss/staked':>11}")
    for plan in exact.progressions:
        per_unit = "-" if plan.loss_per_unit_staked is None else f"{plan.loss_per_unit_staked:.5f}"
        lines.append(f"{INDENT}{listed(plan.progression):<16} {figures(plan)} {per_unit:>11}")
    if "progressions" in exact.unfinished:
        lines += not_worked_out("the rest of the progressions")
    return lines


def sweep_section(number, exact) -> list[str]:
    lines = heading(number, "Sweep of goal and loss limit: chance of reaching the goal (%), exact")
    for sweep in exact.sweeps:
        plan = sweep.plans[0][0]
        lines.append(f"{INDENT}progression {listed(plan.progression)}")
        lines.append(
            f"{INDENT}{SWEEP_CORNER:<18}" + "".join(f"{str(m):>9}" for m in sweep.max_losses)
        )
        for goal, row in zip(sweep.goals, sweep.goal_chances()):
            lines.append(f"{INDENT}{str(goal):<18}" + "".join(f"{percent(c):>9}" for c in row))
    if "sweeps" in exact.unfinished:
        lines += not_worked_out(
            "the sweep" + (" of the rest of the progressions" if exact.sweeps else "")
        )
    return lines
