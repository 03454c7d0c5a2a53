"""What `analyse` found, as one JSON document (--json, and the journal's details) and as
CSV rows (--csv), both with chances as numbers from 0 to 1.

The document holds every figure printed, section by section ("plan"; "ceiling", "best",
"covered_whole" and "search" for how far from the best, see quindle_sim.best.document;
"cross_check", "chips", "host", "progressions", "sweeps"), with the settings, the seed
and the status ("done", or "interrupted" / "failed" with the sections that did not finish). The CSV
has one row per figure: its section, plan ("live": the player's; "fixed": the host's),
name and value (with the 95% interval and the number of runs behind a simulated one),
and the settings it was worked out for as columns.
"""

from __future__ import annotations

import csv
import io
import json

from quindle_sim.analyse.host_analysis import RUNS as HOST_RUNS
from quindle_sim.analyse.interval import CONFIDENCE, interval
from quindle_sim.best import document as best_document
from quindle_sim.exact import plans as odds
from quindle_sim.settings.numbers import finite

CSV_COLUMNS = [
    "section",
    "plan",
    "figure",
    "value",
    "low",
    "high",
    "runs",
    "target",
    "wait",
    "progression",
    "base_unit",
    "balance",
    "goal",
    "max_loss",
    "table_limit",
    "seed",
]


def live_figures(plan: odds.LivePlanOdds) -> dict:
    return {
        "chances": dict(plan.chances),
        "goal_chance": plan.goal_chance,
        "expected_rounds_with_a_bet": plan.expected_rounds,
        "watched_spins_modelled": plan.watched_spins_modelled,
        "expected_staked": plan.expected_staked,
        "expected_final_balance": plan.expected_final_balance,
        "expected_loss": plan.expected_loss,
        "loss_per_unit_staked": plan.loss_per_unit_staked,
        "wheel_edge": odds.WHEEL_EDGE,
        "states": plan.states,
    }


def fixed_figures(fixed: odds.FixedPlanOdds | None) -> dict | None:
    if fixed is None:
        return None
    return {
        "chances": dict(fixed.chances),
        "goal_chance": fixed.goal_chance,
        "expected_spins": fixed.expected_spins,
        "expected_staked": fixed.expected_staked,
        "expected_final_balance": fixed.expected_final_balance,
        "expected_loss": fixed.expected_loss,
        "loss_per_unit_staked": fixed.loss_per_unit_staked,
        "states": fixed.states,
    }


def settings_part(analysis) -> dict:
    s = analysis.settings.analysed
    return {
        "casino": s.casino,
        "table": s.table,
        "currency": s.currency,
        "chips": list(s.chips),
        "table_limit": s.table_limit,
        "base_unit": s.base_unit,
        "balance": s.balance,
        "goal": s.goal,
        "max_loss": s.max_loss,
        "target": s.plan.target,
        "wait": s.plan.effective_wait,
        "progression": list(s.plan.progression),
        "goals": list(analysis.settings.goals),
        "max_losses": list(analysis.settings.max_losses),
        "progressions": [list(p) for p in analysis.settings.progressions],
        "runs": analysis.settings.runs,
    }


def cross_check_part(analysis) -> dict | None:
    check = analysis.cross_check
    if check is None:
        return None
    plan = analysis.exact.plan
    exact = plan.goal_chance if plan else None  # None: cut short before the plan
    found = check.interval()
    return {
        "runs_asked": check.asked,
        "runs_done": check.done,
        "runs_with_an_error": [{"run": number, "error": error} for number, error in check.errors],
        "interrupted": check.attempted < check.asked,
        "outcomes": check.counts(odds.OUTCOME_WORDS),
        "reached_the_goal": check.reached(),
        "share": check.share(),
        "interval": list(found) if found else None,
        "confidence": CONFIDENCE,
        "exact_goal_chance": exact,
        "exact_in_interval": check.holds(exact) if plan else None,
        "mean_rounds_with_a_bet": check.mean("rounds"),
        "mean_watched_spins": check.mean("watched"),
        "seconds": check.seconds,
        "final_balances": [[balance, share] for balance, share in check.final_balances().items()]
        if check.done
        else [],
    }


def chips_part(analysis) -> dict:
    exact = analysis.exact
    return {
        "rows": [
            {
                "chip": row.chip,
                "eligible": row.eligible,
                "why_not": row.why_not,
                "live": live_figures(row.live) if row.live else None,
            }
            for row in exact.chips
        ],
        "best_chip": exact.best_chip,
    }


def estimate_part(estimate) -> dict | None:
    if estimate is None:
        return None
    low, high = interval(estimate.reached, HOST_RUNS)
    return {
        "percentage": estimate.percentage,
        "chance": estimate.chance,
        "interval": [low, high],
        "runs": HOST_RUNS,
        "seconds": estimate.seconds,
    }


def host_part(analysis) -> dict:
    host, exact = analysis.host, analysis.exact
    by_chip = {e.base_unit: e for e in host.chips} if host else {}
    return {
        "status": analysis.host_status,
        "plan": "fixed: two base units on 13-36, tripled after every loss, each win credited "
        "round(3 x stake / 2) in whole units",
        "base_unit": {
            "base_unit": analysis.settings.analysed.base_unit,
            "estimate": estimate_part(host.single if host else None),
            "exact_fixed": fixed_figures(exact.fixed),
        },
        "chips": [
            {
                "chip": row.chip,
                "eligible": row.eligible,
                "why_not": row.why_not,
                "estimate": estimate_part(by_chip.get(row.chip)),
                "exact_fixed": fixed_figures(row.fixed),
            }
            for row in exact.chips
        ],
        "answer": (
            {"chip": host.best[0], "percentage": host.best[1], "chance": host.best[1] / 100}
            if host and host.best
            else None
        ),
        "exact_best_chip": exact.best_fixed_chip,
    }


def document(analysis) -> dict:
    """Everything the analysis found, in strict JSON values (no NaN or Infinity)."""
    return finite(_document(analysis))


def _document(analysis) -> dict:
    exact = analysis.exact
    return {
        "analysis": analysis.run_id,
        "journal": str(analysis.journal_path),
        "status": analysis.status,
        "unfinished": analysis.unfinished(),
        "seed": analysis.seed,
        "seed_drawn": analysis.drawn,
        "settings": settings_part(analysis),
        "plan": {
            **live_figures(exact.plan),
            "notes": odds.notes(exact.plan),
            "final_balances": [
                list(pair) for pair in zip(exact.plan.final_balances, exact.plan.final_chances)
            ],
        }
        if exact.plan
        else None,
        **best_document.parts(analysis.best),
        "cross_check": cross_check_part(analysis),
        "chips": chips_part(analysis),
        "host": host_part(analysis),
        "progressions": (
            [{"progression": list(p.progression), **live_figures(p)} for p in exact.progressions]
            if analysis.settings.comparing
            else []
        ),
        "sweeps": [
            {
                "progression": list(sweep.plans[0][0].progression),
                "goals": list(sweep.goals),
                "max_losses": list(sweep.max_losses),
                "goal_chances": sweep.goal_chances(),
            }
            for sweep in exact.sweeps
        ],
        "charts": [str(path) for path in analysis.charts],
    }


# -- CSV ----------------------------------------------------------------------------------


def _live_rows(section, figures, settings, **columns):
    for word, chance in figures["chances"].items():
        yield {
            "section": section,
            "plan": "live",
            "figure": f"chance {word}",
            "value": chance,
            **settings,
            **columns,
        }
    for name, key in (
        ("expected rounds with a bet", "expected_rounds_with_a_bet"),
        ("expected amount staked", "expected_staked"),
        ("expected final balance", "expected_final_balance"),
        ("expected loss", "expected_loss"),
        ("loss per unit staked", "loss_per_unit_staked"),
        ("states", "states"),
    ):
        yield {
            "section": section,
            "plan": "live",
            "figure": name,
            "value": figures[key],
            **settings,
            **columns,
        }


def _estimate_rows(name, estimate, exact_fixed, settings, base_unit):
    fixed = {**settings, "target": "", "wait": "", "progression": "", "base_unit": base_unit}
    if estimate is not None:
        yield {
            "section": "host",
            "plan": "fixed",
            "figure": f"{name} estimate",
            "value": estimate["chance"],
            "low": estimate["interval"][0],
            "high": estimate["interval"][1],
            "runs": estimate["runs"],
            **fixed,
        }
    if exact_fixed is not None:
        yield {
            "section": "host",
            "plan": "fixed",
            "figure": "exact chance of reaching the goal",
            "value": exact_fixed["goal_chance"],
            **fixed,
        }


def csv_rows(doc: dict) -> list[dict]:
    s = doc["settings"]
    plan_columns = {
        "target": s["target"],
        "wait": s["wait"],
        "progression": ",".join(map(str, s["progression"])),
        "base_unit": s["base_unit"],
        "balance": s["balance"],
        "goal": s["goal"],
        "max_loss": s["max_loss"],
        "table_limit": s["table_limit"],
        "seed": doc["seed"],
    }
    rows = list(_live_rows("plan", doc["plan"], plan_columns)) if doc["plan"] else []
    rows += best_document.how_far_rows(doc, plan_columns)
    check = doc["cross_check"]
    if check is not None and check["runs_done"]:
        simulated = {
            "section": "cross-check",
            "plan": "live",
            "runs": check["runs_done"],
            **plan_columns,
        }
        rows.append(
            {
                **simulated,
                "figure": "share reaching the goal",
                "value": check["share"],
                "low": check["interval"][0],
                "high": check["interval"][1],
            }
        )
        rows.append(
            {
                **simulated,
                "figure": "exact chance in the interval",
                "value": "yes" if check["exact_in_interval"] else "no",
            }
        )
        rows += [
            {**simulated, "figure": f"count {word}", "value": count}
            for word, count in check["outcomes"].items()
        ]
        rows.append(
            {
                **simulated,
                "figure": "mean rounds with a bet",
                "value": check["mean_rounds_with_a_bet"],
            }
        )
        rows.append(
            {
                **simulated,
                "figure": "mean spins watched without a bet",
                "value": check["mean_watched_spins"],
            }
        )
    for row in doc["chips"]["rows"]:
        chip_columns = {**plan_columns, "base_unit": row["chip"]}
        rows.append(
            {
                "section": "per chip",
                "plan": "live",
                "figure": "eligible",
                "value": "yes" if row["eligible"] else "no",
                **chip_columns,
            }
        )
        if row["live"] is not None:
            rows += _live_rows("per chip", row["live"], chip_columns)
    if doc["chips"]["best_chip"] is not None:
        rows.append(
            {
                "section": "per chip",
                "plan": "live",
                "figure": "best chip",
                "value": doc["chips"]["best_chip"],
                **plan_columns,
                "base_unit": "",
            }
        )
    host = doc["host"]
    rows += _estimate_rows(
        "Quindle_Percentage",
        host["base_unit"]["estimate"],
        host["base_unit"]["exact_fixed"],
        plan_columns,
        s["base_unit"],
    )
    for row in host["chips"]:
        if row["eligible"]:
            rows += _estimate_rows(
                "Quindle_Optimal_Base_Unit",
                row["estimate"],
                row["exact_fixed"],
                plan_columns,
                row["chip"],
            )
    fixed = {**plan_columns, "target": "", "wait": "", "progression": "", "base_unit": ""}
    if host["answer"] is not None:
        rows.append(
            {
                "section": "host",
                "plan": "fixed",
                "figure": "Quindle_Optimal_Base_Unit answer",
                "value": host["answer"]["chip"],
                "runs": HOST_RUNS,
                **fixed,
            }
        )
    if host["exact_best_chip"] is not None:
        rows.append(
            {
                "section": "host",
                "plan": "fixed",
                "figure": "exact best chip",
                "value": host["exact_best_chip"],
                **fixed,
            }
        )
    for plan in doc["progressions"]:
        rows += _live_rows(
            "progressions", plan, plan_columns, progression=",".join(map(str, plan["progression"]))
        )
    for sweep in doc["sweeps"]:
        for goal, chances in zip(sweep["goals"], sweep["goal_chances"]):
            for max_loss, chance in zip(sweep["max_losses"], chances):
                rows.append(
                    {
                        "section": "sweep",
                        "plan": "live",
                        "figure": "chance Won",
                        "value": chance,
                        **plan_columns,
                        "goal": goal,
                        "max_loss": max_loss,
                        "progression": ",".join(map(str, sweep["progression"])),
                    }
                )
    return rows


def csv_text(doc: dict) -> str:
    buffer = io.StringIO()
    writer = csv.DictWriter(buffer, fieldnames=CSV_COLUMNS, restval="", lineterminator="\n")
    writer.writeheader()
    writer.writerows(csv_rows(doc))
    return buffer.getvalue()


def json_text(doc: dict) -> str:
    return json.dumps(doc, indent=1, allow_nan=False) + "\n"
