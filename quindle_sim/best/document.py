"""The ceiling and the best progressions as JSON parts (both commands) and CSV rows, with
chances as numbers from 0 to 1.

JSON parts, top level: `ceiling` (null when not worked out, `ceiling_why_not` says why)
with its chance, expected rounds and loss, and the stake and chance for each balance of
its grid; `best`, the rows found, best first; `proven`, whether no progression of the space
not priced can beat them (`covered_whole` says the same: every progression is priced or
bounded below the list); `upper_bound`, the highest chance any progression of the space not
priced could have (the best's when proven); `search`, how it went.
"""

from __future__ import annotations

import csv
import io
import json
import math

from quindle_sim.best.list_rules import TIE_DIGITS
from quindle_sim.exact.plans import WHEEL_EDGE
from quindle_sim.output.text import listed


def finite(value):
    """Strict JSON has no NaN or Infinity: such a figure is written as null."""
    if isinstance(value, float) and not math.isfinite(value):
        return None
    if isinstance(value, dict):
        return {key: finite(item) for key, item in value.items()}
    if isinstance(value, (list, tuple)):
        return [finite(item) for item in value]
    return value


def ceiling_part(finding) -> dict | None:
    c = finding.ceiling
    if c is None:
        return None
    return {
        "goal_chance": c.goal_chance,
        "expected_rounds_with_a_bet": c.expected_rounds,
        "expected_loss": c.expected_loss,
        "step": c.step,
        "states": c.states,
        "balances": list(c.balances),
        "stakes": list(c.stakes),
        "goal_chances": list(c.chances),
    }


def progression_part(rank, plan) -> dict:
    return {
        "rank": rank,
        "progression": list(plan.progression),
        "goal_chance": plan.goal_chance,
        "expected_rounds_with_a_bet": plan.expected_rounds,
        "expected_loss": plan.expected_loss,
        "most_staked": plan.most_staked,
        "plays_per_step": list(plan.plays_per_step),
        "states": plan.states,
        "beginning": list(plan.beginning),
        "rarely_played_after": plan.rare_tail,
        "variants_priced": plan.variants,
        "lowest_chance": plan.lowest_chance,
    }


def search_part(finding) -> dict:
    s = finding.search
    return {
        "max_steps": finding.max_steps,
        "max_stake": finding.max_stake,
        "top": finding.top,
        "space_size": s.space_size if s else None,
        "priced": s.priced if s else 0,
        "screened": s.screened if s else 0,
        "proven": bool(s and s.proven),
        "best_proven": bool(s and s.best_proven),
        "upper_bound": s.upper_bound if s else None,
        "stopped": s.stopped if s else None,
        "interrupted": bool(s and s.interrupted),
        "folded": s.folded if s else 0,
        "not_worked_out": s.not_worked_out if s else 0,
        "loss_per_unit_staked": WHEEL_EDGE,
        "tie_digits": TIE_DIGITS,
        "seconds": finding.seconds,
        "why_not": finding.search_why_not,
    }


def parts(finding) -> dict:
    """The top-level keys both commands' documents share; `finding` None: not run."""
    if finding is None:
        return {
            "ceiling": None,
            "ceiling_why_not": "not run",
            "best": [],
            "proven": False,
            "upper_bound": None,
            "covered_whole": False,
            "search": None,
        }
    search = finding.search
    found = search.best if search else ()
    proven = bool(search and search.proven)
    return finite(
        {
            "ceiling": ceiling_part(finding),
            "ceiling_why_not": finding.ceiling_why_not,
            "best": [progression_part(rank, plan) for rank, plan in enumerate(found, 1)],
            "proven": proven,
            "upper_bound": search.upper_bound if search else None,
            "covered_whole": proven,
            "search": search_part(finding),
        }
    )


def strict_json(doc: dict) -> str:
    return json.dumps(finite(doc), indent=1, allow_nan=False) + "\n"


# -- CSV --------------------------------------------------------------------------------------

CSV_COLUMNS = [
    "section",
    "plan",
    "rank",
    "progression",
    "figure",
    "value",
    "at_balance",
    "base_unit",
    "balance",
    "goal",
    "max_loss",
    "table_limit",
    "max_steps",
    "max_stake",
]

_FIGURES = (
    ("chance Won", "goal_chance"),
    ("expected rounds with a bet", "expected_rounds_with_a_bet"),
    ("expected loss", "expected_loss"),
)


def csv_rows(doc: dict) -> list[dict]:
    """`optimise`'s rows: the ceiling's figures and its stake and chance at each balance,
    each progression found with its rank, and how the space was covered."""
    s, search = doc["settings"], doc["search"]
    columns = {
        name: s[name] for name in ("base_unit", "balance", "goal", "max_loss", "table_limit")
    }
    columns.update(max_steps=search["max_steps"], max_stake=search["max_stake"])
    rows = []
    ceiling = doc["ceiling"]
    if ceiling is not None:
        ceiling_row = {"section": "ceiling", "plan": "ceiling", **columns}
        rows += [
            {**ceiling_row, "figure": name, "value": ceiling[key]}
            for name, key in _FIGURES + (("states", "states"), ("grid step", "step"))
        ]
        for balance, stake, chance in zip(
            ceiling["balances"], ceiling["stakes"], ceiling["goal_chances"]
        ):
            rows.append({**ceiling_row, "figure": "stake", "value": stake, "at_balance": balance})
            rows.append(
                {
                    **ceiling_row,
                    "figure": "chance Won from here",
                    "value": chance,
                    "at_balance": balance,
                }
            )
    for plan in doc["best"]:
        found = {
            "section": "best",
            "plan": "progression",
            "rank": plan["rank"],
            "progression": listed(plan["progression"]),
            **columns,
        }
        rows += [
            {**found, "figure": name, "value": plan[key]}
            for name, key in _FIGURES
            + (
                ("most staked in one run of misses", "most_staked"),
                ("variants priced", "variants_priced"),
                ("lowest chance Won of the variants", "lowest_chance"),
            )
        ]
        rows += [
            {**found, "figure": f"plays per run of step {step}", "value": plays}
            for step, plays in enumerate(plan["plays_per_step"], 1)
        ]
    search_row = {"section": "search", "plan": "", **columns}
    rows += [
        {**search_row, "figure": name, "value": search[key]}
        for name, key in (
            ("progressions in the space", "space_size"),
            ("priced", "priced"),
            ("upper bound of the chance Won", "upper_bound"),
            ("folded", "folded"),
            ("loss per unit staked", "loss_per_unit_staked"),
            ("stopped", "stopped"),
        )
    ]
    rows.append({**search_row, "figure": "proven", "value": "yes" if doc["proven"] else "no"})
    return rows


def how_far_rows(doc: dict, plan_columns: dict) -> list[dict]:
    """`analyse`'s rows of the section "How far from the best" (the player's own plan has
    its rows in the section "plan")."""
    rows = []
    base = {**plan_columns, "target": "", "wait": ""}
    if doc["ceiling"] is not None:
        rows += [
            {
                "section": "how far from the best",
                "plan": "ceiling",
                "figure": name,
                "value": doc["ceiling"][key],
                **base,
                "progression": "",
            }
            for name, key in _FIGURES
        ]
    if doc["best"]:
        best = doc["best"][0]
        label = "best" if doc["search"]["best_proven"] else "best found"
        rows += [
            {
                "section": "how far from the best",
                "plan": label,
                "figure": name,
                "value": best[key],
                **base,
                "progression": listed(best["progression"]),
            }
            for name, key in _FIGURES
        ]
    return rows


def csv_text(rows: list[dict], columns=CSV_COLUMNS) -> str:
    buffer = io.StringIO()
    writer = csv.DictWriter(buffer, fieldnames=columns, restval="", lineterminator="\n")
    writer.writeheader()
    writer.writerows(rows)
    return buffer.getvalue()
