"""Whole live runs of Quindle_Strategy on the stand-in host's simulated table."""

import json
import math

import pytest

import Plotvane
import Quindle
import Velmora

pytestmark = pytest.mark.timeout(120)

INITIAL, GOAL, MAX_LOSS = 100, 20, 60
TO_ADDR = "player@example.org"
OUTCOMES = {"Won", "Lost", "Table Limit", "Tied"}

KINDS = {
    "fixed dozen": ("Casino", ["Second twelve", 0, [1, 2, 4]], 1),
    "fixed column": ("Casino", [6, 0, [1, 2, 4]], 1),
    "wait dozen/column": ("Casino", ["Wait dozen/column", 3, [1, 2, 4, 8]], 1),
    "FTW Dozen": ("Casino", ["FTW Dozen", 0, [1, 2, 4]], 0.5),
    "FTW Column": ("Casino", ["FTW Column", 0, [2, 3, 5]], 0.1),
    "Stake_us": ("Stake_us", [7, 2, [1, 2, 4]], 1),
}
SEEDS = [1, 2, 3]


@pytest.fixture
def table_host(monkeypatch, tmp_path):
    Velmora.reset()
    # Every call and spin of the run, for the stakes placed.
    Velmora.configure(data_dir=tmp_path / "data", balance=INITIAL, call_log=None, rounds_kept=None)
    monkeypatch.setattr(Quindle, "time", Velmora.ScaledClock(math.inf))
    monkeypatch.setenv("APPDATA", str(tmp_path / "appdata"))
    monkeypatch.delenv("QUINDLE_FROM_ADDR", raising=False)
    yield tmp_path
    Velmora.reset()


def play(casino, number, base_unit, live):
    return Quindle.Quindle_Strategy(
        casino, "Table 1", "EUR", base_unit, INITIAL, GOAL, MAX_LOSS, number, TO_ADDR, "sim", live
    )


def placed_stakes_in_cents():
    """The stakes the run asked chips for, in the rounds in which it then placed them."""
    stakes, asked = [], None
    for name, args, _ in Velmora.calls:
        if name == "find_best_combination":
            asked = args[3]
        elif name in ("click_on_twelve", "click_on_column") and asked is not None:
            stakes.append(round(asked * 100))
            asked = None
    return stakes


def latest_non_zero(history):
    return next(n for n in reversed(history) if n != 0)


@pytest.mark.parametrize("seed", SEEDS)
@pytest.mark.parametrize("kind", list(KINDS))
def test_run_on_the_simulated_table(table_host, kind, seed):
    casino, number, base_unit = KINDS[kind]
    Velmora.configure(seed=seed)
    live = seed == SEEDS[0]
    assert play(casino, number, base_unit, live) is None

    table = Velmora.table(casino, "Table 1")
    (record,) = Velmora.saved_records()
    spins, balances = Velmora.saved_balances()
    # The run's own books agree with the money that really moved on the table.
    assert record["balance"] == table.balance == balances[-1]
    assert table.net_cents == round((record["balance"] - INITIAL) * 100)
    assert record["result"] in OUTCOMES
    assert (record["result"] == "Won") == (record["balance"] >= INITIAL + GOAL)
    assert {
        k: record[k] for k in ("casino", "strategy", "base_unit", "initial_balance", "goal")
    } == {
        "casino": casino,
        "strategy": "Quindle",
        "base_unit": base_unit,
        "initial_balance": INITIAL,
        "goal": GOAL,
    }
    assert len(spins) == len(balances) and spins[0] == 0

    # Every placed round put exactly its stake on one spot, and nothing stayed on the table.
    rounds = [r for r in table.rounds if r.bets]
    assert [sum(b.cents for b in r.bets) for r in rounds] == placed_stakes_in_cents()
    assert all(len({b.spot for b in r.bets}) == 1 for r in rounds)
    assert table.bets == []
    assert rounds, "the run placed no bet"

    if kind.startswith("FTW"):
        # Each bet follows the dozen or column of the latest non-zero number before it.
        prefilled = len(table.history) - len(table.rounds)
        for index, r in enumerate(table.rounds):
            if not r.bets:
                continue
            n = latest_non_zero(table.history[: prefilled + index])
            want = (
                f"dozen {(n - 1) // 12 + 1}" if kind == "FTW Dozen" else f"column {(n - 1) % 3 + 1}"
            )
            assert r.bets[0].spot == want

    (mail_path,) = Velmora.outbox_files()
    mail = Velmora.read_mail(mail_path)
    assert mail["To"] == TO_ADDR and mail["From"] == "quindle-reports@localhost"
    assert mail["Subject"] == f"Quindle at {casino} / Table 1: {record['result']}"
    assert f"Final balance: {record['balance']}" in mail.get_content()

    names = Velmora.call_names()
    chart_calls = [n for n in names if n.startswith("Plotvane")]
    if live:
        (chart,) = Plotvane.Plotvane.instances
        assert chart.png_path.exists() and names[-1] == "Plotvane.run"
        assert chart.points == list(zip(spins, balances))
    else:
        assert chart_calls == []


def test_run_from_the_saved_form(table_host):
    folder = table_host / "appdata" / "Ostrevan_Roulette"
    folder.mkdir(parents=True)
    form = folder / "form_data.txt"
    form.write_text(
        json.dumps(
            {
                "option_menu_strategy": "Quindle",
                "option_menu_quindle": "Second column",
                "qlWait": "3",
                "QL_progs": "1,2,4",
            }
        )
    )
    Velmora.configure(seed=5)
    play("Casino", 0, 1, False)
    assert form.read_text() == ""
    table = Velmora.table("Casino", "Table 1")
    rounds = [r for r in table.rounds if r.bets]
    assert rounds and {b.spot for r in rounds for b in r.bets} == {"column 2"}
    assert Velmora.saved_records()[0]["balance"] == table.balance
