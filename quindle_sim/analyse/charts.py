"""The pictures of `analyse --charts FOLDER`, one PNG each, named by what it shows:

* final-balance-distribution.png: the exact chance of each final balance of the
  player's plan, with the share of the cross-check's runs that ended there;
* goal-chance-per-chip.png: the chance of reaching the goal with each chip as the base
  unit, the player's plan (exact) and, for each chip the host estimates, its estimate
  beside the fixed plan's exact chance;
* ceiling-stake-per-balance.png and goal-chance-best-plans.png: the ceiling's stakes, and
  its chance beside the best progression found and the player's plan (quindle_sim.best.charts);
* goal-chance-heatmap-progression-1-2-4-8.png (one per progression, when sweeping):
  the chance of reaching the goal for every goal and loss limit.

Each file is written whole (quindle_sim.output.files), so a folder shared with another analysis never holds
half a picture.
"""

from __future__ import annotations

from pathlib import Path

from quindle_sim.output import charts as canvas
from quindle_sim.output.text import listed

WON, SHORT, SIMULATED = "tab:green", "tab:red", "black"
LIVE, FIXED, ESTIMATE = "tab:blue", "tab:orange", "black"
FINAL_BALANCE_NAME, PER_CHIP_NAME = "final-balance-distribution.png", "goal-chance-per-chip.png"
ANNOTATED_CELLS = 144  # a larger heatmap is read by its colours and the colour bar


def heatmap_name(progression) -> str:
    return f"goal-chance-heatmap-progression-{'-'.join(map(str, progression))}.png"


def write_charts(folder: Path, analysis, note: str | None = None) -> list[Path]:
    """Every picture of what the analysis has; `note` marks an analysis cut short."""
    folder = Path(folder)
    if analysis.exact.plan is None:  # cut short before the first figure
        return []
    written = [
        final_balance_chart(folder / FINAL_BALANCE_NAME, analysis, note),
        chip_chart(folder / PER_CHIP_NAME, analysis, note),
    ]
    if analysis.best is not None:
        from quindle_sim.best.charts import write_best_charts

        written += write_best_charts(folder, analysis.best, analysis.exact.plan, note)
    for sweep in analysis.exact.sweeps:
        written.append(heatmap(folder / heatmap_name(sweep.plans[0][0].progression), sweep))
    return written


def final_balance_chart(path, analysis, note) -> Path:
    plan, s = analysis.exact.plan, analysis.settings.plan
    start = round(s.balance, 2)
    goal_line, floor = start + round(s.goal, 2), start - round(s.max_loss, 2)
    balances, chances = list(plan.final_balances), [100 * c for c in plan.final_chances]
    figure = canvas.figure()
    axes = figure.add_subplot()
    span = max(balances + [goal_line]) - min(balances + [floor]) or 1
    gaps = [b - a for a, b in zip(balances, balances[1:])]
    width = max(min(gaps + [span]) * 0.8, span / 250)
    axes.bar(
        balances, chances, width=width, color=[WON if b >= goal_line else SHORT for b in balances]
    )
    check = analysis.cross_check
    if check is not None and check.done:
        shares = check.final_balances()
        axes.plot(
            list(shares),
            [100 * v for v in shares.values()],
            "o",
            color=SIMULATED,
            markersize=4,
            label=f"share of the {check.done} simulated runs",
        )
    for level, label, style in (
        (floor, f"loss floor {floor:g}", ":"),
        (start, f"start {start:g}", "--"),
        (goal_line, f"goal {goal_line:g}", "-."),
    ):
        axes.axvline(level, color="grey", linestyle=style, linewidth=1, label=label)
    from matplotlib.patches import Patch

    handles, _ = axes.get_legend_handles_labels()
    handles = [
        Patch(color=WON, label=f"reached the goal: {100 * plan.goal_chance:.2f} % (exact)"),
        Patch(color=SHORT, label=f"stopped short: {100 * (1 - plan.goal_chance):.2f} % (exact)"),
    ] + handles
    axes.set_xlabel("final balance")
    axes.set_ylabel("chance (%)")
    axes.set_title(
        f"Final balance of your plan: progression {listed(s.plan.progression)}, base "
        f"unit {s.base_unit}, balance {s.balance}" + (f" ({note})" if note else "")
    )
    axes.grid(True, axis="y", alpha=0.3)
    axes.legend(handles=handles, fontsize="small", loc="upper center")
    axes.set_ylim(0, max(chances + [1]) * 1.35)
    return canvas.save(figure, path)


def chip_chart(path, analysis, note) -> Path:
    exact, host = analysis.exact, analysis.host
    rows = exact.chips
    estimates = {e.base_unit: e for e in host.chips} if host else {}
    figure = canvas.figure(width=max(9, 1.1 * len(rows) + 2))
    axes = figure.add_subplot()
    positions = range(len(rows))
    live = [100 * r.live.goal_chance if r.live else 0 for r in rows]
    # The text gives a chip's fixed plan only beside the host's estimate of it: no bar
    # for a chip the host does not estimate (not eligible, not reached, or skipped).
    fixed = [
        (p, 100 * r.fixed.goal_chance)
        for p, r in zip(positions, rows)
        if r.chip in estimates and r.fixed is not None
    ]
    beside = 0.2 if fixed else 0.0
    bars = axes.bar(
        [p - beside for p in positions], live, width=0.4, color=LIVE, label="your plan, exact"
    )
    if fixed:
        axes.bar(
            [p + 0.2 for p, _ in fixed],
            [chance for _, chance in fixed],
            width=0.4,
            color=FIXED,
            label="host's fixed plan, exact",
        )
    for bar, row in zip(bars, rows):
        if not row.eligible:  # outside the search for the best chip
            bar.set_alpha(0.35)
        if row.chip == exact.best_chip:
            bar.set_color(WON)
            axes.annotate(
                "best for you",
                (bar.get_x() + bar.get_width() / 2, bar.get_height()),
                ha="center",
                va="bottom",
                fontsize="small",
            )
    shown = [(p, estimates[r.chip]) for p, r in zip(positions, rows) if r.chip in estimates]
    if shown:
        from quindle_sim.analyse.host_analysis import RUNS
        from quindle_sim.analyse.interval import interval

        values = [e.percentage for _, e in shown]
        spans = [interval(e.reached, RUNS) for _, e in shown]
        axes.errorbar(
            [p + 0.2 for p, _ in shown],
            values,
            yerr=[
                [v - 100 * lo for v, (lo, _) in zip(values, spans)],
                [100 * hi - v for v, (_, hi) in zip(values, spans)],
            ],
            fmt="o",
            color=ESTIMATE,
            markersize=4,
            capsize=3,
            label="host's estimate (Quindle_Optimal_Base_Unit), 95% interval",
        )
    labels = []
    for row in rows:
        label = str(row.chip)
        if not row.eligible:
            label += "\nnot eligible"
        if row.cut_short:
            label += "\nnot worked out"
        elif row.live is None or row.fixed is None:
            label += "\ntoo many states"
        labels.append(label)
    axes.set_xticks(list(positions), labels, fontsize="small")
    axes.set_xlabel("chip value as the base unit")
    axes.set_ylabel("chance of reaching the goal (%)")
    axes.set_ylim(0, 112)
    s = analysis.settings.plan
    axes.set_title(
        f"Chance of reaching the goal per chip: balance {s.balance}, goal {s.goal}, "
        f"loss limit {s.max_loss}" + (f" ({note})" if note else "")
    )
    axes.grid(True, axis="y", alpha=0.3)
    axes.legend(fontsize="small", loc="upper left", ncols=3)
    return canvas.save(figure, path)


def heatmap(path, sweep) -> Path:
    chances = [[100 * c for c in row] for row in sweep.goal_chances()]
    columns, rows = len(sweep.max_losses), len(sweep.goals)
    figure = canvas.figure(
        width=min(16, max(7.5, 3 + 0.8 * columns)), height=min(11, max(4.5, 2 + 0.5 * rows))
    )
    axes = figure.add_subplot()
    image = axes.imshow(chances, cmap="viridis", vmin=0, vmax=100, origin="lower", aspect="auto")
    axes.set_xticks(range(columns), [f"{m:g}" for m in sweep.max_losses])
    axes.set_yticks(range(rows), [f"{g:g}" for g in sweep.goals])
    axes.set_xlabel("loss limit")
    axes.set_ylabel("goal")
    if rows * columns <= ANNOTATED_CELLS:
        for i, row in enumerate(chances):
            for j, value in enumerate(row):
                axes.text(
                    j,
                    i,
                    f"{value:.1f}",
                    ha="center",
                    va="center",
                    fontsize="small",
                    color="black" if value > 60 else "white",
                )
    figure.colorbar(image, ax=axes, label="chance of reaching the goal (%)")
    plan = sweep.plans[0][0]
    axes.set_title(
        f"Chance of reaching the goal (exact)\nprogression "
        f"{listed(plan.progression)}, base unit {plan.base_unit}, balance "
        f"{plan.initial_balance}"
    )
    return canvas.save(figure, path)
