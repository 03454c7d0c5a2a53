"""The stand-in host: table cycle and settlement, chips, reading, storage, chart, log."""

import datetime
import email.utils
import math
import sqlite3
import tracemalloc

import pytest

import _clock
import _storage
import Oddsmill
import Plotvane
import Velmora
from support.clock import frozen_datetime
from support.fresh_python import start_python
from support.paths import HOST_DIR

TableError = Velmora.TableError

C, T = "Casino", "Table 1"


@pytest.fixture(autouse=True)
def host(tmp_path):
    Velmora.reset()
    Velmora.configure(seed=7, data_dir=tmp_path)
    yield Velmora
    Velmora.reset()


def bet(spot, chip, clicks=1, casino=C, table=T):
    """Selects `chip` and places it `clicks` times on spot ("dozen 2", "column 3", "black")."""
    Velmora.click_at_base_unit(casino, table, "USD", chip, 100, 100, "v1")
    kind, _, which = spot.partition(" ")
    for _ in range(clicks):
        if kind == "dozen":
            Velmora.click_on_twelve(casino, table, int(which))
        elif kind == "column":
            Velmora.click_on_column(casino, table, int(which))
        else:
            Velmora.click_on_black(casino, table)


# -- betting cycle and settlement ---------------------------------------------


@pytest.mark.parametrize(
    "spot, number, balance_after",
    [
        ("dozen 1", 12, 102),
        ("dozen 1", 13, 99),
        ("dozen 2", 13, 102),
        ("dozen 3", 36, 102),
        ("dozen 1", 0, 99),
        ("column 1", 34, 102),
        ("column 2", 35, 102),
        ("column 3", 36, 102),
        ("column 1", 35, 99),
        ("column 3", 0, 99),
        ("black", 2, 101),
        ("black", 1, 99),
        ("black", 0, 99),
    ],
)
def test_spin_settles_chips_on_the_table(spot, number, balance_after):
    table = Velmora.configure_table(C, T, balance=100, history=[4, 5], upcoming=[number])
    assert Velmora.can_I_bet(C, T) is True
    bet(spot, 1)
    assert table.balance == 99 and table.chips_on_table == {spot: 100}
    assert Velmora.bet_time_closed(C, T) is True
    assert table.balance == balance_after
    assert table.history == [4, 5, number] and Velmora.result_check(C, T, 1) == number
    assert table.bets == [] and table.rounds[-1].returned_cents == (balance_after - 99) * 100


@pytest.mark.parametrize(
    "chip, clicks, number, cents_after",
    [
        (0.1, 3, 5, 10000 - 30 + 90),  # 0.1 * 3 in floats is not 0.3; cents are exact
        (0.1, 7, 20, 10000 - 70),
        (0.5, 3, 2, 10000 - 150 + 450),
    ],
)
def test_balance_is_exact_in_cents(chip, clicks, number, cents_after):
    table = Velmora.configure_table(C, T, balance=100, upcoming=[number])
    Velmora.can_I_bet(C, T)
    bet("dozen 1", chip, clicks)
    Velmora.bet_time_closed(C, T)
    assert table.balance_cents == cents_after
    assert table.balance == cents_after / 100


def test_cycle_opens_once_and_spins_once_per_close():
    table = Velmora.configure_table(C, T, history=[1], upcoming=[10, 20, 30])
    assert Velmora.can_I_bet(C, T) and Velmora.can_I_bet(C, T)
    assert table.history == [1] and table.betting_open
    Velmora.bet_time_closed(C, T)
    assert not table.betting_open and table.history == [1, 10]
    Velmora.bet_time_closed(C, T)  # the table's round goes on without a bet
    assert table.history == [1, 10, 20]


@pytest.mark.parametrize("kept, numbers", [(None, [1, 2, 3, 4, 5]), (2, [4, 5]), (0, [])])
def test_a_table_keeps_its_latest_spins_and_counts_every_one(kept, numbers):
    table = Velmora.configure_table(C, T, upcoming=[1, 2, 3, 4, 5], rounds_kept=kept)
    for spin in range(5):
        Velmora.can_I_bet(C, T)
        if spin % 2 == 0:
            bet("dozen 1", 1)
        Velmora.bet_time_closed(C, T)
    assert [(r.number, bool(r.bets)) for r in table.rounds] == [(n, n % 2 == 1) for n in numbers]
    assert (table.spin_count, table.spins_with_bets) == (5, 3)
    assert table.history[-5:] == [1, 2, 3, 4, 5]


def test_undo_takes_the_last_chip_back():
    table = Velmora.configure_table(C, T, balance=100)
    Velmora.can_I_bet(C, T)
    bet("dozen 2", 5)
    bet("black", 1)
    Velmora.click_at_undo(C, T, 100, 100)
    assert table.chips_on_table == {"dozen 2": 500} and table.balance == 95
    Velmora.click_at_undo(C, T, 100, 100)
    assert table.bets == [] and table.balance == 100


def test_scripted_false_answers_change_nothing():
    table = Velmora.configure_table(C, T, upcoming=[7], can_bet_false=[1], closed_false=[1])
    assert Velmora.can_I_bet(C, T) is False
    assert not table.betting_open
    assert Velmora.can_I_bet(C, T) is True
    bet("dozen 1", 1)
    history = list(table.history)
    assert Velmora.bet_time_closed(C, T) is False
    assert (
        table.betting_open and table.history == history and table.chips_on_table == {"dozen 1": 100}
    )
    assert Velmora.bet_time_closed(C, T) is True
    assert table.history == history + [7] and table.bets == []


@pytest.mark.parametrize(
    "action, error, message",
    [
        (lambda: Velmora.click_on_twelve(C, T, 1), TableError, "no chip selected"),
        (lambda: bet("dozen 4", 1), ValueError, "dozen must be 1 to 3"),
        (lambda: bet("column 0", 1), ValueError, "column must be 1 to 3"),
        (lambda: Velmora.click_on_twelve(C, T, True), TypeError, "dozen must be an integer"),
        (lambda: Velmora.click_on_column(C, T, 1.0), TypeError, "column must be an integer"),
        (lambda: bet("dozen 1", 0.2), ValueError, "chip 0.2 is not on table"),
        (lambda: bet("black", 100, clicks=2), TableError, "does not cover"),
        (lambda: bet("dozen 1", 25, clicks=3), TableError, "above the table maximum 50"),
        (lambda: Velmora.click_at_undo(C, T, 0, 0), TableError, "no chip"),
    ],
)
def test_refused_actions(action, error, message):
    Velmora.configure_table(C, T, balance=150, table_limit=50)
    Velmora.can_I_bet(C, T)
    with pytest.raises(error, match=message):
        action()


@pytest.mark.parametrize(
    "action",
    [
        lambda: bet("dozen 1", 1),
        lambda: Velmora.click_at_undo(C, T, 0, 0),
    ],
)
def test_nothing_moves_while_betting_is_closed(action):
    table = Velmora.configure_table(C, T, balance=100)
    with pytest.raises(TableError, match="betting is closed"):
        action()
    assert table.balance == 100 and table.bets == []


# -- chips -------------------------------------------------------------------


@pytest.mark.parametrize(
    "chips, stake, expected",
    [
        (None, 1, {1: 1}),
        (None, 38.7, {25: 1, 10: 1, 2: 1, 1: 1, 0.5: 1, 0.1: 2}),
        (None, 12345.6, {100: 123, 25: 1, 10: 2, 0.5: 1, 0.1: 1}),
        (None, 0.30000000000000004, {0.1: 3}),
        ([1, 3, 4], 6, {3: 2}),  # largest-first would take 4 + 1 + 1
        ([0.25, 1, 5], 7.5, {5: 1, 1: 2, 0.25: 2}),
    ],
)
def test_find_best_combination(chips, stake, expected):
    if chips is not None:
        Velmora.configure(chips=chips)
    combination = Velmora.find_best_combination(C, T, "USD", stake, "v1")
    assert combination == expected
    assert list(combination) == sorted(combination, reverse=True)


@pytest.mark.parametrize("chips", [[0.1, 0.5, 1, 2, 5, 10, 25, 100], [0.2, 0.5, 0.7, 3]])
def test_find_best_combination_is_fewest_and_exact(chips):
    Velmora.configure(chips=chips)
    cents = [round(c * 100) for c in chips]
    fewest = [0] + [math.inf] * 3000
    for amount in range(1, len(fewest)):
        fewest[amount] = min(
            (fewest[amount - c] + 1 for c in cents if c <= amount), default=math.inf
        )
    for amount in range(10, len(fewest), 10):
        stake = round(amount / 100, 2)
        if fewest[amount] == math.inf:
            with pytest.raises(ValueError):
                Velmora.find_best_combination(C, T, "USD", stake, "v1")
            continue
        combination = Velmora.find_best_combination(C, T, "USD", stake, "v1")
        assert sum(combination.values()) == fewest[amount], stake
        assert sum(round(chip * 100) * n for chip, n in combination.items()) == amount


@pytest.mark.parametrize(
    "stake, error, message",
    [
        (0.15, ValueError, r"stake 0\.15 cannot be made exactly from the chips \[0\.1, 0\.5"),
        (0.125, ValueError, "not a whole number of cents"),
        (0, ValueError, "above 0"),
        (-1, ValueError, "above 0"),
        (float("nan"), ValueError, "finite"),
        ("5", TypeError, "must be a number"),
        (True, TypeError, "must be a number"),
    ],
)
def test_find_best_combination_refuses(stake, error, message):
    with pytest.raises(error, match=message):
        Velmora.find_best_combination(C, T, "USD", stake, "v1")


def test_chip_list_and_table_limits():
    Velmora.configure(chips=[0.5, 2, 10], table_limit=300)
    units = Velmora.get_base_units(C, T, "EUR")
    units.append(99)  # a new list each time
    assert Velmora.get_base_units(C, T, "EUR") == [0.5, 2, 10]
    limits = Velmora.max_bets(C, T)
    assert len(limits) >= 6 and limits[5] == 300


# -- reading the table ----------------------------------------------------------


def test_result_check_places():
    Velmora.configure_table(C, T, history=[5, 30, 0])
    assert [Velmora.result_check(C, T, k) for k in (1, 2, 3)] == [0, 30, 5]
    with pytest.raises(IndexError, match="shows 3 result"):
        Velmora.result_check(C, T, 4)
    with pytest.raises(ValueError):
        Velmora.result_check(C, T, 0)


def test_prefilled_history_is_seeded_per_table():
    first = [Velmora.result_check(C, T, k) for k in range(1, 13)]
    other = [Velmora.result_check(C, "Table 2", k) for k in range(1, 13)]
    Velmora.reset()
    Velmora.configure(seed=7)
    assert [Velmora.result_check(C, T, k) for k in range(1, 13)] == first
    assert other != first and all(0 <= n <= 36 for n in first + other)


def test_difference_since_last_save():
    Velmora.configure_table(C, T, upcoming=[3, 3])
    Velmora.save_last_results(C, T)
    assert Velmora.is_there_a_difference(C, T) is False
    Velmora.bet_time_closed(C, T)
    assert Velmora.is_there_a_difference(C, T) is True
    Velmora.save_last_results(C, T)
    assert Velmora.is_there_a_difference(C, T) is False
    Velmora.bet_time_closed(C, T)  # the same number again is still a new result here
    assert Velmora.is_there_a_difference(C, T) is True


def test_stake_us_screen_shows_only_the_latest_result():
    table = Velmora.configure_table("Stake_us", T, history=[8], upcoming=[11, 11, 20])
    with pytest.raises(IndexError, match="shows 1 result"):
        Velmora.result_check("Stake_us", T, 2)
    Velmora.save_last_results("Stake_us", T)
    seen = []
    for _ in range(4):  # passes without a bet: a new spin on every second close
        Velmora.can_I_bet("Stake_us", T)
        Velmora.bet_time_closed("Stake_us", T)
        seen.append(Velmora.is_there_a_difference("Stake_us", T))
        Velmora.save_last_results("Stake_us", T)
    assert table.history == [8, 11, 11] and seen == [
        False,
        True,
        False,
        False,
    ]  # 11 twice looks unchanged
    Velmora.can_I_bet("Stake_us", T)
    bet("dozen 2", 1, casino="Stake_us")
    Velmora.bet_time_closed("Stake_us", T)  # chips on the table: it always spins
    assert table.history[-1] == 20 and Velmora.is_there_a_difference("Stake_us", T) is True


def test_light_spells_mute_and_speech():
    Velmora.configure(light_polls=2)
    assert [Velmora.is_light(C, T) for _ in range(4)] == [True, True, False, False]
    assert Velmora.is_light(C, "Table 2") is True
    Velmora.mute(C, T)
    assert Velmora.table(C, T).muted and Velmora.speak_message() is None


@pytest.mark.parametrize(
    "seconds, text", [(0, "0:00:00"), (59, "0:00:59"), (3725, "1:02:05"), (90000, "25:00:00")]
)
def test_format_time(seconds, text):
    assert Velmora.format_time(seconds) == text


@pytest.mark.parametrize("seconds, error", [(-1, ValueError), (1.5, TypeError), (True, TypeError)])
def test_format_time_refuses(seconds, error):
    with pytest.raises(error):
        Velmora.format_time(seconds)


# -- storage and mail -------------------------------------------------------------

RECORD = ["07/03/2025", C, "Quindle", 1, 100.0, 10.0, 102.5, "Won", "0:00:59"]
REPORT = (C, T, "player@example.com", "Won", "USD", 1, 100.0, 102.5, 10.0, "0:00:59", "Quindle")


def test_save_balance_and_save_data_write_database_rows(tmp_path):
    Velmora.save_balance([0, 1, 2])
    Velmora.save_balance([100.0, 99.0, 102.5])
    Velmora.save_data(RECORD)
    with sqlite3.connect(tmp_path / "velmora.sqlite3") as db:
        assert db.execute("SELECT series FROM balances ORDER BY id").fetchall() == [
            ("[0, 1, 2]",),
            ("[100.0, 99.0, 102.5]",),
        ]
        assert db.execute(
            "SELECT date, casino, strategy, base_unit, initial_balance, goal, balance, "
            "result, total_time FROM runs"
        ).fetchall() == [tuple(RECORD)]
    assert Velmora.saved_balances() == [[0, 1, 2], [100.0, 99.0, 102.5]]
    assert Velmora.saved_records() == [
        dict(
            zip(
                [
                    "date",
                    "casino",
                    "strategy",
                    "base_unit",
                    "initial_balance",
                    "goal",
                    "balance",
                    "result",
                    "total_time",
                ],
                RECORD,
            )
        )
    ]


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda: Velmora.save_data(RECORD[:8]), ValueError),
        (lambda: Velmora.save_data("record"), TypeError),
        (lambda: Velmora.save_balance([1, "2"]), TypeError),
        (lambda: Velmora.send_email(C, T, "nobody", *REPORT[3:]), ValueError),
        (lambda: Velmora.send_email(*REPORT, from_addr="@example.org"), ValueError),
    ],
)
def test_storage_refuses_malformed_input(call, error):
    with pytest.raises(error):
        call()
    assert Velmora.saved_records() == [] and Velmora.outbox_files() == []


@pytest.mark.parametrize("from_addr", ["quindle@example.org", None])
def test_send_email_writes_eml_to_outbox(tmp_path, from_addr):
    keywords = {} if from_addr is None else {"from_addr": from_addr}
    Velmora.send_email(*REPORT, **keywords)
    Velmora.send_email(*REPORT, **keywords)
    files = Velmora.outbox_files()
    assert len(files) == 2 and all(f.parent == tmp_path / "outbox" for f in files)
    mail = Velmora.read_mail(files[0])
    assert mail["From"] == (from_addr or Velmora.DEFAULT_FROM_ADDR)
    assert mail["To"] == "player@example.com"
    assert email.utils.parsedate_to_datetime(mail["Date"]) is not None
    assert mail["Subject"] == "Quindle at Casino / Table 1: Won"
    body = mail.get_content()
    for line in [
        "Result: Won",
        "Currency: USD",
        "Initial balance: 100.0",
        "Final balance: 102.5",
        "Goal: 10.0",
        "Duration: 0:00:59",
        "Table: Table 1",
    ]:
        assert line + "\n" in body


def test_storage_answers_with_what_it_wrote(tmp_path):
    first = Velmora.save_balance([0, 1])
    second = Velmora.save_balance([100, 101])
    record = Velmora.save_data(RECORD)
    assert second == first + 1
    assert Velmora.saved_balances(second) == [[100, 101]] and Velmora.saved_balances(99) == []
    assert Velmora.saved_records(record) == Velmora.saved_records()
    Velmora.configure(run_id=7)
    mail = Velmora.send_email(*REPORT)
    assert mail == Velmora.outbox_files()[0] and "-run7-" in mail.name
    assert "Run: 7\n" in Velmora.read_mail(mail).get_content()
    with sqlite3.connect(tmp_path / "velmora.sqlite3") as db:
        assert db.execute("PRAGMA journal_mode").fetchone() == ("wal",)


def test_file_names_never_collide_and_keep_the_order_of_writing(tmp_path, monkeypatch):
    frozen = frozen_datetime(datetime.datetime(2025, 3, 7, 12, 0, 0, 123456))
    monkeypatch.setattr(_storage.datetime, "datetime", frozen)
    written = []
    for run_id in (5, 5, 5, None, None):
        written.append(
            _storage.write_new_file(
                tmp_path, "Quindle", ".eml", lambda file: file.write(b"x"), run_id
            )
        )
    assert len(set(written)) == 5 and sorted(written[:3]) == written[:3]
    assert sorted(written[3:]) == written[3:]
    assert sorted(tmp_path.iterdir()) == sorted(written)  # no temporary file stays


def test_processes_sharing_a_data_folder_lose_nothing(tmp_path):
    code = f"""
import sys
import Velmora
Velmora.configure(data_dir=sys.argv[1])
for _ in range(15):
    Velmora.save_balance([1, 2])
    Velmora.save_data({RECORD!r})
    Velmora.send_email(*{REPORT!r})
"""
    writers = [start_python(tmp_path, code=code, path=[HOST_DIR]) for _ in range(6)]
    assert [writer.wait(timeout=120) for writer in writers] == [0] * 6
    assert len(Velmora.saved_records()) == 90 and len(Velmora.saved_balances()) == 90
    assert len(set(Velmora.outbox_files())) == 90


def test_combination_without_a_table():
    assert Velmora.combination([0.1, 0.5, 1, 25], 38.7) == {25: 1, 1: 13, 0.5: 1, 0.1: 2}
    assert Velmora.combination([1, 5], 0.3) is None
    # coprime chips whose full table of counts would hold two trillion entries
    assert Velmora.combination([250.23, 811001], 0.01) is None
    assert Velmora.combination([250.23, 811001], 500.46) == {250.23: 2}
    assert Velmora.tables() == {}


def test_data_folder_setting(tmp_path, monkeypatch):
    Velmora.reset()  # no configured folder
    monkeypatch.setenv("VELMORA_DATA_DIR", str(tmp_path / "from-env"))
    Velmora.save_data(RECORD)
    assert (tmp_path / "from-env" / "velmora.sqlite3").exists()
    monkeypatch.delenv("VELMORA_DATA_DIR")
    monkeypatch.chdir(tmp_path)
    assert Velmora.data_dir() == tmp_path / "sim-data"
    Velmora.configure(data_dir=tmp_path / "chosen")
    Velmora.send_email(*REPORT)
    assert [f.parent for f in Velmora.outbox_files()] == [tmp_path / "chosen" / "outbox"]


# -- chart ---------------------------------------------------------------------------


def test_chart_records_points_and_run_writes_png(tmp_path, capsys):
    chart = Plotvane.Plotvane("Live Stats", "Quindle", "assets/Velmora_logo.ico", 100.0)
    spins, balances = [0], [100.0]
    chart.update_graph("Quindle", spins, balances, 0)
    spins.append(1)
    balances.append(99.0)
    chart.update_graph("Quindle", spins, balances, 1)
    chart.keep_alive()
    assert chart.update_count == 2 and chart.last_update == ("Quindle", spins, balances, 1)
    assert chart.last_update.spins is spins and chart.last_update.balances is balances
    assert chart.points == [(0, 100.0), (1, 99.0)] and Plotvane.Plotvane.instances == [chart]

    assert chart.run() is None
    assert chart.png_path.parent == tmp_path / "charts"
    assert chart.png_path.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert capsys.readouterr().out == ""  # the caller says where the chart went, once
    Velmora.reset()
    assert Plotvane.Plotvane.instances == []


def test_chart_refuses_series_of_different_lengths():
    chart = Plotvane.Plotvane("Live Stats", "Quindle", "icon.ico", 100.0)
    with pytest.raises(ValueError, match="2 spins but 1 balances"):
        chart.update_graph("Quindle", [0, 1], [100.0], 0)


def test_chart_names_what_it_counts_the_currency_the_run_and_at_the_end_its_outcome(drawn):
    Velmora.configure(run_id=4, chart_caption="FTW Dozen, progression 1,2,4", chart_currency="EUR")
    chart = Plotvane.Plotvane("Live Stats", "Quindle", "icon.ico", 100.0)
    chart.update_graph("Quindle", [0, 1], [100.0, 99.0], 1)
    chart.save_png()  # while the run plays
    Velmora.save_data(RECORD)  # the strategy saves its record, then hands the chart over
    chart.run()
    for figure, title in zip(
        drawn, ["Live Stats: Quindle, run 4\n", f"Live Stats: Quindle, run 4: {RECORD[7]}\n"]
    ):
        (axes,) = figure.axes
        assert axes.get_title() == title + "FTW Dozen, progression 1,2,4"
        assert (axes.get_xlabel(), axes.get_ylabel()) == ("rounds with a bet", "balance (EUR)")


@pytest.mark.parametrize(
    "steps, whole",
    [
        ([min(2**i, 1000000) for i in range(24)], True),  # three lines
        ([1000000 - i for i in range(100)], False),  # more than three: cut
    ],
    ids=["24 steps", "100 steps"],
)
def test_a_long_plan_keeps_the_title_inside_the_chart(drawn, steps, whole):
    caption = "Wait dozen/column, wait 3, progression " + ",".join(map(str, steps))
    Velmora.configure(run_id=123456, chart_caption=caption)
    chart = Plotvane.Plotvane("Live Stats", "Quindle", "icon.ico", 100.0)
    chart.update_graph("Quindle", [0, 1], [100.0, 99.0], 1)
    chart.save_png(note="Table Limit")
    (figure,) = drawn
    (axes,) = figure.axes
    title = axes.title.get_window_extent(figure.canvas.get_renderer())
    assert figure.bbox.x0 <= title.x0 and title.x1 <= figure.bbox.x1, (title, figure.bbox)
    assert axes.bbox.y1 <= title.y0 and title.y1 <= figure.bbox.y1, (title, axes.bbox)
    head, *lines = axes.get_title().split("\n")
    assert head == "Live Stats: Quindle, run 123456: Table Limit"
    # lines break after a comma; the space after one goes with the break
    shown = "".join(lines).replace(" ", "")
    if whole:
        assert len(lines) == 3 and shown == caption.replace(" ", "")
    else:
        kept, last = shown.split("\N{HORIZONTAL ELLIPSIS},")
        assert len(lines) == 3 and last == str(steps[-1])
        assert caption.replace(" ", "").startswith(kept) and kept.endswith(",")
        assert kept.count(",") > 10  # as much as fits, not just the first step


def test_a_chart_cut_short_within_a_round_has_no_repeated_point(drawn):
    chart = Plotvane.Plotvane("Live Stats", "Quindle", "icon.ico", 100.0)
    chart.update_graph("Quindle", [0, 1, 2], [100.0, 99.0, 101.0], 1)
    chart.save_png(last_point=(2, 100.0), note="interrupted")  # the stake booked, no spin
    chart.save_png(last_point=(3, 104.0), note="interrupted")
    (first,), (second,) = (figure.axes for figure in drawn)
    assert list(first.lines[0].get_xdata()) == [0, 1, 2]
    assert list(first.lines[0].get_ydata()) == [100.0, 99.0, 100.0]
    assert list(second.lines[0].get_xdata()) == [0, 1, 2, 3]


@pytest.mark.parametrize(
    "updates, points",
    [
        ([([0], [100.0]), ([0], [100.0]), ([0, 1], [100.0, 99.0])], [(0, 100.0), (1, 99.0)]),
        ([([0], [100.0]), ([3], [100.0])], [(3, 100.0)]),
        ([([0, 1], [100.0, 99.0]), ([0], [100.0])], [(0, 100.0)]),
        (
            [([0, 1], [100.0, 99.0]), ([0, 1, 2], [100.0, 98.0, 101.0])],
            [(0, 100.0), (1, 98.0), (2, 101.0)],
        ),
    ],
    ids=["grown", "another first spin", "shorter", "another last point"],
)
def test_a_chart_shows_the_series_of_its_latest_update(drawn, updates, points):
    chart = Plotvane.Plotvane("Live Stats", "Quindle", "icon.ico", 100.0)
    for spins, balances in updates:
        chart.update_graph("Quindle", spins, balances, 1)
    chart.save_png()
    line = drawn[0].axes[0].lines[0]
    assert chart.points == list(zip(line.get_xdata(), line.get_ydata())) == points


class Watched(list):
    """A list that counts the items read out of it."""

    reads = 0

    def __iter__(self):
        self.reads += len(self)
        return super().__iter__()

    def __getitem__(self, index):
        item = super().__getitem__(index)
        self.reads += len(item) if isinstance(index, slice) else 1
        return item

    def copy(self):
        self.reads += len(self)
        return super().copy()


def test_a_chart_update_takes_only_what_is_new_and_the_png_holds_every_point(drawn):
    # The strategy hands over its whole series every round: a copy per update
    # costs the square of the rounds.
    rounds = 2000
    chart = Plotvane.Plotvane("Live Stats", "Quindle", "icon.ico", 100.0)
    chart.update_graph("Quindle", [0], [100.0], 0)
    spins, balances = Watched(), Watched()
    tracemalloc.start()
    try:
        before = tracemalloc.get_traced_memory()[0]
        for spin in range(rounds):
            spins.append(spin)
            balances.append(100.0 + spin % 7)
            chart.update_graph("Quindle", spins, balances, 1)
            chart.keep_alive()
        kept = tracemalloc.get_traced_memory()[0] - before
    finally:
        tracemalloc.stop()
    assert spins.reads + balances.reads <= 4 * rounds
    assert kept < 1_000_000, f"{rounds} updates kept {kept} bytes"  # a copy each: 32 MB
    chart.run()
    line = drawn[0].axes[0].lines[0]
    assert list(line.get_xdata()) == list(range(rounds))
    assert list(line.get_ydata()) == [100.0 + spin % 7 for spin in range(rounds)]


class FailingFile:
    """A binary file whose write or close fails as on a full disk."""

    def __init__(self, file, fail_at):
        self.file, self.fail_at = file, fail_at

    def write(self, data):
        if self.fail_at == "write":
            raise OSError(28, "No space left on device")
        return self.file.write(data)

    def close(self):
        self.file.close()
        if self.fail_at == "close":
            raise OSError(28, "No space left on device")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __getattr__(self, name):
        return getattr(self.file, name)


@pytest.mark.parametrize("fail_at", ["write", "close"])
@pytest.mark.parametrize(
    "writer, folder",
    [
        (lambda: Velmora.send_email(*REPORT), "outbox"),
        (lambda: Plotvane.Plotvane("Live Stats", "Quindle", "icon.ico", 100.0).run(), "charts"),
    ],
    ids=["mail", "chart"],
)
def test_a_failed_write_leaves_no_file(tmp_path, monkeypatch, writer, folder, fail_at):
    real_open = open
    monkeypatch.setattr(
        _storage, "open", lambda *args: FailingFile(real_open(*args), fail_at), raising=False
    )
    with pytest.raises(OSError, match="No space left"):
        writer()
    assert list((tmp_path / folder).iterdir()) == []


# -- call log, listeners, settings -------------------------------------------------------


def test_call_log_holds_every_operation_in_order():
    Velmora.configure(call_log=None)
    heard = []
    Velmora.listeners.append(lambda *call: heard.append(call))
    Velmora.configure_table(C, T, history=[9])
    Velmora.max_bets(C, T)
    chart = Plotvane.Plotvane("Live Stats", "Quindle", "icon.ico", 50.0)
    spins = [0]
    chart.update_graph("Quindle", spins, [50.0], 0)
    spins.append(1)  # the log keeps what was passed at the time
    chart.keep_alive()
    Velmora.can_I_bet(C, T)
    with pytest.raises(TableError):
        Velmora.click_on_twelve(C, T, 2)  # refused, still logged
    Velmora.result_check(C, T, 1)
    Velmora.send_email(*REPORT, from_addr="q@example.org")
    assert list(Velmora.calls) == [
        ("max_bets", (C, T), {}),
        ("Plotvane", ("Live Stats", "Quindle", "icon.ico", 50.0), {}),
        ("Plotvane.update_graph", ("Quindle", [0], [50.0], 0), {}),
        ("Plotvane.keep_alive", (), {}),
        ("can_I_bet", (C, T), {}),
        ("click_on_twelve", (C, T, 2), {}),
        ("result_check", (C, T, 1), {}),
        ("send_email", REPORT, {"from_addr": "q@example.org"}),
    ]
    assert [
        (name, result) for name, _, _, result in heard if name in ("can_I_bet", "result_check")
    ] == [("can_I_bet", True), ("result_check", 9)]
    assert "click_on_twelve" not in [name for name, *_ in heard]


@pytest.mark.parametrize("settings", [{}, {"call_log": 3}, {"call_log": 0}])
def test_call_log_keeps_the_latest_calls_as_passed_and_counts_every_one(settings):
    Velmora.configure(**settings)
    length = settings.get("call_log", Velmora.CALL_LOG_LENGTH)
    for seconds in range(length + 5):
        Velmora.format_time(seconds)
    series = [100.0]
    Velmora.save_balance(series)
    series.append(99.0)  # not copied: a run's whole series come with each update
    made = [("format_time", (s,), {}) for s in range(length + 5)] + [
        ("save_balance", (series,), {})
    ]
    assert list(Velmora.calls) == made[len(made) - length :]
    assert Velmora.call_names() == [name for name, _, _ in made[len(made) - length :]]
    assert (
        Velmora.call_count("format_time"),
        Velmora.call_count("save_balance"),
        Velmora.call_count("max_bets"),
        Velmora.call_count(),
    ) == (length + 5, 1, 0, length + 6)


def test_reset_and_configure():
    Velmora.configure(chips=[1, 5], balance=40)
    first = Velmora.configure_table(C, T)
    Velmora.configure(chips=[2])  # a table in play keeps its chips
    assert Velmora.get_base_units(C, T, "USD") == [1, 5] and first.balance == 40
    assert Velmora.get_base_units(C, "Table 2", "USD") == [2]
    Velmora.reset()
    assert list(Velmora.calls) == [] and Velmora.call_count() == 0 and Velmora.tables() == {}
    assert Velmora.settings()["chips"] == (0.1, 0.5, 1, 2, 5, 10, 25, 100)
    with pytest.raises(KeyError, match="no table"):
        Velmora.table(C, T)
    Velmora.max_bets(C, T)
    assert Velmora.table(C, T) is not first and Velmora.table(C, T).balance == 1000


def test_table_defaults_stay_put_whatever_is_configured_or_done_to_the_copy():
    Velmora.configure(chips=[2], table_limit=50)
    defaults = Velmora.table_defaults()
    assert defaults["chips"] == (0.1, 0.5, 1, 2, 5, 10, 25, 100) and defaults["table_limit"] == 500
    defaults["chips"] = (1,)
    Velmora.reset()
    assert Velmora.table_defaults()["chips"] == (0.1, 0.5, 1, 2, 5, 10, 25, 100)
    assert Velmora.configure_table(C, T).chip_values == [0.1, 0.5, 1, 2, 5, 10, 25, 100]


@pytest.mark.parametrize(
    "settings, error",
    [
        ({"chip": [1]}, TypeError),
        ({"chips": []}, ValueError),
        ({"chips": [1, 1.0]}, ValueError),
        ({"chips": [0.005]}, ValueError),
        ({"table_limit": 0}, ValueError),
        ({"balance": -1}, ValueError),
        ({"light_polls": -1}, ValueError),
        ({"upcoming": [37]}, ValueError),
        ({"history": [1, True]}, ValueError),
        ({"can_bet_false": [0]}, ValueError),
        ({"spin_every": 0}, ValueError),
        ({"visible": 1.5}, TypeError),
        ({"call_log": -1}, ValueError),
        ({"call_log": True}, TypeError),
        ({"rounds_kept": -1}, ValueError),
    ],
)
def test_configure_refuses_bad_settings(settings, error):
    with pytest.raises(error):
        Velmora.configure(**settings)


def test_configure_table_refuses_global_settings():
    with pytest.raises(TypeError, match="unknown setting"):
        Velmora.configure_table(C, T, seed=3)


# -- wheel and clock ------------------------------------------------------------------------


def test_oddsmill_seed_and_script():
    Oddsmill.seed(11)
    drawn = [Oddsmill.spin_wheel() for _ in range(5000)]
    assert set(drawn) == set(range(37))
    Oddsmill.seed(11)
    Oddsmill.script([0, 36, 5])
    assert Oddsmill.scripted_left() == 3
    assert [Oddsmill.spin_wheel() for _ in range(6)] == [0, 36, 5] + drawn[:3]
    assert Oddsmill.scripted_left() == 0
    with pytest.raises(ValueError):
        Oddsmill.script([1, 37])


def test_scaled_clock_without_real_sleeps():
    clock = Velmora.ScaledClock(math.inf, start=1000.0)
    clock.sleep(7)
    clock.sleep(0.01)
    assert clock.time() == 1007.01
    with pytest.raises(ValueError):
        clock.sleep(-1)
    with pytest.raises(ValueError):
        Velmora.ScaledClock(0)


def test_scaled_clock_moves_by_what_is_slept_only(monkeypatch):
    real = []
    monkeypatch.setattr(_clock._time, "sleep", real.append)
    clock = Velmora.ScaledClock(200, start=0.0)
    clock.sleep(40)
    assert clock.time() == 40 and real == [0.2]  # however long the real sleep took

    def cut_short(seconds):
        raise KeyboardInterrupt

    monkeypatch.setattr(_clock._time, "sleep", cut_short)
    with pytest.raises(KeyboardInterrupt):
        clock.sleep(0.01)
    assert clock.sleeps_done == 1 and 40 <= clock.time() <= 40.01


def test_rounds_keep_the_tables_pace_on_the_clock():
    clock = Velmora.ScaledClock(math.inf, start=0.0)
    Velmora.configure(clock=clock, timing=(15, 20, 5))
    Velmora.configure_table(C, T, balance=100, upcoming=[5, 6, 7], can_bet_false=[4])
    assert Velmora.can_I_bet(C, T) and clock.time() == 0  # a new table opens at once
    bet("dozen 1", 1)
    clock.sleep(1)  # the player's own pause is part of the window
    Velmora.bet_time_closed(C, T)
    assert clock.time() == 15 + 20  # the rest of the window, then the spin
    Velmora.can_I_bet(C, T)
    assert clock.time() == 40  # the result display
    Velmora.can_I_bet(C, T)
    assert clock.time() == 40  # already open
    clock.sleep(30)  # a player slower than the window: it closes at once
    Velmora.bet_time_closed(C, T)
    assert clock.time() == 70 + 20
    assert Velmora.can_I_bet(C, T) is False and clock.time() == 90  # scripted: no time passes
    Velmora.bet_time_closed(C, T)  # the table's round goes on without a bet
    assert clock.time() == 95 + 15 + 20


def test_the_pace_never_changes_the_numbers():
    def history(timing, clock):
        Velmora.reset()
        Velmora.configure(seed=3, clock=clock, timing=timing)
        for _ in range(30):
            Velmora.can_I_bet(C, T)
            Velmora.bet_time_closed(C, T)
        return Velmora.table(C, T).history

    fast = history((0, 0, 0), None)
    assert history((15, 20, 5), Velmora.ScaledClock(math.inf)) == fast
    assert history((1, 1, 1), Velmora.ScaledClock(1e6)) == fast


@pytest.mark.parametrize(
    "settings",
    [
        {"timing": (1, 2)},
        {"timing": (1, -2, 3)},
        {"timing": (1, math.inf, 3)},
        {"clock": object()},
        {"chart_goal": math.nan},
        {"chart_caption": 3},
        {"lock_timeout": 0},
        {"lock_timeout": math.inf},
        {"lock_notice": "stderr"},
    ],
)
def test_configure_refuses_bad_time_and_chart_settings(settings):
    with pytest.raises((TypeError, ValueError)):
        Velmora.configure(**settings)
