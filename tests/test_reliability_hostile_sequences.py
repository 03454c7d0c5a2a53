"""A caller's sequences that change while the module reads them: an item whose reading
empties, grows or replaces the sequence it sits in or the one that holds it, and a __len__
that lies. Every function that takes a sequence ends with a result or an ordinary exception,
never a crash (live_plans read past its list of progressions once one of them emptied it,
and died with signal 11); scripts/test-sanitize.sh runs this file under ASan.

The odds engine reads each sequence once, item by item through its iterator: it answers for
what it read, exactly as for a plain tuple of those items. The strategy reads the caller's
list as it is at each step, as the same Python code would: an item past the new end is an
IndexError there too."""

import os
import re

import pytest

import Quindle
import quindle_odds
from support.hostile import CHANGES, Meddling, MeddlingSequence, change, once

KINDS = list(CHANGES)
AMOUNTS = (1, 100, 20, 60)
FAR_TOO_LONG = 2**40  # a tuple of that many items would take 8 TB


def fresh_step():
    return int("3")


def as_read(value):
    """What the engine read of `value`: the items a meddling sequence handed out."""
    return tuple(value.handed) if isinstance(value, MeddlingSequence) else value


def outcome(call):
    try:
        return call()
    except (TypeError, ValueError) as error:
        return type(error), str(error)


# ---- the odds engine ---------------------------------------------------------------------------
# Each case: (function, arguments, the arguments as the engine read them, worked out after
# the call).


def progressions_changed_by_a_progression(kind):
    plans = []
    first = MeddlingSequence([1, 2], change(kind, plans, lambda: [fresh_step()]))
    plans += [first, [4], [1, 3]]
    before = list(plans)
    return (
        "live_plans",
        (*AMOUNTS, plans, None),
        lambda: (*AMOUNTS, [as_read(p) for p in before], None),
    )


def progression_of_live_plans_changes_itself(kind):
    second = MeddlingSequence([1, 2])
    second.meddle = change(kind, second.items, fresh_step)
    return (
        "live_plans",
        (*AMOUNTS, [[4], second], None),
        lambda: (*AMOUNTS, [[4], as_read(second)], None),
    )


def sequence_changes_itself(function):
    def case(kind):
        numbers = MeddlingSequence([1, 2])
        numbers.meddle = change(kind, numbers.items, fresh_step)
        if function == "ceiling":
            return (
                function,
                (*AMOUNTS[1:], None, numbers),
                lambda: (*AMOUNTS[1:], None, as_read(numbers)),
            )
        return function, (*AMOUNTS, numbers, None), lambda: (*AMOUNTS, as_read(numbers), None)

    return case


ENGINE_CASES = {
    "live_plans, a progression changes the list of progressions": progressions_changed_by_a_progression,
    "live_plans, a progression changes itself": progression_of_live_plans_changes_itself,
    **{
        f"{function}, the sequence changes itself": sequence_changes_itself(function)
        for function in ("live_chain", "live_states", "ceiling")
    },
}


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("case", ENGINE_CASES.values(), ids=ENGINE_CASES)
def test_the_engine_answers_for_what_it_read(case, kind):
    function, arguments, read = case(kind)
    engine = getattr(quindle_odds, function)
    got = outcome(lambda: engine(*arguments))
    assert got == outcome(lambda: engine(*read()))


@pytest.mark.parametrize("function", ["live_chain", "live_states", "live_plans", "ceiling"])
@pytest.mark.parametrize("length", [0, 1, FAR_TOO_LONG, -1])
def test_the_engine_does_not_go_by_len(function, length):
    numbers = MeddlingSequence([1, 2], length=length)
    plain = (1, 2)
    if function == "ceiling":
        arguments, expected = (*AMOUNTS[1:], None, numbers), (*AMOUNTS[1:], None, plain)
    elif function == "live_plans":
        arguments, expected = (*AMOUNTS, [numbers], None), (*AMOUNTS, [plain], None)
    else:
        arguments, expected = (*AMOUNTS, numbers, None), (*AMOUNTS, plain, None)
    engine = getattr(quindle_odds, function)
    assert engine(*arguments) == engine(*expected)


@pytest.mark.parametrize(
    "function, arguments, name",
    [
        ("live_chain", lambda item: (*AMOUNTS, [1, item], None), "progression"),
        ("live_plans", lambda item: (*AMOUNTS, [[1], [item]], None), "progressions[1]"),
        ("ceiling", lambda item: (*AMOUNTS[1:], None, [item]), "chips"),
    ],
)
def test_the_engine_refuses_an_item_of_another_type_before_reading_it(function, arguments, name):
    container = [1, 2]
    item = Meddling(2, once(container.clear))
    with pytest.raises(
        TypeError, match=re.escape(f"argument '{name}' must be an int or a float, not Meddling")
    ):
        getattr(quindle_odds, function)(*arguments(item))
    assert container == [1, 2]  # no __eq__, __index__ or __float__ of it ran


# ---- the strategy and the installer ----------------------------------------------------------


def live_run(number):
    return Quindle.Quindle_Strategy(
        "casino", "table", "EUR", 1, 100, 5, 20, number, "to@example.org", "v1", False
    )


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize(
    "changed, outcomes",
    [
        # the run keeps what it took of the settings; the checks read the progression afresh
        ("settings", {"clears": None, "grows": None, "replaces": None}),
        ("progression", {"clears": IndexError, "grows": None, "replaces": None}),
    ],
)
def test_live_run_with_a_step_that_changes_its_lists(fake_host, kind, changed, outcomes):
    fake_host()
    number, progression = [1, 0], []
    target = number if changed == "settings" else progression
    progression += [Meddling(1, change(kind, target, fresh_step)), 2]
    number.append(progression)
    expected = outcomes[kind]
    if expected is None:
        assert live_run(number) is None
    else:
        with pytest.raises(expected):
            live_run(number)


@pytest.mark.parametrize(
    "length, error",
    [
        (0, ValueError),  # no step: refused as any empty progression
        (-1, ValueError),  # len() itself refuses it
        (FAR_TOO_LONG, IndexError),  # step 3 is past the end, as progression[2] would say
    ],
)
def test_live_run_goes_by_len_as_python_code_does(fake_host, length, error):
    fake_host()
    with pytest.raises(error):
        live_run([1, 0, MeddlingSequence([1, 2], length=length)])


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("casino", ["Casino", "Stake_us"])
def test_scan_with_results_that_change_the_callers_window(fake_host, kind, casino):
    # A window result's comparison (is it 0 to 36?) changes the caller's list while the
    # scan counts misses; off Stake_us the first pass rolls it, at Stake_us it grows.
    fake_host()
    last_numbers = []
    last_numbers.append(Meddling(5, change(kind, last_numbers, fresh_step)))
    code, window = Quindle.scan_n_numbers(
        casino, "table", "USD", 100, 100, "v1", 2, 1, last_numbers, False
    )
    # the host's 20 misses the first dozen twice in a row
    assert code == 1 and window[:2] == [20, 20]


@pytest.mark.parametrize("kind", KINDS)
def test_chip_search_with_a_chip_that_changes_the_hosts_list(fake_host, capsys, kind):
    # No chip is estimated (all above the goal); the answer is the host's list at index 0
    # as it is at the end.
    chips = []
    chips += [Meddling(50, change(kind, chips, lambda: int("70"))), 60]
    fake_host({"get_base_units": [chips]})
    if kind == "clears":
        with pytest.raises(IndexError):
            Quindle.Quindle_Optimal_Base_Unit("c", "t", "USD", 100, 5, 20, None)
        return
    chip, estimate = Quindle.Quindle_Optimal_Base_Unit("c", "t", "USD", 100, 5, 20, None)
    assert (chip is chips[0], estimate) == (True, 0.0)


@pytest.mark.parametrize("kind", KINDS)
def test_live_run_with_chip_counts_that_change_the_hosts_mapping(fake_host, kind):
    answer = {}
    meddle = {
        "clears": answer.clear,
        "grows": lambda: answer.update({chip: 1 for chip in range(2, 1002)}),
        "replaces": lambda: answer.update({1: int("1")}),
    }[kind]
    answer[1] = Meddling(1, once(meddle))
    host = fake_host({"find_best_combination": [answer]})
    live_run([1, 0, [1]])
    # the chips of the first round are those of the answer as it was when asked
    assert host.count("click_at_base_unit") >= 1 and host.count("click_on_twelve") >= 1


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("function", ["delete_blocks_from_html_file", "delete_blocks_from_js_file"])
def test_block_removal_with_markers_that_change(installer, tmp_path, function, kind):
    page = tmp_path / "page.txt"
    page.write_text("a\n<div id=x>\n</div>\nfunction f() {\n}\nb\n")
    markers = MeddlingSequence(["<div id", "function"])
    markers.meddle = change(kind, markers.items, lambda: "".join(["<div", " id"]))
    assert getattr(installer, function)(os.fspath(page), markers) is None
    assert page.read_text().startswith("a\n")
