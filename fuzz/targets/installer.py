"""The installer's three insertions and two removals on a page, an inserted
text, an anchor and markers from the bytes ("F page \\0 code \\0 anchor" or
"F page \\0 marker \\0 marker...", F the function's number), each held
against the same function in plain Python on a copy of the page: the page's
bytes afterwards, the printed line or the exception must agree, and no
temporary file may be left beside the page."""

import contextlib
import importlib
import io
import os
import sys
import tempfile

import harness

FOLDER = tempfile.TemporaryDirectory(prefix="quindle-fuzz-installer-")
INSERTIONS = ["add_code_after_line", "add_code_after_two_lines", "add_code_after_three_lines"]
REMOVALS = {
    "delete_blocks_from_html_file": ("<div", "</div>"),
    "delete_blocks_from_js_file": ("{", "}"),
}
FUNCTIONS = [*INSERTIONS, *REMOVALS]


def import_installer():
    """Imported with its page folder at an empty one: its own installation finds nothing."""
    empty = os.path.join(FOLDER.name, "bundle")
    os.makedirs(empty)
    sys._MEIPASS = empty
    try:
        with contextlib.redirect_stdout(io.StringIO()):
            return importlib.import_module("Add_strategy_Quindle")
    finally:
        del sys._MEIPASS


installer = import_installer()


def write_lines(path, lines):
    # Whole or not at all, as the module's documented rewrite is.
    temporary = path + ".tmp"
    try:
        with open(temporary, "w") as file:
            file.writelines(lines)
        os.replace(temporary, path)
    finally:
        if os.path.exists(temporary):
            os.remove(temporary)


def insert(kind, path, code, target):
    try:
        with open(path) as file:
            lines = file.readlines()
        new_lines, found = [], False
        for i, line in enumerate(lines):
            new_lines.append(line)
            if found or target not in line:
                continue
            if kind == 0:
                new_lines[-1] = line.rstrip("\r\n")
            elif i + 1 < len(lines):
                new_lines.extend(
                    [lines[i + 1]] if kind == 1 else [lines[i + 1], lines[i + 2], lines[i + 3]]
                )
            new_lines.append(code)
            found = True
        if not found:
            print(f"Target line '{target}' not found in file. Code not added.")
            return
        write_lines(path, new_lines)
    except Exception as error:
        print(f"An error occurred: {error}")


def delete_blocks(path, markers, opening, closing):
    with open(path) as file:
        lines = file.readlines()
    kept, in_block, open_tokens = [], False, 0
    for line in lines:
        if any(marker in line for marker in markers):
            in_block, open_tokens = True, 0
        if not in_block:
            kept.append(line)
            continue
        open_tokens += line.count(opening) - line.count(closing)
        if open_tokens <= 0:
            in_block = False
    write_lines(path, kept)


def reference(name, path, texts):
    if name in REMOVALS:
        return delete_blocks(path, texts, *REMOVALS[name])
    return insert(INSERTIONS.index(name), path, *(texts + ["", ""])[:2])


def run(call):
    with contextlib.redirect_stdout(io.StringIO()) as out:
        result = harness.outcome(call)
    return result, out.getvalue()


def case(data):
    name = FUNCTIONS[data[0] % len(FUNCTIONS)] if data else FUNCTIONS[0]
    page, *rest = data[1:].split(b"\0")
    texts = [part.decode("utf-8", "surrogateescape") for part in rest]
    function = getattr(installer, name)
    module_path = os.path.join(FOLDER.name, "module", "index.html")
    reference_path = os.path.join(FOLDER.name, "reference", "index.html")
    args = [texts] if name in REMOVALS else (texts + ["", ""])[:2]

    def call():
        for path in (module_path, reference_path):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as file:
                file.write(page)
        got = run(lambda: function(module_path, *args))
        expected = run(lambda: reference(name, reference_path, texts))
        harness.expect_equal(name, got, expected)
        with open(module_path, "rb") as mine, open(reference_path, "rb") as theirs:
            harness.expect_equal(f"{name}: the page", mine.read(), theirs.read())
        left = os.listdir(os.path.dirname(module_path))
        harness.expect_equal(f"{name}: files beside the page", left, ["index.html"])

    return call, [module_path, *texts, *args]


if __name__ == "__main__":
    harness.main(case, instrument=["__main__"])
