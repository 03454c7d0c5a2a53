"""Stand-in for the host chart module (placeholder)."""


class Plotvane:
    pass
