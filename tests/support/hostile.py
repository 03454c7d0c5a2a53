"""Answers no sound host gives, by kind, for the fake host's scripts; and a
caller's objects that change the lists they sit in while the module reads them.

Each kind builds a fresh object at every answer (no constants, so that the
reference counts of what the host handed out say something). Besides these,
a script names "default" (the sound answer) or "raise" (a HostError).
"""

import operator
import types

from support.fake_host import DEFAULT, HostError


class Hostile:
    """An object without any protocol that would let it pass: every
    comparison, truth test, conversion and hash raises HostError."""

    def _refuse(self, *args):
        raise HostError("no protocol here")

    __eq__ = __ne__ = __lt__ = __le__ = __gt__ = __ge__ = _refuse
    __bool__ = __index__ = __int__ = __float__ = __hash__ = __len__ = _refuse
    __iter__ = __getitem__ = __contains__ = _refuse


HOSTILE = {
    "none": lambda *args: None,
    "text": lambda *args: "".join(["thirty", "-", "seven"]),
    "float whole": lambda *args: float("20.0"),
    "float fraction": lambda *args: float("2.5"),
    "nan": lambda *args: float("nan"),
    "37": lambda *args: int("37"),
    "-1": lambda *args: int("-1"),
    "big int": lambda *args: int("9" * 30),
    "negative float": lambda *args: float("-5.0"),
    "true": lambda *args: True,
    "empty list": lambda *args: [],
    "short list": lambda *args: [float("1.0"), 2, 3],
    "negative chips": lambda *args: [float("-1.0"), -2],
    "text list": lambda *args: ["a" + str(1), "b"],
    "list of pairs": lambda *args: [(float("1.0"), 2)],
    "empty dict": lambda *args: {},
    "odd dict": lambda *args: {float("1.5"): -3, "x": 2},
    "fraction count": lambda *args: {1: float("2.5")},
    "huge count": lambda *args: {1: int("9" * 30)},
    "truthy object": lambda *args: types.SimpleNamespace(),
    "bare object": lambda *args: object(),
    "hostile": lambda *args: Hostile(),
}

KINDS = [*HOSTILE, "raise", "default"]


def entry(kind):
    """The fake host's script entry for an answer named by kind."""
    return DEFAULT if kind == "default" else HostError if kind == "raise" else HOSTILE[kind]


def script(*kinds):
    return [entry(kind) for kind in kinds]


def scripts(answers):
    """{operation: kinds} as the fake host's scripts."""
    return {name: script(*kinds) for name, kinds in answers.items()}


# ---- a caller's objects that change what holds them while the module reads them -------------


class Meddling:
    """A number that, each time the module reads it (a comparison, arithmetic, a conversion,
    a hash), first calls `meddle()`, then answers as `value` would."""

    def __init__(self, value, meddle):
        self.value, self.meddle = value, meddle

    def _as(operation):
        def answer(self, *others):
            self.meddle()
            return operation(
                self.value, *(o.value if isinstance(o, Meddling) else o for o in others)
            )

        return answer

    __eq__ = _as(operator.eq)
    __ne__ = _as(operator.ne)
    __lt__ = _as(operator.lt)
    __le__ = _as(operator.le)
    __gt__ = _as(operator.gt)
    __ge__ = _as(operator.ge)
    __add__ = _as(operator.add)
    __radd__ = _as(lambda value, other: other + value)
    __sub__ = _as(operator.sub)
    __rsub__ = _as(lambda value, other: other - value)
    __mul__ = _as(operator.mul)
    __rmul__ = _as(lambda value, other: other * value)
    __truediv__ = _as(operator.truediv)
    __rtruediv__ = _as(lambda value, other: other / value)
    __round__ = _as(round)
    __index__ = _as(operator.index)
    __int__ = _as(int)
    __float__ = _as(float)
    __bool__ = _as(bool)
    __hash__ = _as(hash)
    del _as

    def __repr__(self):
        return f"Meddling({self.value!r})"


class MeddlingSequence:
    """A sequence of `items` (a list of its own) whose every len() and item read first calls
    `meddle()`; `length`, when given, is what len() says instead of the truth. `reads` keeps
    the items it handed out, one list for each time it was read from item 0 on (an iterator
    starts there); `handed` all of them, in order."""

    def __init__(self, items, meddle=lambda: None, length=None):
        self.items, self.meddle, self.length, self.reads = list(items), meddle, length, []

    def __len__(self):
        self.meddle()
        return len(self.items) if self.length is None else self.length

    def __getitem__(self, index):
        self.meddle()
        item = self.items[index]
        if index == 0 or not self.reads:
            self.reads.append([])
        self.reads[-1].append(item)
        return item

    @property
    def handed(self):
        return [item for read in self.reads for item in read]


def once(action):
    """`action` at the first call only: a sequence that grew at every read would never end."""
    done = []

    def meddle():
        if not done:
            done.append(True)
            action()

    return meddle


# What a meddler does to a list it knows: each leaves it a list, of another size or of other
# objects (the old ones may lose their last owner: a module that kept a borrowed one reads
# freed memory).
CHANGES = {
    "clears": lambda target, fresh: target.clear(),
    "grows": lambda target, fresh: target.extend(fresh() for _ in range(1000)),
    "replaces": lambda target, fresh: target.__setitem__(slice(None), [fresh(), fresh()]),
}


def change(kind, target, fresh):
    """A meddle() that changes `target` once as CHANGES[kind] says, new items from fresh()."""
    return once(lambda: CHANGES[kind](target, fresh))
