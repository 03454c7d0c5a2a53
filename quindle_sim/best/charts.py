"""The pictures of the ceiling and the best progressions, one PNG each (both commands):

* ceiling-stake-per-balance.png: the ceiling's stake at each balance, beside the stake that
  reaches the goal with one hit and all that is left above the loss floor, and its chance
  of reaching the goal from each balance;
* goal-chance-best-plans.png: the chance of reaching the goal of the ceiling, the
  progressions found and (in `analyse`) the player's plan, side by side.
"""

from __future__ import annotations

from pathlib import Path

from quindle_sim.output import charts as canvas
from quindle_sim.output.text import listed

STAKE_CHART = "ceiling-stake-per-balance.png"
CHANCE_CHART = "goal-chance-best-plans.png"
BEST_CHART_NAMES = (STAKE_CHART, CHANCE_CHART)
CEILING, FOUND, YOURS = "tab:purple", "tab:green", "tab:blue"
DRAWN_PROGRESSIONS = 20  # a longer --top is in the text, JSON and CSV


def write_best_charts(folder: Path, finding, plan=None, note=None) -> list[Path]:
    """`plan`: the player's (analyse), drawn beside the best."""
    folder = Path(folder)
    written = []
    if finding.ceiling is not None:
        written.append(stake_chart(folder / STAKE_CHART, finding, note))
    if finding.ceiling is not None or finding.best is not None or plan is not None:
        written.append(chance_chart(folder / CHANCE_CHART, finding, plan, note))
    return written


def _title(finding, what, note) -> str:
    a = finding.amounts
    return (
        f"{what}\nbalance {a.balance}, goal {a.goal}, loss limit {a.max_loss}, table "
        f"limit {a.table_limit}" + (f" ({note})" if note else "")
    )


def stake_chart(path, finding, note) -> Path:
    c, a = finding.ceiling, finding.amounts
    goal_balance, floor = a.balance + a.goal, a.balance - a.max_loss
    balances = list(c.balances)
    figure = canvas.figure(width=10, height=7)
    stakes, chances = figure.subplots(2, 1, sharex=True, height_ratios=[3, 2])
    # dots: best stakes jump between balances, and a line would fill the area below them
    stakes.plot(
        balances, c.stakes, ".", color=CEILING, markersize=3, zorder=3, label="the ceiling's stake"
    )
    stakes.plot(
        balances,
        [max(0.0, (goal_balance - b) / 2) for b in balances],
        "--",
        color="tab:green",
        linewidth=1,
        label="reaches the goal with one hit",
    )
    stakes.plot(
        balances,
        [b - floor for b in balances],
        ":",
        color="tab:red",
        linewidth=1.2,
        label="all that is left above the loss floor",
    )
    if a.table_limit < max(max(c.stakes, default=0), goal_balance - floor) * 1.1:
        stakes.axhline(a.table_limit, color="grey", linewidth=1, label="table limit")
    top = max(max(c.stakes, default=0) * 1.25, 1)
    stakes.set_ylim(0, top)
    stakes.set_ylabel("stake")
    # Above the axes, under the title: the dots fill any corner inside (a binding table
    # limit puts them along the top).
    stakes.legend(
        fontsize="small",
        loc="lower center",
        bbox_to_anchor=(0.5, 1.0),
        ncols=len(stakes.get_legend_handles_labels()[0]),
        markerscale=2,
    )
    stakes.grid(True, alpha=0.3)
    figure.suptitle(_title(finding, "The ceiling: the best stake for each balance", note))
    chances.plot(balances, [100 * v for v in c.chances], color=CEILING, linewidth=1.5)
    chances.set_ylim(0, 100)
    chances.set_ylabel("chance of reaching\nthe goal from here (%)")
    chances.set_xlabel("balance")
    chances.grid(True, alpha=0.3)
    for axes in (stakes, chances):
        axes.axvline(a.balance, color="black", linestyle="--", linewidth=0.8)
    chances.annotate(
        f"start {a.balance}: {100 * c.goal_chance:.2f} %",
        (a.balance, 100 * c.goal_chance),
        xytext=(6, -14),
        textcoords="offset points",
        fontsize="small",
    )
    return canvas.save(figure, path)


def chance_chart(path, finding, plan, note) -> Path:
    """Dots, not bars: the chances lie close together, so the axis spans them alone (a bar
    from 0 would make 67.33 and 73.70 look alike)."""
    from quindle_sim.best.report import chances_apart, shown_progression

    search = finding.search
    proven = search is not None and search.best_proven
    dots = []  # (label, chance, colour), drawn top down
    if finding.ceiling is not None:
        dots.append(("the ceiling\n(a stake per balance)", finding.ceiling.goal_chance, CEILING))
    found = search.best if search else ()
    found = found[:1] if plan is not None else found[:DRAWN_PROGRESSIONS]
    for rank, progression in enumerate(found, 1):
        label = shown_progression(progression)
        if len(label) > 28:
            label = label[:26] + "..."
        lead = f"#{rank}" if plan is None else ("the best" if proven else "best found")
        dots.append((f"{lead}: {label}", progression.goal_chance, FOUND))
    if plan is not None:
        dots.append((f"your plan: {listed(plan.progression)}", plan.goal_chance, YOURS))
    chances = [100 * chance for _, chance, _ in dots]
    if search is not None and not search.proven:
        chances.append(100 * search.upper_bound)
    decimals = chances_apart([chance / 100 for chance in chances])
    figure = canvas.figure(width=9, height=max(3.2, 1.2 + 0.5 * len(dots)))
    axes = figure.add_subplot()
    positions = list(range(len(dots)))[::-1]
    for y, (_, chance, colour) in zip(positions, dots):
        axes.plot([100 * chance], [y], "o", color=colour, markersize=8, zorder=3)
        axes.annotate(
            f"{100 * chance:.{decimals}f} %",
            (100 * chance, y),
            xytext=(8, 0),
            textcoords="offset points",
            va="center",
            fontsize="small",
        )
    if search is not None and not search.proven:
        axes.axvline(
            100 * search.upper_bound,
            color="grey",
            linestyle="--",
            linewidth=1,
            label="no progression not priced can reach more",
        )
        axes.legend(fontsize="small", loc="lower left")
    low, high = min(chances), max(chances)
    span = max(high - low, 0.5)
    # Room on the right for the labels of the dots, past 100 % too (a dot at 99.9 % keeps
    # its label), but ticks only where a chance can be.
    left, right = low - 0.1 * span, high + 0.35 * span
    axes.set_xlim(left, right)
    axes.set_xticks([tick for tick in axes.get_xticks() if max(0, left) <= tick <= min(100, right)])
    axes.set_ylim(-0.7, len(dots) - 0.3)
    axes.set_yticks(positions, [label for label, _, _ in dots], fontsize="small")
    axes.set_xlabel("chance of reaching the goal (%), exact")
    axes.grid(True, axis="x", alpha=0.3)
    shown = ["the ceiling"] if finding.ceiling is not None else []
    if found and plan is not None:
        shown.append("the best progression" if proven else "the best progression found")
    elif found:
        shown.append(f"the best{'' if search.proven else ' found'} progressions")
    if plan is not None:
        shown.append("your plan")
    what = " and ".join(shown) if len(shown) < 3 else f"{shown[0]}, {shown[1]} and {shown[2]}"
    axes.set_title(_title(finding, f"Chance of reaching the goal: {what}", note), fontsize="medium")
    return canvas.save(figure, path)
