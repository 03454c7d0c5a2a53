"""The strategy's targets: the labels of the host's settings page, which the
strategy module takes as they are, and the codes its engine takes. The labels are
written here and nowhere else in the tool."""

TARGETS = [
    "First twelve",
    "Second twelve",
    "Third twelve",
    "FTW Dozen",
    "First column",
    "Second column",
    "Third column",
    "FTW Column",
    "Wait dozen/column",
]
FTW_TARGETS = ("FTW Dozen", "FTW Column")  # follow the last spin's dozen or column, no wait
WAIT_TARGET = "Wait dozen/column"  # waits for whichever dozen or column misses long enough
FIXED_TARGETS = tuple(t for t in TARGETS if t not in FTW_TARGETS and t != WAIT_TARGET)
"""The three dozens, then the three columns: codes 1 to 6."""

TARGET_CODES = {
    **{label: code for code, label in enumerate(FIXED_TARGETS, 1)},
    WAIT_TARGET: 7,
    **{label: label for label in FTW_TARGETS},
}
"""What the engine takes for each label: a code, or the label itself for the FTW rules."""
WAIT_CODE = TARGET_CODES[WAIT_TARGET]
