"""The outcome word a live run ends with, from where it stands: the strategy's stop
test before each round and its choice of the word at the end (rules/live_rules.hpp:
may_play and outcome), in Python's arithmetic on the same amounts.

`play` needs it when a run stops after the table has reached its end but before the
strategy saved its record (the host's database locked or full, the last round not
recorded, a stop signal in that instant): the journal then keeps the outcome the table
reached, not "failed" or "interrupted".
"""

from __future__ import annotations


def end_word(balance, step, base_unit, initial_balance, goal, max_loss, table_limit):
    """ "Won", "Lost", "Table Limit" or "Tied" where the run stops at this booked
    balance with this progression step (in base units) to come; None where it plays on.
    `table_limit` is the host's dozen maximum (max_bets()[5]), None for none."""
    initial, goal, max_loss = round(initial_balance, 2), round(goal, 2), round(max_loss, 2)
    unrounded = step * base_unit
    stake = round(unrounded, 2)
    needed = (initial - max_loss) + stake
    if (
        balance >= needed
        and balance < initial + goal
        and (table_limit is None or unrounded <= table_limit)
    ):
        return None
    if balance >= initial + goal:
        return "Won"
    if balance < needed and balance != initial:
        return "Lost"
    if table_limit is not None and stake > table_limit:
        return "Table Limit"
    return "Tied"
