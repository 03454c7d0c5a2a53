"""The options of `install-page`."""

from __future__ import annotations

from quindle_sim.output.paths import parse_path
from quindle_sim.settings.values import option_type

HELP = "add the strategy's controls to a settings page folder"
DESCRIPTION = (
    "Imports the installer module in a process of its own with the folder set as "
    "the host's bundle folder, so it edits FOLDER/index.html and FOLDER/scripts.js, "
    "and shows which of the four insertions were made. Each run adds another copy. "
    "A sample page to try it on is tests/fixtures/installer: copy it first, since "
    "the command edits the folder it is given (e.g. cp -r tests/fixtures/installer "
    "/tmp/page, then give it /tmp/page)."
)
EPILOG = None


def add_options(install) -> None:
    install.add_argument(
        "folder",
        metavar="FOLDER",
        type=option_type(parse_path),
        help="folder holding the host page's index.html and scripts.js",
    )
    what = install.add_mutually_exclusive_group()
    what.add_argument(
        "--check",
        action="store_true",
        help="change nothing; say which insertions the page holds, and how often",
    )
    what.add_argument(
        "--remove",
        action="store_true",
        help="take every copy of every insertion out again, with the installer's "
        "own block removal, and say how many blocks (copies) went",
    )
