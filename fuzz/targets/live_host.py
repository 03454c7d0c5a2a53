"""The live run, the scan and the FTW follow on a host whose every answer is
drawn from the bytes, with a clock whose sleeps take no time: each call ends
with its result or an ordinary exception, and lets go of every answer."""

import atheris

import harness
import Quindle
from draw import amount, fuzzed_host, pick, spin
from support.clock import FakeClock
from support.fake_host import (
    HOST_GLOBALS,
    ORDINARY_ERRORS,
    assert_answers_released,
)

TARGETS = [
    1,
    2,
    3,
    4,
    5,
    6,
    7,
    "First twelve",
    "Third column",
    "Wait dozen/column",
    "FTW Dozen",
    "FTW Column",
    0,
    8,
    "ftw dozen",
    None,
    2.0,
    True,
]


def live_run(fdp):
    number = [
        pick(fdp, TARGETS),
        fdp.ConsumeIntInRange(-1, 4),
        [amount(fdp, 5) for _ in range(fdp.ConsumeIntInRange(0, 4))],
    ]
    amounts = [amount(fdp) for _ in range(4)]
    args = ["casino", "table", "EUR", *amounts, number, "to@example.org", "v1", fdp.ConsumeBool()]
    return (
        (lambda: Quindle.Quindle_Strategy(*args)),
        [*amounts, number, number[2]],
        lambda result: result is None,
    )


def scan(fdp):
    last_numbers = [spin(fdp) for _ in range(fdp.ConsumeIntInRange(0, 5))]
    balance, initial = amount(fdp), amount(fdp)
    args = [
        pick(fdp, ["Casino", "Stake_us"]),
        "table",
        "USD",
        balance,
        initial,
        "v1",
        pick(fdp, [1, 2, 3, 0, 5, 2.0, "2", 2**70]),
        pick(fdp, TARGETS),
        last_numbers,
        fdp.ConsumeBool(),
    ]
    return (
        (lambda: Quindle.scan_n_numbers(*args)),
        [balance, initial, last_numbers],
        lambda result: result[0] in range(1, 7) and isinstance(result[1], list),
    )


def ftw_follow(fdp):
    given = spin(fdp)
    args = [pick(fdp, TARGETS), "casino", "table", pick(fdp, [True, False, 1, 1.0, None]), given]
    return (
        (lambda: Quindle.get_corresponding_n(*args)),
        [given],
        lambda result: result is None or result in range(1, 7),
    )


ENTRIES = [live_run, scan, ftw_follow]


def case(data):
    def call():
        fdp = atheris.FuzzedDataProvider(data)
        entry = pick(fdp, ENTRIES)
        host = fuzzed_host(fdp, budget=fdp.ConsumeIntInRange(1, 200))
        saved = {name: getattr(Quindle, name) for name in (*HOST_GLOBALS, "time")}
        host.install(FakeClock())
        try:
            run, passed, sound = entry(fdp)
            counts = [harness.sys.getrefcount(obj) for obj in passed]
            try:
                result = run()
            except ORDINARY_ERRORS:
                pass
            else:
                if not sound(result):
                    raise harness.Finding(f"{entry.__name__} returned {result!r}")
                del result
            if [harness.sys.getrefcount(obj) for obj in passed] != counts:
                raise harness.Finding(
                    f"{entry.__name__}: reference counts of its arguments changed"
                )
            if harness.thorough():
                for container in passed:
                    if isinstance(container, list):
                        container.clear()  # the scan's window holds answers
                assert_answers_released(host)
        finally:
            for name, value in saved.items():
                setattr(Quindle, name, value)

    return call, []


if __name__ == "__main__":
    harness.main(case)
