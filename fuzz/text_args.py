"""Arguments written as text, so that a test's own case is a corpus file as it
stands: numbers as Python reads them (int where int() takes the token, else
float(), so "nan", "1e400" and "0.35" too), None, True and False, and anything
else as the text itself."""

WORDS = {"None": None, "True": True, "False": False}


def value(token):
    if token in WORDS:
        return WORDS[token]
    try:
        return int(token)
    except ValueError:
        pass
    try:
        return float(token)
    except ValueError:
        return token


def groups(data, count):
    """`count` groups of values from 'a b c | d e | f' (missing groups empty)."""
    text = data.decode("utf-8", "replace")
    parts = (text.split("|") + [""] * count)[:count]
    return [[value(token) for token in part.replace(",", " ").split()] for part in parts]
