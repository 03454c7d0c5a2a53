"""Values drawn from the fuzz bytes: amounts, spins, host answers.

Each value is built fresh (no constants), so that reference counts and the
release of host answers say something. An exhausted input draws index 0 of
every table, the sound choice, so that every run comes to an end.
"""

from support.fake_host import DEFAULTS, FakeHost, HostError
from support.hostile import HOSTILE


def pick(fdp, choices):
    return choices[fdp.ConsumeIntInRange(0, len(choices) - 1)]


# Amounts where the plans' rules have edges: cents, half cents that round,
# zero and below, huge and not finite, ints that no double holds, bools,
# the edge of exact cents.
AMOUNTS = [
    lambda fdp: int(str(fdp.ConsumeIntInRange(1, 200))),
    lambda fdp: fdp.ConsumeIntInRange(1, 20000) / 100,
    lambda fdp: fdp.ConsumeIntInRange(1, 2000) / 1000,
    lambda fdp: float(fdp.ConsumeIntInRange(1, 200)),
    lambda fdp: fdp.ConsumeIntInRange(-50, 0) / 4,
    lambda fdp: fdp.ConsumeRegularFloat(),
    lambda fdp: fdp.ConsumeFloat(),
    lambda fdp: int("9" * fdp.ConsumeIntInRange(16, 40)),
    lambda fdp: fdp.ConsumeBool(),
    lambda fdp: int(fdp.ConsumeIntInRange(2**53, 2**64)),
    # Just inside the range of exact cents: a run that starts there leaves it.
    lambda fdp: pick(fdp, [int, float, lambda cents: cents / 100])(
        2**52 // 100 - fdp.ConsumeIntInRange(0, 10**6)
    ),
]


def amount(fdp, kinds=len(AMOUNTS)):
    """One amount, drawn from the first `kinds` kinds."""
    return AMOUNTS[fdp.ConsumeIntInRange(0, kinds - 1)](fdp)


def spin(fdp):
    """A wheel number mostly; now and then what no sound wheel gives."""
    kind = fdp.ConsumeIntInRange(0, 15)
    if kind < 12:
        return fdp.ConsumeIntInRange(0, 36)
    if kind == 12:
        return float(fdp.ConsumeIntInRange(0, 36))
    if kind == 13:
        return fdp.ConsumeIntInRange(-3, 40)
    return pick(fdp, HOSTILE_KINDS)()


HOSTILE_KINDS = list(HOSTILE.values())


def chips(fdp):
    """A list of table chips."""
    return [amount(fdp, 6) for _ in range(fdp.ConsumeIntInRange(0, 4))]


# Answers beyond the hostile kinds: false ones, numbers and containers from the bytes.
def _answer_kinds(fdp):
    return [
        None,  # the sound default
        lambda: False,
        lambda: 0,
        lambda: fdp.ConsumeIntInRange(-2, 40),
        lambda: fdp.ConsumeFloat(),
        lambda: chips(fdp),
        lambda: {
            amount(fdp, 4): fdp.ConsumeIntInRange(-1, 5) for _ in range(fdp.ConsumeIntInRange(0, 3))
        },
        lambda: fdp.ConsumeUnicodeNoSurrogates(fdp.ConsumeIntInRange(0, 8)),
        *HOSTILE_KINDS,
    ]


def fuzzed_host(fdp, *, budget, extra=None):
    """A fake host whose every answer is drawn: the sound one, a raise, or any
    kind above. `extra`: more operations with their sound answers."""
    defaults = {**DEFAULTS, **(extra or {})}
    kinds = _answer_kinds(fdp)

    def drawn(name):
        sound = defaults[name]

        def answer(*args, **kwargs):
            index = fdp.ConsumeIntInRange(0, len(kinds))
            if index == len(kinds):
                raise HostError(f"{name} failed")
            kind = kinds[index]
            if kind is None:
                return sound(*args, **kwargs) if callable(sound) else sound
            return kind() if index < 8 else kind(*args)

        return answer

    return FakeHost(
        defaults={name: drawn(name) for name in defaults}, budget=budget, log_arguments=False
    )
