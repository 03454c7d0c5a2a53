"""Answers no sound host gives, by kind, for the fake host's scripts.

Each kind builds a fresh object at every answer (no constants, so that the
reference counts of what the host handed out say something). Besides these,
a script names "default" (the sound answer) or "raise" (a HostError).
"""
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
