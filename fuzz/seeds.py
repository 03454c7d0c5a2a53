"""Writes the first inputs of the corpora from the tests' own cases, where a
target's input is a file as the tests write it (form, installer, sim_cli,
odds, ceiling, live_plans, search); the other targets' corpora grew from
fuzzing. Run from the repository root: `.venv/bin/python fuzz/seeds.py`; the
next campaign minimises them."""

import hashlib
import json
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
FORM = {
    "option_menu_table": "Evolution Lightning Roulette",
    "option_menu_strategy": "Quindle",
    "option_menu_quindle": "Second column",
    "qlWait": "3",
    "QL_progs": "1,2,4",
}

FORMS = [
    json.dumps(FORM),
    json.dumps(dict(FORM, option_menu_quindle="FTW Dozen", qlWait="x")),
    json.dumps(dict(FORM, option_menu_quindle="Wait dozen/column", qlWait="0")),
    json.dumps(dict(FORM, qlWait=None, QL_progs=" 1, 2,,3 ,")),
    json.dumps(dict(FORM, qlWait=False, QL_progs="-1,+2, 0 ")),
    json.dumps(dict(FORM, QL_progs="\u0663,12345678901234567890")),
    json.dumps(dict(FORM, QL_progs="1_000")),
    json.dumps(dict(FORM, QL_progs="2, two")),
    json.dumps(dict(FORM, QL_progs=12)),
    json.dumps(dict(FORM, option_menu_quindle="Gr\u00fc\u00dfe")),
    '{"big": 123456789012345678901234567890, "real": 2.50, "exp": 1e400, "nested": '
    '{"list": [1, null, true, {"deep": "x"}]}, "text": "Gr\u00fc\u00dfe", "dup": 1, "dup": 2}',
    "[1, 2, 3]",
    "42",
    '"just text"',
    "null",
    "",
    '{"QL_progs": "1,',
    "{'single': 'quotes'}",
]

INSERTIONS = [  # function number, page, inserted text, anchor
    *[
        (n, "".join(line + newline for line in "ATBCDE"), "X\n", "T")
        for n in range(3)
        for newline in ("\n", "\r\n", "\r")
    ],
    (0, "a T\nT b\n", "\nX\n", "T"),
    (1, "T1\nT2\nT3\n", "X\n", "T"),
    (0, "A\nT", "X", "T"),
    (0, "T  \nB\n", "X\n", "T"),
    (1, "A\nT\n", "X\n", "T"),
    (2, "A\nT\n", "X\n", "T"),
    (2, "A\nT\nB\n", "X\n", "T"),
    (1, "T\nB\n", "1\n2\n", "T"),
    (0, "T\u00e9\n", "\u00e8", "T"),
]
REMOVALS = [  # function number, page, markers
    (3, '<select>\n<option value="Quindle">Quindle</option>\n</select>\n', ['value="Quindle"']),
    (3, 'x\n<div id="outer">\n  <div>\n  </div>\n  <div>\n  </div>\n</div>\ny\n', ['id="outer"']),
    (3, "a\nEND</div></div>\n<div>\n</div>\nb\n", ["END"]),
    (3, "a\nM <div><div>\nM <div>\n</div>\nb\n", ["M"]),
    (3, "a\n<div>\n", [""]),
    (3, 'x\r\n<div id="a">\r\n</div>\r\ny\r\n', ['id="a"']),
    (4, "a();\nfunction f() {\n  if (x) {\n  }\n}\nb();\n", ["function f("]),
    (4, "function f() {\n  s = '}';\n  t = 1;\n}\nb();\n", ["function f("]),
    (4, "M }}\n{\n}\n", ["M"]),
    (4, "a\nM {\nb\n", ["M"]),
]
# The installer's own insertions into the sample page (anchors as module.cpp has them).
PAGE_INSERTIONS = [
    (0, "index.html", "code1.txt", '<option value="Brightmoor">Brightmoor</option> '),
    (2, "index.html", "code2.txt", "tollanPick_center_input"),
    (0, "scripts.js", "code3.txt", "toggleMosaicOptions();"),
    (1, "scripts.js", "code4.txt", 'tollanNumInput.value = "";'),
]

SIM = [  # one argument a line, then NUL and the form file
    ("play\n--form\nFORM\n--speed\ninf\n--no-chart", json.dumps(FORM)),
    ("play\n--form\nFORM", json.dumps(dict(FORM, qlWait="x", QL_progs="1,,2"))),
    ("play\n--target\nFTW Dozen\n--progression\n1,2,4\n--balance\n100\n--goal\n20", ""),
    ("play\n--progression\n-1,2", ""),
    ("play\n--balance\n0", ""),
    ("play\n--base-unit\n0.3\n--chips\n0.5,1,2", ""),
    ("play\n--table-timing\n15,20\n--speed\n-1", ""),
    ("analyse\n--target\nFTW Dozen\n--progression\n1,2,4\n--goal\n20\n--max-loss\n60", ""),
    (
        "analyse\n--goal\n20,10,30\n--max-loss\n60,30,90\n--progression\n1,2,4,8\n"
        "--progression\n1,2,3\n--seed\n7",
        "",
    ),
    ("analyse\n--runs\n0", ""),
    ("runs\n--outcome\nWon", ""),
    ("runs\nexport\n--csv\n--output\nruns.csv", ""),
    ("form\nwrite\n--target\nSecond column\n--wait\n3\n--progression\n1,2,4", ""),
]

ODDS = [
    "1 100 20 60",
    "1.0 100.0 20.0 60.0",
    "0.1 20 3 6",
    "0.5 100.25 10.5 30.75",
    "0.35 100.125 2.675 12.5",
    "0.002 1 0.05 0.1",
    "3 7 2 40",
    "1 100 20 60|1 2 4 8",
    "1 100 20 60|1 2 4 8|5",
    "0.1 30 5 12|1 2 3",
    "0.5 100.25 10.5 30.75|2 3 5|2.5",
    "0.125 50.005 3.333 9.995|1 3",
    "2 40 30 10|1",
    "1 10 2 3|3 1|2",
    "0 100 20 60|1",
    "1 100 20 60||",
    "1 nan 20 60|1",
    "1 1e400 20 60|1",
    "True 100 20 60|1",
]

CEILING = [
    "10 5 5 None|1",
    "20 10 12 2|1",
    "10 15 4 None|2 5",
    "10 6 7 3|2 3",
    "5 3.5 2.5 1.5|0.5 1",
    "1 0.6 0.45 None|0.1 0.25",
    "10 10 10 None|10",
    "10 20 10 None|10",
    "10 0 5 None|1",
    "10 5 0.5 None|1",
    "10 5 5 0.5|1",
    "100 20 60 500|0.1 0.5 1 2 5 10 25 100",
    "100 20 60 inf|1",
    "50 40 30 8|1",
    "100 -1 60 None|1",
    "100 20 60 None|1 0.001",
    "100 20 60 None|0",
    "100 20 60 None|",
    "100 20 60 -inf|1",
    "100000 20000 20000 None|0.01",
    "9000 900 9000 None|0.01",
    "100 20 60 None|True",
]
LIVE_PLANS = [
    "1 100 20 60|None|1 2 4 8|1|5 5",
    "1 100 20 60|500|1 2 4 8|3 1|2",
    "0.5 10 3 4|1.5|1|2 3|3 3 1",
    "1 20 6 8|None|1 1|4 2|3",
    "0.1 30 5 12|None|1 2 3",
    "0.5 100.25 10.5 30.75|2.5|2 3 5|1",
    "1 10 2 3|2|3 1",
    "2 40 30 10|None|1|2",
    "1 100 20 60|inf|1 2",
    "1 100 20 60|None",
    "1 100 20 60|None|",
    "1 100 20 60|None|0",
    "0.001 100 20 60|None|1",
    "1 100 20 60|None|1|x",
    "1 nan 20 60|None|1",
    "0.01 100000 30000 20000|None|1|2",
]
SEARCH = [  # settings | max_steps max_stake top | prefixes before the stop, seed
    "1 20 6 8 None|2 4 8",
    "0.5 10 3 4 1.5|3 3 8",
    "1 100 20 60 500|2 6 8",
    "1 30 10 20 None|3 4 5|0 3",
    "1 100 20 60 500|1 5 3",
    "1 20 6 8 None|0 4 1",
    "5 100 20 3 None|2 None 2",
    "1 10 0 5 None|2 3 2",
    "1 100 20 60 500|2 6 8|3 5",
    "1 30 10 20 None|3 4 5|x 3",
    "1 10 0 5 None|2 3 2|1 1",
    "1 20 6 8 None|2 4 100000",
    "1 20 6 8 None|2.0 4 1",
    "optimise\n--max-steps\n2\n--max-stake\n4\n--goal\n6\n--max-loss\n8\n--top\n3",
    "optimise\n--max-steps\n2\n--max-stake\n5\n--balance\n20\n--table-limit\n3"
    "\n--time-limit\n5\n--json\nbest.json\n--csv\nbest.csv",
    "optimise\n--time-limit\n0\n--max-steps\n2\n--max-stake\n4",
    "optimise\n--time-limit\n-1",
    "optimise\n--max-steps\n0",
    "optimise\n--max-stake\n500\n--max-steps\n1",
    "optimise\n--base-unit\n0.3\n--chips\n0.5,1\n--max-steps\n1\n--max-stake\n2",
    "optimise\n--max-steps\n2\n--max-stake\n3\n--json\nbest.json\n--csv\nbest.json",
]


def write(target, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / hashlib.sha1(data).hexdigest()).write_bytes(data)


def main():
    for form in FORMS:
        write("form", form.encode())
    for number, page, code, anchor in INSERTIONS:
        write("installer", bytes([number]) + "\0".join([page, code, anchor]).encode())
    for number, page, markers in REMOVALS:
        write("installer", bytes([number]) + "\0".join([page, *markers]).encode())
    pages, snippets = ROOT / "tests" / "fixtures" / "installer", ROOT / "installer" / "snippets"
    for number, page, code, anchor in PAGE_INSERTIONS:
        write(
            "installer",
            bytes([number])
            + (pages / page).read_bytes()
            + b"\0"
            + (snippets / code).read_bytes()
            + b"\0"
            + anchor.encode(),
        )
    for command_line, form in SIM:
        write("sim_cli", command_line.encode() + b"\0" + form.encode())
    for setting in ODDS:
        write("odds", setting.encode())
    for target, inputs in (("ceiling", CEILING), ("live_plans", LIVE_PLANS), ("search", SEARCH)):
        for text in inputs:
            write(target, text.encode())


if __name__ == "__main__":
    main()
