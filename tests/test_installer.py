"""The installer's insertion and removal functions, called in this process.

The module installs into its page folder when it is imported, so the
`installer` fixture (conftest.py) imports it with `sys._MEIPASS` pointing at an
empty folder: the four insertions of the body fail there and touch nothing.
"""

import inspect
import locale
import os
import stat
import sys

import pytest

INSERTIONS = ["add_code_after_line", "add_code_after_two_lines", "add_code_after_three_lines"]
REMOVALS = ["delete_blocks_from_html_file", "delete_blocks_from_js_file"]
ENCODING = locale.getpreferredencoding(False)


def written(text):
    """The bytes a text file holds once written with the platform's rules."""
    return text.replace("\n", os.linesep).encode(ENCODING)


def page(tmp_path, content, name="page.txt"):
    path = tmp_path / name
    path.write_bytes(content if isinstance(content, bytes) else content.encode(ENCODING))
    return path


# ---- module surface ---------------------------------------------------------


def test_attributes_in_order_and_kind(installer):
    names = [n for n in vars(installer) if not n.startswith("__")]
    assert names == [
        "os",
        "sys",
        *INSERTIONS,
        *REMOVALS,
        "code1",
        "code2",
        "code3",
        "code4",
        "base_path",
        "file_path_html",
        "file_path_js",
    ]
    assert installer.os is os and installer.sys is sys
    assert installer.file_path_html == os.path.join(installer.base_path, "index.html")
    assert installer.file_path_js == os.path.join(installer.base_path, "scripts.js")
    assert installer.__doc__ is None


@pytest.mark.parametrize("name", INSERTIONS + REMOVALS)
def test_signatures(installer, name):
    params = list(inspect.signature(getattr(installer, name)).parameters)
    expected = (
        ["file_path", "start_markers"]
        if name in REMOVALS
        else ["file_path", "code_to_add", "target_line"]
    )
    assert params == expected


def test_docstrings(installer):
    for name in INSERTIONS:
        assert getattr(installer, name).__doc__ is None
    tail = (
        "    :param start_markers: List of start markers that signify the beginning of a "
        "block to remove.\n    "
    )
    assert installer.delete_blocks_from_html_file.__doc__ == (
        "\n    Removes all blocks of code in an HTML file starting with any marker in "
        "start_markers\n    until the corresponding closing tag.\n    \n"
        "    :param file_path: Path to the HTML file.\n" + tail
    )
    assert installer.delete_blocks_from_js_file.__doc__ == (
        "\n    Removes all blocks of code in a file starting with any marker in start_markers "
        "until the next closing brace.\n    \n"
        "    :param file_path: Path to the JavaScript file.\n" + tail
    )


@pytest.mark.parametrize("name", INSERTIONS + REMOVALS)
def test_argument_errors_are_raised_not_printed(installer, name, tmp_path, capsys):
    function = getattr(installer, name)
    count = 2 if name in REMOVALS else 3
    with pytest.raises(TypeError) as failure:
        function(str(tmp_path / "x"))
    assert str(failure.value) == f"{name}() takes exactly {count} positional arguments (1 given)"
    with pytest.raises(TypeError, match=r"got an unexpected keyword argument 'path'"):
        function(*["a"] * count, path="x")
    with pytest.raises(TypeError, match=r"got multiple values for argument 'file_path'"):
        function(*["a"] * count, file_path="x")
    assert capsys.readouterr().out == ""


# ---- anchored insertion -----------------------------------------------------

WORKED_EXAMPLE = {
    "add_code_after_line": "A\nTX\nB\nC\nD\nE\n",
    "add_code_after_two_lines": "A\nT\nB\nX\nB\nC\nD\nE\n",
    "add_code_after_three_lines": "A\nT\nB\nC\nD\nX\nB\nC\nD\nE\n",
}


@pytest.mark.parametrize("newline", ["\n", "\r\n", "\r"], ids=["LF", "CRLF", "CR"])
@pytest.mark.parametrize("name", INSERTIONS)
def test_worked_example(installer, name, newline, tmp_path, capsys):
    path = page(tmp_path, "".join(line + newline for line in "ATBCDE"))
    getattr(installer, name)(str(path), "X\n", "T")
    assert path.read_bytes() == written(WORKED_EXAMPLE[name])
    assert capsys.readouterr().out == ""


@pytest.mark.parametrize(
    "name, content, code, anchor, expected",
    [
        # only the first matching line is used; later ones are copied unchanged
        ("add_code_after_line", "a T\nT b\n", "\nX\n", "T", "a T\nX\nT b\n"),
        ("add_code_after_two_lines", "T1\nT2\nT3\n", "X\n", "T", "T1\nT2\nX\nT2\nT3\n"),
        # last line without a line break: the text follows it directly
        ("add_code_after_line", "A\nT", "X", "T", "A\nTX"),
        # spaces before the line break stay, only the break goes
        ("add_code_after_line", "T  \nB\n", "X\n", "T", "T  X\nB\n"),
        # a text not ending with a line break runs into the next line
        ("add_code_after_line", "T\nB\n", "\nX", "T", "T\nXB\n"),
        # anchor on the last line: nothing to copy
        ("add_code_after_two_lines", "A\nT\n", "X\n", "T", "A\nT\nX\n"),
        ("add_code_after_three_lines", "A\nT\n", "X\n", "T", "A\nT\nX\n"),
        ("add_code_after_three_lines", "A\nT", "X\n", "T", "A\nTX\n"),
        # anchor on the first of two lines: the second line appears twice
        ("add_code_after_two_lines", "T\nB\n", "X\n", "T", "T\nB\nX\nB\n"),
        # the match is a case-sensitive substring test over the whole line
        ("add_code_after_line", "xx<T>yy\n", "!", "<T>", "xx<T>yy!"),
        ("add_code_after_line", "t\nT\n", "!", "T", "t\nT!"),
        # line breaks inside the inserted text are written as the platform's
        ("add_code_after_two_lines", "T\nB\n", "1\n2\n", "T", "T\nB\n1\n2\nB\n"),
        ("add_code_after_line", "T\u00e9\n", "\u00e8", "T", "T\u00e9\u00e8"),
    ],
)
def test_insertion_cases(installer, name, content, code, anchor, expected, tmp_path, capsys):
    path = page(tmp_path, content)
    getattr(installer, name)(str(path), code, anchor)
    assert path.read_bytes() == written(expected)
    assert capsys.readouterr().out == ""


@pytest.mark.parametrize(
    "content",
    [
        b"",
        b"A\r\nT\nB\rC",
        b"  T\r\n",
    ],
    ids=["empty", "mixed-breaks", "anchor-with-trailing-space"],
)
@pytest.mark.parametrize("name", INSERTIONS)
def test_anchor_not_found_prints_and_keeps_bytes(installer, name, content, tmp_path, capsys):
    path = page(tmp_path, content)
    # the anchor's own spaces take part: "T " is not in "  T\n"
    getattr(installer, name)(str(path), "X", " T ")
    assert capsys.readouterr().out == "Target line ' T ' not found in file. Code not added.\n"
    assert path.read_bytes() == content


@pytest.mark.parametrize(
    "content", ["A\nT\nB\n", "A\nT\nB\nC\n"], ids=["second-to-last", "third-to-last"]
)
def test_three_lines_past_the_end_reports_index_error(installer, content, tmp_path, capsys):
    path = page(tmp_path, content)
    installer.add_code_after_three_lines(str(path), "X", "T")
    assert capsys.readouterr().out == "An error occurred: list index out of range\n"
    assert path.read_bytes() == content.encode()


@pytest.mark.parametrize("name", INSERTIONS)
def test_failures_are_printed_as_one_line(installer, name, tmp_path, capsys):
    function = getattr(installer, name)
    missing = tmp_path / "missing.html"
    function(str(missing), "X", "T")
    assert (
        capsys.readouterr().out
        == f"An error occurred: [Errno 2] No such file or directory: {str(missing)!r}\n"
    )
    assert not missing.exists()

    path = page(tmp_path, "T\nB\nC\nD\n")
    function(str(path), 42, "T")
    assert capsys.readouterr().out == "An error occurred: write() argument must be str, not int\n"
    function(str(path), "X", 42)
    assert (
        capsys.readouterr().out
        == "An error occurred: 'in <string>' requires string as left operand, not int\n"
    )
    function(None, "X", "T")
    assert capsys.readouterr().out.startswith("An error occurred: ")
    assert path.read_bytes() == b"T\nB\nC\nD\n"
    assert sorted(os.listdir(tmp_path)) == ["page.txt"]


def test_undecodable_text_is_reported(installer, tmp_path, capsys):
    # 0x81 is invalid in UTF-8, ASCII and cp1252 alike
    path = page(tmp_path, b"T\x81\n")
    installer.add_code_after_line(str(path), "X", "T")
    out = capsys.readouterr().out
    assert out.startswith("An error occurred: ") and "can't decode byte 0x81" in out
    assert path.read_bytes() == b"T\x81\n"


def test_output_goes_through_print_to_the_current_stdout(installer, tmp_path, monkeypatch):
    printed = []
    monkeypatch.setattr("builtins.print", lambda *args: printed.append(args))
    installer.add_code_after_line(str(page(tmp_path, "A\n")), "X", "T")
    assert printed == [("Target line 'T' not found in file. Code not added.",)]


def test_base_exceptions_are_not_caught(installer, tmp_path):
    class Interrupting:
        def __fspath__(self):
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        installer.add_code_after_line(Interrupting(), "X", "T")


# ---- the rewrite ------------------------------------------------------------


@pytest.mark.skipif(
    os.name == "nt",
    reason="Windows files have no permission bits, only a "
    "read-only flag, which forbids the rewrite itself",
)
def test_rewrite_keeps_permission_bits(installer, tmp_path):
    path = page(tmp_path, "T\n")
    path.chmod(0o640)
    installer.add_code_after_line(str(path), "X\n", "T")
    assert path.read_bytes() == written("TX\n")
    assert stat.S_IMODE(path.stat().st_mode) == 0o640


@pytest.mark.parametrize("name", ["add_code_after_line", "delete_blocks_from_js_file"])
def test_page_behind_a_symlink_stays_a_link(installer, name, tmp_path, symlink):
    real = page(tmp_path, "T\n{\n}\nB\n", "real.js")
    (tmp_path / "pages").mkdir()
    link = tmp_path / "pages" / "scripts.js"
    symlink(link, real)
    if name == "add_code_after_line":
        installer.add_code_after_line(str(link), "X", "T")
        expected = "TX{\n}\nB\n"
    else:
        installer.delete_blocks_from_js_file(str(link), ["{"])
        expected = "T\nB\n"
    assert link.is_symlink() and os.readlink(link) == str(real)
    assert real.read_bytes() == written(expected)
    assert os.listdir(tmp_path / "pages") == ["scripts.js"]


def test_failed_replace_leaves_the_page_and_no_temporary_file(
    installer, tmp_path, capsys, monkeypatch
):
    def refuse(*_):
        raise OSError("disk said no")

    path = page(tmp_path, "T\r\nB\r\n")
    monkeypatch.setattr(os, "replace", refuse)
    installer.add_code_after_two_lines(str(path), "X\n", "T")
    assert capsys.readouterr().out == "An error occurred: disk said no\n"
    with pytest.raises(OSError, match="disk said no"):
        installer.delete_blocks_from_html_file(str(path), ["T"])
    assert path.read_bytes() == b"T\r\nB\r\n"
    assert os.listdir(tmp_path) == ["page.txt"]


# ---- block removal ----------------------------------------------------------

HTML_CASES = {
    "marker without opening tag": (
        ['value="Quindle"'],
        '<select>\n<option value="Quindle">Quindle</option>\n</select>\n',
        "<select>\n</select>\n",
    ),
    "opened and closed on the marker line": (
        ['id="a"'],
        'x\n<div id="a">text</div>\ny\n',
        "x\ny\n",
    ),
    "nested blocks": (
        ['id="outer"'],
        'x\n<div id="outer">\n  <div>\n  </div>\n  <div>\n  </div>\n</div>\ny\n',
        "x\ny\n",
    ),
    "more closing than opening": (
        ["END"],
        "a\nEND</div></div>\n<div>\n</div>\nb\n",
        "a\n<div>\n</div>\nb\n",
    ),
    "never balances": (['<div id="a">'], 'a\n<div id="a">\n<div>\nb\n', "a\n"),
    "second marker resets the count": (["M"], "a\nM <div><div>\nM <div>\n</div>\nb\n", "a\nb\n"),
    "raw counting: longer tag names count": (
        ["M"],
        "M <div>\n<divider>\n</div>\n</div>\nb\n",
        "b\n",
    ),
    "markers tried in order, one is enough": (["nope", "B"], "A\nB\nC\n", "A\nC\n"),
    "no markers: nothing removed": ([], "a\r\nb\rc\n", "a\nb\nc\n"),
    "empty marker matches every line": ([""], "a\n<div>\n", ""),
    "CRLF line breaks": (['id="a"'], 'x\r\n<div id="a">\r\n</div>\r\ny\r\n', "x\ny\n"),
}

JS_CASES = {
    "function block": (
        ["function f("],
        "a();\nfunction f() {\n  if (x) {\n  }\n}\nb();\n",
        "a();\nb();\n",
    ),
    "marker without braces": (["call();"], "call();\nnext();\n", "next();\n"),
    "braces in strings and comments count": (
        ["function f("],
        "function f() {\n  s = '}';\n  t = 1;\n}\nb();\n",
        "  t = 1;\n}\nb();\n",
    ),
    "below zero closes on the line": (["M"], "M }}\n{\n}\n", "{\n}\n"),
    "never balances": (["M"], "a\nM {\nb\n", "a\n"),
}


@pytest.mark.parametrize(
    "name, markers, content, expected",
    [("delete_blocks_from_html_file", *case) for case in HTML_CASES.values()]
    + [("delete_blocks_from_js_file", *case) for case in JS_CASES.values()],
    ids=[f"html: {k}" for k in HTML_CASES] + [f"js: {k}" for k in JS_CASES],
)
def test_block_removal(installer, name, markers, content, expected, tmp_path, capsys):
    path = page(tmp_path, content)
    assert getattr(installer, name)(str(path), markers) is None
    assert path.read_bytes() == written(expected)
    assert capsys.readouterr().out == ""


@pytest.mark.parametrize("name", REMOVALS)
def test_removal_errors_reach_the_caller(installer, name, tmp_path):
    function = getattr(installer, name)
    with pytest.raises(FileNotFoundError):
        function(str(tmp_path / "missing.js"), ["x"])
    path = page(tmp_path, "a\nb\n")
    with pytest.raises(TypeError):
        function(str(path), 5)
    with pytest.raises(TypeError, match="requires string as left operand"):
        function(str(path), [5])
    bad = page(tmp_path, b"a\x81\n", "bad.js")
    with pytest.raises(UnicodeDecodeError):
        function(str(bad), ["a"])
    assert path.read_bytes() == b"a\nb\n" and bad.read_bytes() == b"a\x81\n"
    assert not (tmp_path / "missing.js").exists()
