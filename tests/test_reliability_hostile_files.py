"""Hostile files: form files that are huge, binary, not JSON or JSON of the
wrong shape, and page files in another encoding, with CR-only line breaks or
unreadable. Each gives the error that Python's own file and JSON handling
gives, and nothing is lost: a form that could not be read stays in its file,
and a page that could not be read or written keeps its bytes.
"""

import json
import os
import re
import stat

import pytest

import Quindle
from support.fresh_python import run_python

HUGE = json.dumps(
    {
        "option_menu_quindle": "First column",
        "qlWait": "",
        "QL_progs": "1, 2",
        "notes": "x" * 30_000_000,
        "many": list(range(200_000)),
    }
)

# Form contents that cannot be read as JSON at all: the file must keep them.
UNREADABLE_FORMS = {
    "binary": bytes(range(256)) * 64,
    "utf-16": json.dumps({"QL_progs": "1"}).encode("utf-16"),
    # Invalid in UTF-8 and in cp1252 (0x81), the default encodings of Linux and Windows.
    "shift_jis": '{"option_menu_quindle": "プレミア。"}'.encode("shift_jis"),
    "not json": b"option_menu_quindle=First twelve&QL_progs=1,2",
    "cut off": json.dumps({"QL_progs": "1", "notes": "x" * 1_000_000}).encode()[:-10],
    "utf-8 bom": b"\xef\xbb\xbf" + json.dumps({"QL_progs": "1"}).encode(),
    "nested too deep": b"[" * 200_000 + b"]" * 200_000,
}

# JSON that parses but is no usable form: consumed like any form, then refused.
WRONG_SHAPES = {
    "array": (b'["First twelve", "3", "1,2"]', AttributeError),
    "number": (b"12", AttributeError),
    "text": (b'"First twelve"', AttributeError),
    "progression as number": (
        b'{"option_menu_quindle": "First twelve", "QL_progs": 12}',
        AttributeError,
    ),
    "progression as list": (
        b'{"option_menu_quindle": "First twelve", "QL_progs": [1, 2]}',
        AttributeError,
    ),
    "fraction step": (b'{"option_menu_quindle": "First twelve", "QL_progs": "1,2.5"}', ValueError),
    "unknown label": (b'{"option_menu_quindle": "Red", "QL_progs": "1,2"}', ValueError),
    "wait as a word": (
        b'{"option_menu_quindle": "First twelve", "qlWait": "three", "QL_progs": "1"}',
        ValueError,
    ),
}


def python_read(path):
    """What the same steps give in Python: size, open as text, json.loads."""
    if os.path.getsize(path) == 0:
        return None
    with open(path) as file:
        return json.loads(file.read())


def python_error(path):
    try:
        python_read(path)
    except Exception as error:  # the type Python gives is the one expected
        return type(error)
    raise AssertionError("Python reads this file")


@pytest.fixture
def host(fake_host):
    return fake_host()


def live_run_from_form():
    Quindle.Quindle_Strategy(
        "casino", "table", "EUR", 1, 100, 2, 20, 0, "to@example.org", "v1", False
    )


def assert_refused_as_python_refuses(form_file, host):
    expected = python_error(str(form_file))
    with pytest.raises(expected):
        Quindle.read_data_from_file(str(form_file))
    # The live run reads it again for a while (the host may be mid-write),
    # then gives up with the same error before any host call.
    with pytest.raises(expected):
        live_run_from_form()
    assert host.log == []


@pytest.mark.parametrize("content", UNREADABLE_FORMS.values(), ids=UNREADABLE_FORMS)
def test_unreadable_form_is_refused_and_kept(content, form_file, host):
    form_file.write_bytes(content)
    assert_refused_as_python_refuses(form_file, host)
    assert form_file.read_bytes() == content


@pytest.mark.parametrize("content, error", WRONG_SHAPES.values(), ids=WRONG_SHAPES)
def test_form_of_the_wrong_shape(content, error, form_file, host):
    form_file.write_bytes(content)
    assert Quindle.read_data_from_file(str(form_file)) == json.loads(content)
    with pytest.raises(error):
        live_run_from_form()
    assert host.log == []
    assert form_file.read_bytes() == b""  # read as a form, so consumed


def test_huge_form(form_file, host):
    form_file.write_text(HUGE)
    assert Quindle.read_data_from_file(str(form_file)) == json.loads(HUGE)
    live_run_from_form()
    assert form_file.read_text() == ""
    assert host.count("click_on_column") > 0 and host.count("send_email") == 1


def test_form_path_that_is_a_dangling_link(form_file, host, symlink):
    symlink(form_file, form_file.parent / "elsewhere")
    assert_refused_as_python_refuses(form_file, host)


NO_FIFO = pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="the platform has no named pipes")


@pytest.mark.parametrize(
    "make, error",
    [
        pytest.param(os.mkdir, IsADirectoryError, id="directory"),
        pytest.param(getattr(os, "mkfifo", None), OSError, id="named pipe", marks=NO_FIFO),
    ],
)
def test_form_path_that_is_no_regular_file_is_refused_by_name(
    make, error, form_file, host, monkeypatch
):
    # A directory has size 0 on Windows and a pipe everywhere: read as an empty
    # form, a live run would wait for ever.
    make(form_file)
    kind = stat.S_IFMT(os.stat(form_file).st_mode)
    with pytest.raises(error) as raised:
        Quindle.read_data_from_file(str(form_file))
    assert type(raised.value) is error and raised.value.filename == str(form_file)
    assert repr(str(form_file)) in str(raised.value)
    with pytest.raises(error, match=re.escape(repr(str(form_file)))):
        live_run_from_form()
    # A replaced reader is not even asked.
    asked = []
    monkeypatch.setattr(Quindle, "read_data_from_file", asked.append)
    with pytest.raises(error):
        live_run_from_form()
    assert asked == [] and host.log == []
    assert os.listdir(form_file.parent) == ["form_data.txt"]
    assert stat.S_IFMT(os.stat(form_file).st_mode) == kind


# ---- page files, through the installation run --------------------------------------------

BRIGHTMOOR = '<option value="Brightmoor">Brightmoor</option> '
TOLLAN = (
    " " * 40 + '<input type="number" id="tollanPick_center_input" '
    'name="tollanPick_center" placeholder="Your lucky number" min="1" max="36">'
)
HTML_LINES = ["<select>", " " * 44 + BRIGHTMOOR, "</select>", TOLLAN, "</div>", "<p>end</p>"]
JS_LINES = [
    "function start() {",
    "toggleMosaicOptions();",
    "}",
    'tollanNumInput.value = "";',
    "a();",
    "b();",
    "c();",
    "d();",
]

INSTALL = r"""
import sys
sys._MEIPASS = sys.argv[1]
import Add_strategy_Quindle
"""


def python_read_text(path):
    with open(path) as file:
        return file.read()


def install(folder):
    done = run_python(folder, code=INSTALL, timeout=60)
    assert done.returncode == 0, done.stderr[-2000:]
    return done.stdout.splitlines()


def test_cr_only_pages_are_installed(tmp_path):
    (tmp_path / "index.html").write_bytes("\r".join(HTML_LINES).encode() + b"\r")
    (tmp_path / "scripts.js").write_bytes("\r".join(JS_LINES).encode() + b"\r")
    assert install(tmp_path) == []
    html = (tmp_path / "index.html").read_bytes().decode()
    js = (tmp_path / "scripts.js").read_bytes().decode()
    # Every CR was read as a line break and is written as the platform's one.
    assert "\r" not in html.replace(os.linesep, "") and "\r" not in js.replace(os.linesep, "")
    html_lines, js_lines = html.split(os.linesep), js.split(os.linesep)
    assert html_lines[1:3] == [HTML_LINES[1], " " * 44 + '<option value="Quindle">Quindle</option>']
    assert html_lines.count(HTML_LINES[4]) == 2  # the line after the anchor, repeated
    assert js_lines[2:4] == ["toggleQuindleOptions();", "toggleWaitQLOptions();"]
    assert "function toggleWaitQLOptions() {" in js_lines


def test_pages_in_another_encoding_or_unreadable_are_left_alone(tmp_path):
    # An arrow puts the byte 0x90 in the UTF-16 text: undefined in cp1252 too.
    html = "\n".join([*HTML_LINES, "<p>\u2190 back</p>"]).encode("utf-16")
    js = "\n".join(["// caf\u00e9 \u201cquoted\u201d \u2190", *JS_LINES]).encode("utf-16-le")
    (tmp_path / "index.html").write_bytes(html)
    (tmp_path / "scripts.js").write_bytes(js)
    for name in ("index.html", "scripts.js"):
        try:
            python_read_text(tmp_path / name)
        except UnicodeDecodeError:
            continue
        pytest.skip("the default encoding reads this page")
    out = install(tmp_path)
    assert len(out) == 4 and all(line.startswith("An error occurred: ") for line in out), out
    assert (tmp_path / "index.html").read_bytes() == html
    assert (tmp_path / "scripts.js").read_bytes() == js
    assert sorted(os.listdir(tmp_path)) == ["index.html", "scripts.js"]

    (tmp_path / "index.html").unlink()
    (tmp_path / "index.html").mkdir()  # cannot be read as a file
    out = install(tmp_path)
    assert len(out) == 4 and all(line.startswith("An error occurred: ") for line in out), out
    assert (tmp_path / "scripts.js").read_bytes() == js
    assert os.listdir(tmp_path / "index.html") == []
