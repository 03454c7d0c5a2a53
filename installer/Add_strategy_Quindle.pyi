"""Type stub for the installer module `Add_strategy_Quindle`.

Importing the module installs the strategy's controls into the host's
settings page (index.html and scripts.js in `base_path`).
"""

import os as os
import sys as sys

_Path = str | os.PathLike[str]

# Insert `code_to_add` after the first line containing `target_line`. Failures
# are printed as one line ("An error occurred: ...") and never raised.
def add_code_after_line(file_path: _Path, code_to_add: str, target_line: str) -> None: ...
def add_code_after_two_lines(file_path: _Path, code_to_add: str, target_line: str) -> None: ...
def add_code_after_three_lines(file_path: _Path, code_to_add: str, target_line: str) -> None: ...
def delete_blocks_from_html_file(file_path: _Path, start_markers: list[str]) -> None:
    """
    Removes all blocks of code in an HTML file starting with any marker in start_markers
    until the corresponding closing tag.

    :param file_path: Path to the HTML file.
    :param start_markers: List of start markers that signify the beginning of a block to remove.
    """

def delete_blocks_from_js_file(file_path: _Path, start_markers: list[str]) -> None:
    """
    Removes all blocks of code in a file starting with any marker in start_markers until the next closing brace.

    :param file_path: Path to the JavaScript file.
    :param start_markers: List of start markers that signify the beginning of a block to remove.
    """

code1: str
code2: str
code3: str
code4: str
base_path: str
file_path_html: str
file_path_js: str
