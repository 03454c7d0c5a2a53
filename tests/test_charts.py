"""The pictures of `analyse` and `optimise` as a player reads them: each chart is read
back from the matplotlib figure as it is saved (the `drawn` fixture), laid out and drawn,
and held against the figures it shows and the text that prints them."""

import re
from types import SimpleNamespace

import numpy as np
import pytest

from quindle_sim.analyse import charts as analyse_charts, report
from quindle_sim.analyse.host_analysis import Estimate
from quindle_sim.best import charts as best_charts
from quindle_sim.best.amounts import Amounts
from quindle_sim.best.finding import BestFinding
from quindle_sim.console.progress import Progress
from quindle_sim.exact import plans as odds

CHIPS = (0.1, 0.5, 1, 2, 5, 10, 25, 100)


def renderer(figure):
    return figure.canvas.get_renderer()


def inside(inner, outer):
    return (
        outer.x0 <= inner.x0
        and inner.x1 <= outer.x1
        and outer.y0 <= inner.y0
        and inner.y1 <= outer.y1
    )


def finding(
    balance, goal, max_loss, table_limit=500, *, steps=1, most=1, top=1, prefixes=None, search=True
):
    found = BestFinding(Amounts(1, balance, goal, max_loss, table_limit, CHIPS), steps, most, top)
    found.work_out_ceiling()
    if search:
        found.run_search(Progress(), prefixes=prefixes)
    return found


# ---- the ceiling's stakes -----------------------------------------------------------------


def visible_points(axes):
    """Every point the axes draw, in pixels: the lines' vertices, and their segments
    sampled every pixel or so, inside the axes (what lies outside is clipped)."""
    points = []
    for line in axes.lines:
        path = line.get_transform().transform_path(line.get_path())
        vertices = path.vertices
        if line.get_linestyle() not in ("None", "", " "):
            longest = np.max(np.hypot(*np.diff(vertices, axis=0).T), initial=1)
            vertices = path.interpolated(int(longest) + 1).vertices
        box = axes.bbox
        kept = (
            (box.x0 <= vertices[:, 0])
            & (vertices[:, 0] <= box.x1)
            & (box.y0 <= vertices[:, 1])
            & (vertices[:, 1] <= box.y1)
        )
        points.append(vertices[kept])
    return np.concatenate(points)


@pytest.mark.parametrize("table_limit", [500, 6], ids=["README", "binding table limit"])
def test_the_stake_chart_legend_covers_no_point(drawn, tmp_path, table_limit):
    # With a binding table limit the best stakes run along the top of the axes.
    best_charts.stake_chart(
        tmp_path / "stakes.png", finding(100, 20, 60, table_limit, search=False), None
    )
    (figure,) = drawn
    stakes = figure.axes[0]
    legend = stakes.get_legend().get_window_extent(renderer(figure))
    assert len(stakes.get_legend().get_texts()) == (4 if table_limit == 6 else 3)
    for axes in figure.axes:
        points = visible_points(axes)
        covered = (
            (legend.x0 <= points[:, 0])
            & (points[:, 0] <= legend.x1)
            & (legend.y0 <= points[:, 1])
            & (points[:, 1] <= legend.y1)
        )
        assert not covered.any(), points[covered][:5]
    title = figure.get_suptitle()
    assert title.startswith("The ceiling: the best stake for each balance\n")
    assert inside(legend, figure.bbox)
    (title_text,) = [text for text in figure.texts if text.get_text() == title]
    assert not legend.overlaps(title_text.get_window_extent(renderer(figure)))


# ---- the chances of the ceiling, the best progressions and the player's plan --------------


def dots(axes):
    """(chance, its label's text, the dot's extent, the label's extent), top down."""
    found = []
    draw = renderer(axes.figure)
    labels = {round(text.xy[1]): text for text in axes.texts}
    for line in axes.lines:
        if line.get_marker() == "o":
            (x,), (y,) = line.get_data()
            label = labels[round(y)]
            assert label.xy[0] == x
            found.append(
                (x, label.get_text(), line.get_window_extent(draw), label.get_window_extent(draw))
            )
    return found


@pytest.mark.parametrize(
    "case, plan, shown",
    [
        (dict(balance=100, goal=20, max_loss=60, steps=3, most=20, top=10), None, 11),
        (
            dict(balance=100, goal=20, max_loss=60, steps=3, most=20, top=1),
            odds.live_plan(1, 100, 20, 60, [1, 2, 4, 8], table_limit=500),
            3,
        ),
        # the ceiling at 99.86 %: its label needs room past 100 %
        (dict(balance=1000, goal=1, max_loss=900, steps=2, most=5, top=10), None, 11),
        # stopped after a few prefixes: nothing found yet, the bound drawn as a line
        (dict(balance=100, goal=20, max_loss=60, steps=8, most=60, top=5, prefixes=3), None, 1),
    ],
    ids=["optimise", "analyse", "near 100 %", "not proven"],
)
def test_the_chance_chart_spans_the_chances_and_keeps_every_label(
    drawn, tmp_path, case, plan, shown
):
    found = finding(**case)
    best_charts.chance_chart(tmp_path / "chances.png", found, plan, None)
    (figure,) = drawn
    (axes,) = figure.axes
    drawn_dots = dots(axes)
    assert len(drawn_dots) == shown
    values = [x for x, *_ in drawn_dots]
    if not found.search.proven:
        (bound,) = [line for line in axes.lines if line.get_linestyle() == "--"]
        assert bound.get_xdata()[0] == pytest.approx(100 * found.search.upper_bound)
        values.append(bound.get_xdata()[0])
    left, right = axes.get_xlim()
    low, high = min(values), max(values)
    assert left < low and high < right
    if high - low >= 0.5:  # around the values, not from 0: they fill most of the axis
        assert high - low >= 0.5 * (right - left), (left, right, values)
    box = axes.get_window_extent(renderer(figure))
    for x, text, dot, label in drawn_dots:
        assert inside(dot, box) and inside(label, box), text
        decimals = len(text.split(".")[1].rstrip(" %"))
        assert text == f"{x:.{decimals}f} %"
    ticks = [tick for tick in axes.get_xticks() if left <= tick <= right]  # those shown
    assert len(ticks) >= 2 and all(0 <= tick <= 100 for tick in ticks), ticks
    title = axes.get_title().split("\n")[0]
    assert ("progression" in title) == (shown > 1) and ("your plan" in title) == (plan is not None)


# ---- the player's plan per chip ---------------------------------------------------------------


def chip_analysis(estimated):
    """The per-chip figures at the README's amounts, the host having estimated the first
    `estimated` eligible chips (None: its section skipped)."""
    s = SimpleNamespace(base_unit=1, balance=100, goal=20, max_loss=60)
    table = odds.chip_table(CHIPS, 100, 20, 60, [1, 2, 4, 8], table_limit=500)
    exact = SimpleNamespace(
        plan=odds.live_plan(1, 100, 20, 60, [1, 2, 4, 8], table_limit=500),
        chips=table.rows,
        best_chip=table.best_chip,
    )
    host = None
    if estimated is not None:
        eligible = [row for row in table.rows if row.eligible][:estimated]
        host = SimpleNamespace(
            chips=[
                Estimate(row.chip, round(100 * row.fixed.goal_chance, 2), 0.0) for row in eligible
            ]
        )
    return SimpleNamespace(exact=exact, host=host, settings=SimpleNamespace(plan=s))


def printed(analysis):
    """{chip: Won %} of the per-chip table and {chip: exact %} of the host's section, as
    the text gives them (the host's section: an estimate line per chip estimated, in the
    table's order, and a "not eligible" line for each chip it leaves out)."""
    lines = report.chips_section(4, analysis.exact, analysis.settings.plan)
    live = {
        chip: float(won)
        for chip, won in (
            re.match(r" {3}(\S+) +(?:yes|no: [a-z ]+?) +([\d.]+) ", line).groups()
            for line in lines[3:]
            if not line.lstrip().startswith("Best chip")
        )
    }
    fixed = {}
    estimates = {e.base_unit: e for e in analysis.host.chips} if analysis.host else {}
    for row in analysis.exact.chips if analysis.host else ():
        line = (
            report.estimate_line(f"chip {row.chip}", estimates[row.chip], row.fixed)
            if row.chip in estimates
            else report.not_estimated_line(row)
        )
        shown = re.search(r"exact ([\d.]+) %", line)
        if shown:
            fixed[str(row.chip)] = float(shown.group(1))
    return live, fixed


def bars(axes, label):
    """{chip: height} of the bars of the series `label`."""
    chips = [tick.get_text().split("\n")[0] for tick in axes.get_xticklabels()]
    (series,) = [c for c in axes.containers if c.get_label() == label] or [()]
    return {chips[round(bar.get_x() + bar.get_width() / 2)]: bar.get_height() for bar in series}


@pytest.mark.parametrize(
    "estimated, fixed_chips",
    [
        (6, ["0.1", "0.5", "1", "2", "5", "10"]),  # every eligible chip; 25 and 100 are not
        (2, ["0.1", "0.5"]),  # stopped after two estimates
        (None, []),  # --no-host-analysis
    ],
    ids=["estimated", "interrupted", "skipped"],
)
def test_the_chip_chart_draws_the_figures_the_text_prints(drawn, tmp_path, estimated, fixed_chips):
    analysis = chip_analysis(estimated)
    analyse_charts.chip_chart(tmp_path / "chips.png", analysis, None)
    (figure,) = drawn
    (axes,) = figure.axes
    live, fixed = printed(analysis)
    assert sorted(fixed, key=float) == fixed_chips
    drawn_live = bars(axes, "your plan, exact")
    assert set(drawn_live) == set(live) == {str(chip) for chip in CHIPS}
    for chip, height in drawn_live.items():
        assert round(height, 2) == live[chip], chip
    drawn_fixed = bars(axes, "host's fixed plan, exact")
    assert set(drawn_fixed) == set(fixed)
    for chip, height in drawn_fixed.items():
        assert round(height, 2) == fixed[chip], chip
    # each bar of your plan stands over its chip: beside the fixed plan's, or alone
    (yours,) = [c for c in axes.containers if c.get_label() == "your plan, exact"]
    centres = [bar.get_x() + bar.get_width() / 2 for bar in yours]
    assert {round(c - round(c), 2) for c in centres} == ({-0.2} if fixed else {0.0})
