"""The rules of the list of best progressions, as `--help` states them: light to import,
so that the command line can say them without loading the engine."""

TIE_DIGITS = 12
"""Chances equal to this many decimals are a tie: the shorter progression ranks first, then
the smaller stakes, step by step."""

RARE_PLAYS = 0.01
"""Progressions that begin alike and differ only from a step on that a run of that beginning
plays less than this often on average are one row."""

DEFAULT_TIME_LIMIT = 60.0
"""Seconds `optimise` searches by default: a player's patience."""
