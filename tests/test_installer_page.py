"""The installation run on a host page, each in a process of its own.

The module body runs once per process, at import, against the folder of the
module's file or `sys._MEIPASS`. So every run copies the built module next to
a page in tmp_path, or points `sys._MEIPASS` at one, and imports it in a fresh
interpreter. The module is located without importing it here.
"""

import ast
import html
import importlib.util
import json
import os
import re
import shutil
import subprocess
import tempfile
import textwrap
from pathlib import Path

import pytest

from support import subinterpreters
from support.fresh_python import run_python
from support.paths import TESTS_DIR

NAME = "Add_strategy_Quindle"
FIXTURE = Path(__file__).parent / "fixtures" / "installer"
MODULE_FILE = importlib.util.find_spec(NAME).origin

# The snippets line by line: leading spaces, then the rest of the line.
CODE1_LINES = [(0, ""), (44, '<option value="Quindle">Quindle</option>')]
CODE2_LINES = [
    (25, ""),
    (36, '<div id="quindle_container" class="hidden">'),
    (40, '<select id="option_menu_quindle" name="option_menu_quindle">'),
    (44, '<option value="" disabled selected>Select a Quindle option:</option>'),
    (44, '<option value="First twelve">First Twelve</option>'),
    (44, '<option value="Second twelve">Second Twelve</option>'),
    (44, '<option value="Third twelve">Third Twelve</option>'),
    (44, '<option value="FTW Dozen">F.T.W. Twelve</option>'),
    (44, '<option value="First column">First Column</option>'),
    (44, '<option value="Second column">Second Column</option>'),
    (44, '<option value="Third column">Third Column</option>'),
    (44, '<option value="FTW Column">F.T.W. Column</option>'),
    (44, '<option value="Wait dozen/column">Wait for a dozen/column to miss</option>'),
    (40, "</select>"),
    (36, "</div>"),
    (0, ""),
    (36, '<div id="wait_ql_container" class="hidden">'),
    (
        40,
        '<input type="number" id="qlWait" name="qlWait" '
        'placeholder="Wait for n consecutive misses" min="1" max="12">',
    ),
    (36, "</div>"),
    (0, ""),
    (36, '<div id="QL-prog-container" class="hidden">'),
    (40, '<div class="input-row">'),
    (
        42,
        '<input type="text" id="QL_prog_input" name="QL_progs" '
        'placeholder="Enter progressions (e.g. 2,4,6)">',
    ),
    (40, "</div>"),
    (40, ""),
    (0, ""),
]
CODE3_LINES = [(0, ""), (0, "toggleQuindleOptions();"), (0, "toggleWaitQLOptions();")]
CODE4_LINES = [
    (0, ""),
    (0, "function toggleWaitQLOptions() {"),
    (4, "const tableDropdown = document.getElementById('option_menu_table');"),
    (4, "const strategyDropdown = document.getElementById('option_menu_strategy');"),
    (4, "const quindleOptions = document.getElementById('option_menu_quindle');"),
    (4, "const waitQLOptions = document.getElementById('wait_ql_container');"),
    (4, "const waitQLInput = document.getElementById('wait_ql_input');"),
    (0, ""),
    (4, "// Central function to update the wait visibility"),
    (4, "function updateWaitQLVisibility() {"),
    (8, "// Always hide wait if table is Pragmatic Roulette Classic"),
    (
        8,
        "if (tableDropdown.value.endsWith('Pragmatic Roulette Classic') || "
        "tableDropdown.value.endsWith('Instant Roulette')) {",
    ),
    (12, "waitQLOptions.classList.add('hidden');"),
    (12, "waitQLInput.value = '';"),
    (12, "waitQLInput.removeAttribute('required');"),
    (12, "return;"),
    (8, "}"),
    (8, ""),
    (8, "// Check based on strategy and sub-option values"),
    (8, "if (strategyDropdown.value === 'Quindle') {"),
    (12, "if (quindleOptions.value.startsWith('FTW')) {"),
    (16, "waitQLOptions.classList.add('hidden');"),
    (16, "waitQLInput.value = '';"),
    (16, "waitQLInput.removeAttribute('required');"),
    (12, "} else {"),
    (16, "waitQLOptions.classList.remove('hidden');"),
    (16, "waitQLInput.setAttribute('required', 'required');"),
    (12, "}"),
    (8, "} else {"),
    (12, "// For any other strategy, reset sub-options and hide wait"),
    (12, "quindleOptions.selectedIndex = 0;"),
    (12, "waitQLOptions.classList.add('hidden');"),
    (12, "waitQLInput.value = '';"),
    (12, "waitQLInput.removeAttribute('required');"),
    (8, "}"),
    (4, "}"),
    (0, ""),
    (4, "// Attach event listeners so that any change re-evaluates the visibility:"),
    (4, "tableDropdown.addEventListener('change', updateWaitQLVisibility);"),
    (4, "strategyDropdown.addEventListener('change', updateWaitQLVisibility);"),
    (4, "quindleOptions.addEventListener('change', updateWaitQLVisibility);"),
    (0, "}"),
    (0, ""),
    (0, "function toggleQuindleOptions() {"),
    (4, "var strategyDropdown = document.getElementById('option_menu_strategy');"),
    (4, "var quindleContainer = document.getElementById('quindle_container');"),
    (4, "var qlProgContainer = document.getElementById('QL-prog-container');"),
    (4, ""),
    (4, "// Listen for changes to the strategy dropdown."),
    (4, "strategyDropdown.addEventListener('change', function () {"),
    (8, "if (strategyDropdown.value === 'Quindle') {"),
    (12, "quindleContainer.classList.remove('hidden');"),
    (12, "qlProgContainer.classList.remove('hidden');"),
    (12, ""),
    (8, "} else {"),
    (12, "quindleContainer.classList.add('hidden');"),
    (12, "qlProgContainer.classList.add('hidden');"),
    (8, "}"),
    (4, "});"),
    (0, "}"),
    (0, ""),
    (0, "// Function to set required attributes for inputs and selects"),
    (0, "function setRequired(element, isRequired) {"),
    (4, "var inputs = element.querySelectorAll('select, input');"),
    (4, "inputs.forEach(function (input) {"),
    (8, "if (isRequired) {"),
    (12, "input.setAttribute('required', 'required');"),
    (8, "} else {"),
    (12, "input.removeAttribute('required');"),
]
SNIPPET_LINES = {
    "code1": CODE1_LINES,
    "code2": CODE2_LINES,
    "code3": CODE3_LINES,
    "code4": CODE4_LINES,
}
SNIPPETS = {
    name: "".join(" " * n + text + "\n" for n, text in lines)
    for name, lines in SNIPPET_LINES.items()
}

# The fixture page's anchor lines and the lines after them.
STRATEGY_ANCHOR = '<option value="Brightmoor">Brightmoor</option> '
BRIGHTMOOR = " " * 44 + STRATEGY_ANCHOR + "\n"
TOLLAN_INPUT = " " * 40 + (
    '<input type="number" id="tollanPick_center_input" '
    'name="tollanPick_center" placeholder="Your lucky number" '
    'min="1" max="36">\n'
)
AFTER_TOLLAN_INPUT = " " * 36 + "</div>\n"
MOSAIC_CALL = "    toggleMosaicOptions();\n"
TOLLAN_RESET = '            tollanNumInput.value = "";\n'
AFTER_TOLLAN_RESET = "        }\n    });\n}\n"

ASCII_ENV = {"PYTHONCOERCECLOCALE": "0", "LC_ALL": "C", "PYTHONUTF8": "0"}
# Text that the default encoding cannot encode: ASCII where the locale is forced
# to it (LC_ALL=C is how on POSIX); Windows' ANSI code page has no arrows.
UNENCODABLE = "\nCaf\u00e9 \u2190\n"


def fixture_text(name):
    return (FIXTURE / name).read_text(encoding="ascii")


def installed(html_text, js_text):
    """What one installation run makes of the fixture page (LF line breaks)."""

    def after(text, anchor, following, snippet):
        assert anchor + following in text
        return text.replace(anchor + following, anchor + following + snippet + following, 1)

    html_text = html_text.replace(BRIGHTMOOR, BRIGHTMOOR[:-1] + SNIPPETS["code1"], 1)
    html_text = after(html_text, TOLLAN_INPUT, AFTER_TOLLAN_INPUT, SNIPPETS["code2"])
    js_text = js_text.replace(MOSAIC_CALL, MOSAIC_CALL[:-1] + SNIPPETS["code3"], 1)
    js_text = after(js_text, TOLLAN_RESET, AFTER_TOLLAN_RESET, SNIPPETS["code4"])
    return html_text, js_text


def on_disk(text):
    return text.replace("\n", os.linesep).encode("ascii")


def copy_page(folder, names=("index.html", "scripts.js", "check.js")):
    folder.mkdir(parents=True, exist_ok=True)
    for name in names:
        shutil.copy(FIXTURE / name, folder / name)
    return folder


def with_module(folder):
    """A copy of the built module in `folder`, so its own folder is the page folder."""
    folder.mkdir(parents=True, exist_ok=True)
    shutil.copy(MODULE_FILE, folder / os.path.basename(MODULE_FILE))
    return folder


def install(folder, *, meipass=None, code="import Add_strategy_Quindle\n", env=None, cwd=None):
    """Runs `code` in a fresh interpreter with `folder` first on sys.path."""
    if meipass is not None:
        code = f"sys._MEIPASS = {str(meipass)!r}\n" + textwrap.dedent(code)
    full_env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    full_env.update(env or {})
    result = run_python(code=code, path=[folder], env=full_env, cwd=cwd)
    assert result.returncode == 0, result.stderr
    return result


# ---- the snippets -----------------------------------------------------------


@pytest.mark.parametrize("name", sorted(SNIPPET_LINES))
def test_snippets_are_the_listed_lines(name, tmp_path):
    out = install(
        with_module(tmp_path),
        code=f"""
        import Add_strategy_Quindle as m
        print(repr(m.{name}))
    """,
    ).stdout.splitlines()
    snippet = ast.literal_eval(out[-1])
    lines = snippet.split("\n")
    assert lines[-1] == "", "every snippet ends with a line break"
    got = [(len(line) - len(line.lstrip(" ")), line.lstrip(" ")) for line in lines[:-1]]
    assert got == SNIPPET_LINES[name]


# ---- one installation -------------------------------------------------------


def test_installs_into_the_page_next_to_the_module(tmp_path):
    folder = copy_page(with_module(tmp_path / "app"))
    result = install(
        folder,
        code="""
        import Add_strategy_Quindle as m
        print(m.base_path)
    """,
    )
    assert result.stdout == f"{folder}\n"  # nothing printed on success
    html_text, js_text = installed(fixture_text("index.html"), fixture_text("scripts.js"))
    assert (folder / "index.html").read_bytes() == on_disk(html_text)
    assert (folder / "scripts.js").read_bytes() == on_disk(js_text)
    assert (folder / "check.js").read_bytes() == (FIXTURE / "check.js").read_bytes()
    assert sorted(os.listdir(folder)) == sorted(
        ["index.html", "scripts.js", "check.js", os.path.basename(MODULE_FILE)]
    )


def test_relative_module_path_gives_an_absolute_base_path(tmp_path):
    folder = copy_page(with_module(tmp_path / "app"))
    result = install(
        "app",
        cwd=tmp_path,
        code="""
        import Add_strategy_Quindle as m
        print(m.base_path)
    """,
    )
    assert result.stdout == f"{folder}\n"


def test_bundle_folder_takes_precedence(tmp_path):
    module_folder = copy_page(with_module(tmp_path / "module"))
    bundle = copy_page(tmp_path / "bundle")
    result = install(
        module_folder,
        meipass=bundle,
        code="""
        import Add_strategy_Quindle as m
        print(m.base_path, m.file_path_html, m.file_path_js)
    """,
    )
    assert result.stdout.split() == [
        str(bundle),
        str(bundle / "index.html"),
        str(bundle / "scripts.js"),
    ]
    html_text, js_text = installed(fixture_text("index.html"), fixture_text("scripts.js"))
    assert (bundle / "index.html").read_bytes() == on_disk(html_text)
    assert (bundle / "scripts.js").read_bytes() == on_disk(js_text)
    for name in ("index.html", "scripts.js"):
        assert (module_folder / name).read_bytes() == (FIXTURE / name).read_bytes()


def test_two_runs_leave_two_copies(tmp_path):
    folder = copy_page(with_module(tmp_path))
    install(folder)
    install(folder)
    html_text, js_text = installed(
        *installed(fixture_text("index.html"), fixture_text("scripts.js"))
    )
    assert (folder / "index.html").read_bytes() == on_disk(html_text)
    assert (folder / "scripts.js").read_bytes() == on_disk(js_text)
    page_html = (folder / "index.html").read_text()
    page_js = (folder / "scripts.js").read_text()
    assert page_html.count('<option value="Quindle">Quindle</option>') == 2
    for container in ("quindle_container", "wait_ql_container", "QL-prog-container"):
        assert page_html.count(f'<div id="{container}"') == 2
    assert page_js.count("toggleQuindleOptions();\ntoggleWaitQLOptions();\n") == 2
    for function in ("toggleWaitQLOptions", "toggleQuindleOptions", "setRequired"):
        assert page_js.count(f"function {function}(") == 2


def test_body_runs_once_per_process(tmp_path):
    folder = copy_page(with_module(tmp_path))
    result = install(
        folder,
        code="""
        import importlib
        import Add_strategy_Quindle as first
        first.add_code_after_line = "replaced"
        del sys.modules["Add_strategy_Quindle"]
        again = importlib.import_module("Add_strategy_Quindle")
        print(again is first, importlib.reload(again) is first, again.add_code_after_line)
    """,
    )
    assert result.stdout == "True True replaced\n"
    html_text, js_text = installed(fixture_text("index.html"), fixture_text("scripts.js"))
    assert (folder / "index.html").read_bytes() == on_disk(html_text)
    assert (folder / "scripts.js").read_bytes() == on_disk(js_text)


@pytest.mark.skipif(subinterpreters.MODULE is None, reason="this Python has no subinterpreters")
def test_second_interpreter_is_refused(tmp_path):
    folder = with_module(tmp_path)
    result = install(
        folder,
        code=f"""
        sys.path.append({TESTS_DIR!r})
        from support.subinterpreters import error_in_second_interpreter
        import Add_strategy_Quindle
        print(error_in_second_interpreter(
            f"import sys; sys.path.insert(0, {{sys.path[0]!r}}); import Add_strategy_Quindle"))
    """,
    )
    assert result.stdout.splitlines()[-1] == (
        "<class 'ImportError'>: Interpreter change detected - this module can only be loaded "
        "into one interpreter per process."
    )


# ---- pages the installation does not fit ------------------------------------


def test_page_without_anchors_gets_four_not_found_lines(tmp_path):
    folder = with_module(tmp_path)
    (folder / "index.html").write_bytes(b"<html>\r\n<body></body>\r\n</html>")
    (folder / "scripts.js").write_bytes(b"// nothing\nfunction f() {}\r")
    result = install(folder)
    assert result.stdout.splitlines() == [
        f"Target line '{STRATEGY_ANCHOR}' not found in file. Code not added.",
        f"Target line '{TOLLAN_INPUT[:-1]}' not found in file. Code not added.",
        "Target line 'toggleMosaicOptions();' not found in file. Code not added.",
        "Target line 'tollanNumInput.value = \"\";' not found in file. Code not added.",
    ]
    assert (folder / "index.html").read_bytes() == b"<html>\r\n<body></body>\r\n</html>"
    assert (folder / "scripts.js").read_bytes() == b"// nothing\nfunction f() {}\r"


@pytest.mark.parametrize("missing", ["index.html", "scripts.js"])
def test_missing_page_file_reports_two_errors_and_goes_on(tmp_path, missing):
    folder = copy_page(with_module(tmp_path))
    (folder / missing).unlink()
    out = install(folder).stdout.splitlines()
    assert (
        out
        == [f"An error occurred: [Errno 2] No such file or directory: {str(folder / missing)!r}"]
        * 2
    )
    assert not (folder / missing).exists()
    other = "scripts.js" if missing == "index.html" else "index.html"
    expected = dict(
        zip(
            ["index.html", "scripts.js"],
            installed(fixture_text("index.html"), fixture_text("scripts.js")),
        )
    )
    assert (folder / other).read_bytes() == on_disk(expected[other])


def test_strategy_option_without_trailing_space_is_not_found(tmp_path):
    folder = copy_page(with_module(tmp_path))
    page_html = fixture_text("index.html").replace(BRIGHTMOOR, BRIGHTMOOR[:-2] + "\n")
    (folder / "index.html").write_text(page_html)
    out = install(folder).stdout
    assert out == f"Target line '{STRATEGY_ANCHOR}' not found in file. Code not added.\n"
    html_text, js_text = installed(page_html, fixture_text("scripts.js"))
    assert (folder / "index.html").read_bytes() == on_disk(html_text)
    assert (folder / "scripts.js").read_bytes() == on_disk(js_text)


@pytest.mark.parametrize("lines_after", [1, 2])
def test_functions_anchor_near_the_end_keeps_the_setup_calls(tmp_path, lines_after):
    folder = copy_page(with_module(tmp_path))
    tail = "".join(["}\n", "})();\n"][:lines_after])
    (folder / "scripts.js").write_text(
        "(function () {\n    toggleMosaicOptions();\n" + TOLLAN_RESET + tail
    )
    out = install(folder).stdout
    assert out == "An error occurred: list index out of range\n"
    assert (folder / "scripts.js").read_bytes() == on_disk(
        "(function () {\n    toggleMosaicOptions();" + SNIPPETS["code3"] + TOLLAN_RESET + tail
    )


# ---- writes that must not lose the page -------------------------------------


def test_write_failing_half_way_leaves_the_page(tmp_path):
    # The text fails to encode after more than a buffer's worth of the new
    # content has gone to the temporary file; the wrapped os.remove records the
    # size it had when it was cleaned up.
    page = tmp_path / "index.html"
    content = "".join(f"<p>line {i}</p>\n" for i in range(3000)) + "ANCHOR\nlast\n"
    page.write_bytes(content.encode("ascii"))
    result = install(
        with_module(tmp_path / "module"),
        meipass=tmp_path / "none",
        env=ASCII_ENV,
        code=f"""
        import codecs, locale, os
        import Add_strategy_Quindle as m
        removed = []
        remove = os.remove
        os.remove = lambda path: (removed.append(os.path.getsize(path)), remove(path))
        print(codecs.lookup(locale.getpreferredencoding(False)).name)
        m.add_code_after_line({str(page)!r}, {ascii(UNENCODABLE)}, "ANCHOR")
        print(removed)
    """,
    )
    out = result.stdout.splitlines()[4:]  # after the import's four lines for "none"
    try:  # the text as the file gets it, line breaks translated
        UNENCODABLE.replace("\n", os.linesep).encode(out[0])
    except UnicodeEncodeError as error:
        expected = f"An error occurred: {error}"
    else:
        pytest.skip(f"the default encoding {out[0]} encodes every character")
    assert out[1] == expected
    written_before_failure = json.loads(out[2])
    assert len(written_before_failure) == 1 and written_before_failure[0] > 8192
    assert page.read_bytes() == content.encode("ascii")
    assert sorted(os.listdir(tmp_path)) == ["index.html", "module"]


def test_page_that_may_not_be_written_stays(tmp_path):
    # Root may write any file on POSIX, so there the call runs as "nobody" once
    # the module is loaded; the folder lets anyone replace files in it, the page
    # does not. Windows' read-only flag binds every user.
    folder = Path(tempfile.mkdtemp(prefix="installer-readonly-"))
    try:
        folder.chmod(0o777)
        page = folder / "scripts.js"
        page.write_text("toggleMosaicOptions();\n")
        page.chmod(0o444)
        if not hasattr(os, "geteuid"):  # no user to become that the flag would stop
            try:
                open(page, "a").close()
            except PermissionError:
                pass
            else:
                pytest.skip("a read-only file can be written here (Wine run by root)")
        result = install(
            with_module(tmp_path),
            meipass=tmp_path / "none",
            code=f"""
            import os, stat, tempfile
            import Add_strategy_Quindle as m
            if hasattr(os, "geteuid") and os.geteuid() == 0:
                os.setgid(65534)
                os.setuid(65534)
            m.add_code_after_line({str(page)!r}, "X", "toggleMosaicOptions();")
        """,
        )
        assert (
            result.stdout.splitlines()[-1]
            == f"An error occurred: [Errno 13] Permission denied: {str(page)!r}"
        )
        assert page.read_bytes() == b"toggleMosaicOptions();\n"
        assert os.listdir(folder) == ["scripts.js"]
    finally:
        for leftover in folder.iterdir():
            leftover.chmod(0o644)  # Windows deletes no read-only file
        shutil.rmtree(folder)


def test_removal_takes_out_what_the_installation_added(tmp_path):
    folder = copy_page(with_module(tmp_path))
    install(
        folder,
        code="""
        import Add_strategy_Quindle as m
        m.delete_blocks_from_html_file(m.file_path_html, [
            '<option value="Quindle">', '<div id="quindle_container"',
            '<div id="wait_ql_container"', '<div id="QL-prog-container"'])
        m.delete_blocks_from_js_file(m.file_path_js, [
            "toggleQuindleOptions();", "toggleWaitQLOptions();",
            "function toggleWaitQLOptions()", "function toggleQuindleOptions()",
            "function setRequired("])
    """,
    )
    page_html = (folder / "index.html").read_text()
    page_js = (folder / "scripts.js").read_text()
    for gone in ("Quindle", "quindle_container", "wait_ql_container", "QL-prog-container"):
        assert gone not in page_html
    for gone in ("Quindle", "WaitQL", "setRequired"):
        assert gone not in page_js
    # The host's own blocks around the anchors are whole again.
    assert page_html.count("<div") == page_html.count("</div>")
    assert page_js.count("{") == page_js.count("}")
    assert TOLLAN_INPUT + AFTER_TOLLAN_INPUT in page_html
    assert TOLLAN_RESET + AFTER_TOLLAN_RESET in page_js


# ---- the installed page in a browser ----------------------------------------


def chromium():
    for name in ("chromium", "chromium-browser"):
        if shutil.which(name):
            return shutil.which(name)
    return None


def browse(page):
    """The page's DOM after load, as headless Chromium dumps it."""
    command = [
        chromium(),
        "--headless",
        "--disable-gpu",
        "--disable-dev-shm-usage",
        # lets the page's scripts report their errors by message
        "--allow-file-access-from-files",
        f"--user-data-dir={page.parent / 'chromium-profile'}",
        "--dump-dom",
        page.as_uri(),
    ]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        command.insert(1, "--no-sandbox")
    # A sanitizer run preloads its runtime for the module; the browser must not get it.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    result = subprocess.run(command, capture_output=True, text=True, timeout=120, env=env)
    assert result.returncode == 0, result.stderr
    return result.stdout


@pytest.mark.skipif(chromium() is None, reason="chromium is not installed")
def test_installed_page_shows_and_hides_the_strategy_fields(tmp_path):
    folder = copy_page(with_module(tmp_path))
    install(folder)
    dom = browse(folder / "index.html")
    found = re.search(r'<pre id="check_results">(.*?)</pre>', dom, re.S)
    assert found, dom
    steps = {entry["step"]: entry for entry in json.loads(html.unescape(found.group(1)))}
    assert "failed" not in steps, steps

    def visible(step):
        entry = steps[step]
        return {
            name
            for name in ("quindle_container", "wait_ql_container", "ql_prog_container")
            if "hidden" not in entry[name].split()
        }

    assert visible("loaded") == set()
    assert steps["loaded"]["errors"] == []
    # The strategy shows its target menu and progression field; with no target
    # chosen yet, which is no FTW target, the wait field shows as well.
    assert visible("option_menu_strategy=Quindle") == {
        "quindle_container",
        "ql_prog_container",
        "wait_ql_container",
    }
    assert visible("option_menu_quindle=Wait dozen/column") == {
        "quindle_container",
        "ql_prog_container",
        "wait_ql_container",
    }
    assert visible("option_menu_quindle=FTW Dozen") == {"quindle_container", "ql_prog_container"}
    assert visible("option_menu_table=Pragmatic Roulette Classic") == {
        "quindle_container",
        "ql_prog_container",
    }
    assert visible("option_menu_table=Evolution Lightning Roulette") == {
        "quindle_container",
        "ql_prog_container",
        "wait_ql_container",
    }
    # Another strategy hides all three and resets the target menu.
    assert visible("option_menu_strategy=Brightmoor") == set()
    assert steps["option_menu_strategy=Brightmoor"]["target"] == ""

    # After each class change the wait script goes on to the wait input it
    # looks up by the id "wait_ql_input", which the page does not have (the
    # input is "qlWait"): it stops there with a TypeError on null, so the input
    # is never made required and never emptied.
    null_access = re.compile(
        r"TypeError: Cannot (read|set) properties of null "
        r"\((reading 'setAttribute'|setting 'value')\)"
    )
    for step, entry in steps.items():
        if step == "loaded":
            continue
        assert len(entry["errors"]) == 1 and null_access.search(entry["errors"][0]), entry
        assert entry["wait_required"] is False
