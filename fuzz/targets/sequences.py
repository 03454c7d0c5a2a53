"""Callers' sequences that change while the modules read them, drawn from the bytes: lists,
tuples and support/hostile.py's MeddlingSequence (whose __len__ may lie), holding amounts,
wheel numbers, markers or Meddling numbers, with every read of a meddler counted; at drawn
reads a list is emptied, grown, cut or replaced: the list being read, the one that holds it
or another of the input's lists.

The odds engine (live_chain, live_states, live_plans, ceiling) must answer exactly as it
answers for a plain tuple of what it read, or refuse alike (TypeError or ValueError); the
live run, the scan and the chip search must end with a result or an ordinary exception (the
block removal, which reads its markers afresh through an iterator at each line, is left to
the tests: a page written and read at every input would slow the target down). ASan stops the
fuzzer at any read past a sequence's end or of a freed item; the arguments' reference counts
must come out as they went in."""

import contextlib
import io
import sys

import atheris

import harness
import Quindle
import quindle_odds
from draw import pick
from support.clock import FakeClock
from support.fake_host import HOST_GLOBALS, ORDINARY_ERRORS, FakeHost
from support.hostile import Meddling, MeddlingSequence

REFUSALS = (TypeError, ValueError)


class Drawn:
    """The values of the fuzz bytes, drawn once and then replayed for every run of the
    input: atheris's provider keeps a few bytes now and then, which the leak check of a
    repeated call would take for a leak of the modules."""

    def __init__(self, data):
        self.fdp = atheris.FuzzedDataProvider(data)
        self.values = []
        self.replaying = None

    def ConsumeIntInRange(self, low, high):
        if self.replaying is not None:
            return next(self.replaying)
        value = self.fdp.ConsumeIntInRange(low, high)
        self.values.append(value)
        return value

    def ConsumeBool(self):
        return self.ConsumeIntInRange(0, 1) == 1

    def replay(self):
        self.replaying = iter(self.values)
        return self


class Meddler:
    """The reads of one input's meddlers, and what happens at which: (read, change, list
    number). The lists a change may hit are the input's own: a plain list that a function
    copies at once as it starts, and the items of each MeddlingSequence (whose reads are
    logged), never a list that is copied later, so that what was read stays known."""

    CHANGES = ["clear", "grow", "cut", "replace", "insert"]

    def __init__(self, fdp):
        self.reads = 0
        self.lists = []  # (list, fresh item)
        self.plan = sorted(
            (
                fdp.ConsumeIntInRange(0, 24),
                pick(fdp, self.CHANGES),
                fdp.ConsumeIntInRange(0, 7),
                fdp.ConsumeIntInRange(1, 64),
            )
            for _ in range(fdp.ConsumeIntInRange(0, 3))
        )

    def changeable(self, items, fresh):
        self.lists.append((items, fresh))
        return items

    def __call__(self):
        self.reads += 1
        while self.plan and self.plan[0][0] < self.reads:
            _, change, which, count = self.plan.pop(0)
            if self.lists:
                self.apply(change, *self.lists[which % len(self.lists)], count)

    @staticmethod
    def apply(change, items, fresh, count):
        if change == "clear":
            items.clear()
        elif change == "grow":
            items.extend(fresh() for _ in range(count))
        elif change == "cut":
            del items[count % (len(items) + 1) :]
        elif change == "replace":
            items[:] = [fresh() for _ in range(count % 4)]
        else:
            items[:0] = [fresh() for _ in range(count % 4)]


def container(fdp, meddle, items, fresh, copied_at_start=True):
    """The items as a list, a tuple or a MeddlingSequence; a MeddlingSequence's items may be
    changed, and so may a list that the function copies before it runs any Python code."""
    kind = fdp.ConsumeIntInRange(0, 3)
    if kind == 0:
        return tuple(items)
    if kind == 1:
        return meddle.changeable(list(items), fresh) if copied_at_start else list(items)
    length = pick(fdp, [None, None, 0, 1, 2**40, -1])
    sequence = MeddlingSequence(items, meddle, length)
    meddle.changeable(sequence.items, fresh)
    return sequence


def number(fdp, meddle, low, high):
    value = fdp.ConsumeIntInRange(low, high)
    return Meddling(value, meddle) if fdp.ConsumeIntInRange(0, 5) == 0 else value


def numbers(fdp, meddle, low, high, most=5):
    return [number(fdp, meddle, low, high) for _ in range(fdp.ConsumeIntInRange(0, most))]


def as_read(value, taken):
    """What a function read of `value` (a list as it was when the call started): what a
    meddling sequence handed out, item by item; read again (a progression that the list of
    progressions holds twice), the next of its reads. `taken` counts them."""
    if isinstance(value, MeddlingSequence):
        read = taken.get(id(value), 0)
        taken[id(value)] = read + 1
        items = value.reads[read] if read < len(value.reads) else []
        return tuple(as_read(item, taken) for item in items)
    if isinstance(value, (list, tuple)):
        return tuple(as_read(item, taken) for item in value)
    return value


# ---- the odds engine -----------------------------------------------------------------------


def amounts(fdp):
    """Small settings: the reads, not the solves, are what is fuzzed here."""
    return (
        pick(fdp, [1, 2, 0.5, 5, 0.25, 0]),
        fdp.ConsumeIntInRange(-1, 150),
        fdp.ConsumeIntInRange(-1, 40),
        fdp.ConsumeIntInRange(-1, 80),
    )


def table_limit(fdp):
    return pick(fdp, [None, float("inf"), 5, 20, -1])


def engine(fdp, meddle):
    function = pick(fdp, ["live_chain", "live_states", "live_plans", "ceiling"])
    settings = amounts(fdp)
    if function == "ceiling":
        chips = container(fdp, meddle, numbers(fdp, meddle, 1, 5), lambda: int("2"))
        return function, (*settings[1:], table_limit(fdp), chips)
    if function == "live_plans":
        # A progression is read after others ran Python code: a plain one stays as it is.
        inner = [
            container(
                fdp, meddle, numbers(fdp, meddle, 1, 6), lambda: int("3"), copied_at_start=False
            )
            for _ in range(fdp.ConsumeIntInRange(0, 4))
        ]
        plans = container(fdp, meddle, inner, lambda: [int("4")])
        return function, (*settings, plans, table_limit(fdp))
    progression = container(fdp, meddle, numbers(fdp, meddle, 1, 6), lambda: int("3"))
    return function, (*settings, progression, table_limit(fdp))


def check_engine(function, arguments):
    call = getattr(quindle_odds, function)
    started = [list(a) if isinstance(a, list) else a for a in arguments]
    got = harness.outcome(lambda: call(*arguments))
    refused = harness.raised_type(got)
    if refused is not None and refused not in REFUSALS:
        raise harness.Finding(f"{function} refused with {got!r}")
    taken = {}
    read = tuple(as_read(a, taken) for a in started)
    expected = harness.outcome(lambda: call(*read))
    harness.expect_equal(f"{function}{read!r} as read", got, expected)


# ---- the strategy ----------------------------------------------------------------------


def with_host(fdp, work, **answers):
    """`work` as a call on a fake host whose operations answer `answers` first."""
    budget = fdp.ConsumeIntInRange(1, 200)
    return lambda: run_with_host(budget, work, answers)


def run_with_host(budget, work, answers):
    host = FakeHost(
        {name: [answer] for name, answer in answers.items()}, budget=budget, log_arguments=False
    )
    saved = {name: getattr(Quindle, name) for name in (*HOST_GLOBALS, "time")}
    host.install(FakeClock())
    try:
        return work()
    finally:
        for name, value in saved.items():
            setattr(Quindle, name, value)


def live_run(fdp, meddle):
    progression = container(fdp, meddle, numbers(fdp, meddle, 0, 4), lambda: int("2"))
    number = container(
        fdp,
        meddle,
        [pick(fdp, [1, 5, 7, "FTW Dozen"]), fdp.ConsumeIntInRange(0, 2), progression],
        lambda: int("1"),
    )
    return with_host(
        fdp,
        lambda: Quindle.Quindle_Strategy(
            "casino", "table", "EUR", 1, 100, 5, 20, number, "to@example.org", "v1", False
        ),
    ), [number]


def scan(fdp, meddle):
    last_numbers = meddle.changeable(numbers(fdp, meddle, 0, 36), lambda: int("17"))
    args = [
        pick(fdp, ["Casino", "Stake_us"]),
        "table",
        "USD",
        100,
        100,
        "v1",
        fdp.ConsumeIntInRange(1, 3),
        pick(fdp, [1, 4, 7]),
        last_numbers,
        fdp.ConsumeBool(),
    ]
    return with_host(fdp, lambda: Quindle.scan_n_numbers(*args)), [last_numbers]


def chip_search(fdp, meddle):
    # Chips above the goal are not estimated: the walk over them is what is fuzzed.
    chips = container(fdp, meddle, numbers(fdp, meddle, 1, 9), lambda: int("3"))

    def work():
        with contextlib.redirect_stdout(io.StringIO()):
            return Quindle.Quindle_Optimal_Base_Unit("c", "t", "USD", 100, 0.5, 20, None)

    # the host keeps what it answered, so the chips are not watched
    return with_host(fdp, work, get_base_units=chips), []


OTHERS = [live_run, scan, chip_search]


def build(fdp):
    """(run it, the arguments whose reference counts it must not change, the meddler), new
    objects each time."""
    meddle = Meddler(fdp)
    if fdp.ConsumeBool():
        function, arguments = engine(fdp, meddle)
        return (lambda: check_engine(function, arguments)), arguments, meddle
    work, passed = pick(fdp, OTHERS)(fdp, meddle)

    def run():
        try:
            work()
        except ORDINARY_ERRORS:
            pass

    return run, passed, meddle


def case(data):
    drawn = Drawn(data)
    build(drawn)  # draws every value, in the order each run takes them

    def call():
        # The meddler holds the lists it may change: held here, it outlives the items that
        # refer to it, which a change may drop.
        run, passed, meddle = build(drawn.replay())
        counts = [sys.getrefcount(a) for a in passed]
        run()
        if [sys.getrefcount(a) for a in passed] != counts:
            raise harness.Finding("reference counts of the arguments changed")
        del meddle

    return call, []


if __name__ == "__main__":
    harness.main(case, instrument=[__name__])
