"""The command-line tool, driven as a user would: in a subprocess from the repository root."""
import json
import os
import re
import shlex
import sqlite3
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import ROOT

ANCHORED_PAGE = {
    "index.html": (
        "<select id=\"option_menu_strategy\">\n"
        "    <option value=\"Brightmoor\">Brightmoor</option> \n"
        "</select>\n"
        "<div id=\"tollan\">\n"
        + " " * 40 + "<input type=\"number\" id=\"tollanPick_center_input\" "
        "name=\"tollanPick_center\" placeholder=\"Your lucky number\" min=\"1\" max=\"36\">\n"
        "</div>\n"
    ),
    "scripts.js": (
        "function start() {\n"
        "    toggleMosaicOptions();\n"
        "}\n"
        "function clearTollan() {\n"
        "    tollanNumInput.value = \"\";\n"
        "    a();\n"
        "    b();\n"
        "    c();\n"
        "}\n"
    ),
}


def sim(*args, data_dir=None, check=True):
    env = dict(os.environ)
    if data_dir is not None:
        env["VELMORA_DATA_DIR"] = str(data_dir)
    result = subprocess.run([sys.executable, "-m", "sim", *args], cwd=ROOT, env=env,
                            capture_output=True, text=True, timeout=600)
    if check:
        assert result.returncode == 0, result.stdout + result.stderr
    return result


def reported_path(output, label):
    match = re.search(rf"^{label}: (.+)$", output, re.M)
    assert match, output
    return Path(match.group(1))


@pytest.mark.parametrize("command", ["play", "analyse", "install-page"])
def test_help_explains_every_option(command):
    sys.path.insert(0, ROOT)
    from sim.cli import build_parser
    commands = next(a for a in build_parser()._actions if a.dest == "command")
    parser = commands.choices[command]
    text = sim(command, "--help").stdout
    assert text.startswith(f"usage: python -m sim {command}")
    for action in parser._actions:
        assert action.help, f"{action.option_strings or action.dest} has no help"
        first_words = " ".join(action.help.split()[:3]).replace("%%", "%")
        assert first_words in " ".join(text.split()), action.help


def test_play_runs_a_live_session_and_says_where_everything_went(tmp_path):
    result = sim("play", "--seed", "11", "--speed", "inf", "--target", "FTW Column",
                 "--progression", "1,2,4", "--balance", "100", "--goal", "10",
                 "--max-loss", "50", data_dir=tmp_path)
    out = result.stdout
    outcome = re.search(r"^Outcome: (Won|Lost|Table Limit|Tied) after (\d+) round", out, re.M)
    assert outcome, out
    rounds = int(outcome.group(2))
    assert len(re.findall(r"^round +\d+ +spin +\d+ +(dozen|column) [1-3] +stake", out,
                          re.M)) == rounds
    assert "time runs instantly" in out
    chart = reported_path(out, "Chart")
    assert chart.read_bytes().startswith(b"\x89PNG")
    database = reported_path(out, "Database record")
    with sqlite3.connect(database) as db:
        (stored_result,), = db.execute("select result from runs").fetchall()
        assert db.execute("select count(*) from balances").fetchone()[0] == 2
    assert stored_result == outcome.group(1)
    mail = reported_path(out, "Mail report")
    assert outcome.group(1) in mail.read_text()
    assert "\x1b[" not in out  # not a terminal: plain lines only


def test_play_takes_the_settings_from_a_form_file(tmp_path):
    form = tmp_path / "form.json"
    form.write_text(json.dumps({"option_menu_strategy": "Quindle",
                                "option_menu_quindle": "Second column", "qlWait": "",
                                "QL_progs": "1, 2"}))
    out = sim("play", "--form", str(form), "--speed", "inf", "--seed", "3", "--no-chart",
              data_dir=tmp_path / "data").stdout
    placed = set(re.findall(r"^round +\d+ +spin +\d+ +(\w+ \d)", out, re.M))
    assert placed == {"column 2"}
    assert "Chart:" not in out
    consumed = tmp_path / "data" / "appdata" / "Ostrevan_Roulette" / "form_data.txt"
    assert consumed.read_text() == ""


def test_play_rejects_a_bad_target():
    result = sim("play", "--target", "Red", check=False)
    assert result.returncode == 2
    assert "invalid choice" in result.stderr


def test_analyse_reports_estimates_with_intervals_and_a_chart(tmp_path):
    chart = tmp_path / "estimates.png"
    out = sim("analyse", "--chips", "1,2,50", "--balance", "100", "--goal", "20",
              "--max-loss", "40", "--seed", "5", "--chart", str(chart)).stdout
    lines = re.findall(r"^(base unit|chip) (\S+) +(\d+\.\d\d) %  \(95% CI \+/- (\d+\.\d\d)\)"
                       r"  \d+\.\d\d s$", out, re.M)
    assert [(kind, value) for kind, value, _, _ in lines] == [
        ("base unit", "1"), ("chip", "1"), ("chip", "2")]
    for _, _, percentage, half_width in lines:
        p = float(percentage) / 100
        assert float(half_width) == pytest.approx(196 * (p * (1 - p) / 10000) ** 0.5, abs=0.01)
    assert re.search(r"^chip 50 +not eligible", out, re.M)
    best = re.search(r"^Best base unit: (\S+) at (\d+\.\d\d) %", out, re.M)
    estimates = {value: float(p) for kind, value, p, _ in lines if kind == "chip"}
    assert best.group(1) == max(estimates, key=lambda chip: (estimates[chip], chip == "1"))
    assert chart.read_bytes().startswith(b"\x89PNG")
    assert "Please wait while calculating the optimal base unit ..." in out


def test_analyse_is_reproducible_with_a_seed():
    args = ("analyse", "--chips", "1", "--goal", "10", "--max-loss", "30", "--seed", "9")
    first, second = sim(*args).stdout, sim(*args).stdout
    strip_times = lambda text: re.sub(r"\d+\.\d\d s$", "", text, flags=re.M)  # noqa: E731
    assert strip_times(first) == strip_times(second)


def test_install_page_reports_each_insertion(tmp_path):
    for name, text in ANCHORED_PAGE.items():
        (tmp_path / name).write_text(text)
    out = sim("install-page", str(tmp_path)).stdout
    assert out.count("inserted ") == 4 and "not inserted" not in out
    assert "4 of 4 insertions made" in out
    assert 'value="Quindle"' in (tmp_path / "index.html").read_text()


def test_install_page_without_anchors_says_so_and_fails(tmp_path):
    (tmp_path / "index.html").write_text("<html></html>\n")
    (tmp_path / "scripts.js").write_text("// nothing here\n")
    result = sim("install-page", str(tmp_path), check=False)
    assert result.returncode == 1
    assert result.stdout.count("not found in file. Code not added.") == 4
    assert "0 of 4 insertions made" in result.stdout
    assert (tmp_path / "index.html").read_text() == "<html></html>\n"


def readme_commands():
    text = (Path(ROOT) / "README.md").read_text()
    block = re.match(r"```sh\n(.*?)```", text, re.S)
    assert block, "README.md must open with the commands"
    return [line.split("#")[0].strip() for line in block.group(1).splitlines() if line.strip()]


def test_readme_opens_with_the_commands_ci_and_these_tests_use():
    assert readme_commands() == ["bash scripts/demo.sh", "bash scripts/test.sh"]
    assert "bash scripts/test.sh" in (Path(ROOT) / ".ci" / "run").read_text()


def test_the_main_job_runs_the_commands_tested_here(tmp_path):
    demo = (Path(ROOT) / "scripts" / "demo.sh").read_text().replace("\\\n", " ")
    runs = [shlex.split(line)[3:] for line in demo.splitlines()
            if line.startswith(".venv/bin/python -m sim ")]
    assert [run[0] for run in runs] == ["play", "analyse"]
    for run in runs:
        run = [str(tmp_path / "chart.png") if arg.endswith(".png") else arg for arg in run]
        extra = ["--speed", "inf"] if run[0] == "play" else []
        sim(*run, *extra, data_dir=tmp_path)
