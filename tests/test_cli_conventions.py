"""The conventions a user of git, pip or pytest expects of the command line: --version,
the help when no command is given, "did you mean", the aliases, --data-dir wherever a
data folder is used, the exit statuses in the help and the README, and `-` for standard
output. Each runs the tool's main in this process."""

import json
import re
import tomllib
from pathlib import Path

import pytest

from support.clitools import PROG, journal
from support.paths import ROOT

README = (Path(ROOT) / "README.md").read_text()
QUICK_OPTIMISE = ("optimise", "--goal", "5", "--max-loss", "10", "--max-steps", "2")


def run_main(argv) -> int:
    from quindle_sim.cli import main

    try:
        return main(argv)
    except SystemExit as exit_:
        return exit_.code


@pytest.fixture
def data(tmp_path, monkeypatch):
    monkeypatch.setenv("VELMORA_DATA_DIR", str(tmp_path / "data"))
    monkeypatch.chdir(tmp_path)
    return tmp_path / "data"


def test_version_is_the_projects(capsys):
    with open(Path(ROOT) / "pyproject.toml", "rb") as file:
        version = tomllib.load(file)["project"]["version"]
    assert run_main(["--version"]) == 0
    assert capsys.readouterr().out == f"{PROG} {version}\n"


def test_the_tool_alone_prints_its_help_with_every_command_and_exit_status(capsys):
    from quindle_sim.cli import COMMANDS
    from quindle_sim.console.exits import MEANINGS

    assert run_main([]) == 0
    out = capsys.readouterr().out
    text = " ".join(out.split())
    assert out.startswith(f"usage: {PROG}")
    for command in COMMANDS:
        assert re.search(rf"^  {re.escape(command.name)}\b", out, re.M), command.name
        assert " ".join(command.help.split()) in text
    for status, meaning in MEANINGS:
        assert re.search(rf"^  {re.escape(status)} +\S", out, re.M), status
        assert meaning in text


def test_the_readme_has_the_table_of_exit_statuses():
    from quindle_sim.console.exits import MEANINGS

    for status, meaning in MEANINGS:
        assert f"| {status} | {meaning} |" in README, status


@pytest.mark.parametrize(
    "argv, said",
    [
        (["plya"], f"{PROG}: error: COMMAND: invalid choice: 'plya'; did you mean 'play'?"),
        (
            ["runs", "exprt"],
            f"{PROG} runs: error: ACTION: invalid choice: 'exprt'; did you mean 'export'?",
        ),
        (
            ["play", "--target", "Second colum"],
            "--target: invalid choice: 'Second colum'; did you mean 'Second column'?",
        ),
        (["runs", "--outcome", "won"], "did you mean 'Won'?"),
        (["anal"], "invalid choice: 'anal'; did you mean 'analyse'?"),
        (["zzz"], "invalid choice: 'zzz' (choose from play, "),  # nothing close: no guess
    ],
)
def test_a_mistyped_choice_gets_the_closest(capsys, argv, said):
    assert run_main(argv) == 2
    out, err = capsys.readouterr()
    assert out == "" and len(err.splitlines()) == 1 and said in err, err


@pytest.mark.parametrize("alias, command", [("analyze", "analyse"), ("optimize", "optimise")])
def test_the_american_spellings_run_the_same_command(capsys, alias, command):
    from quindle_sim.cli import build_parser

    assert build_parser().parse_args([alias]).command == command
    assert run_main([alias, "--balance", "0"]) == 2
    assert capsys.readouterr().err.startswith(f"{PROG} {command}: error: --balance: ")


def leaf_parsers():
    from quindle_sim.cli import build_parser
    from quindle_sim.console.parser import every_parser, subcommands

    return {
        parser.prog.removeprefix(f"{PROG} "): parser
        for parser in every_parser(build_parser())
        if subcommands(parser) is None
    }


def test_every_command_that_uses_the_data_folder_takes_data_dir():
    leaves = leaf_parsers()
    assert set(leaves) == {
        "play",
        "analyse",
        "optimise",
        "runs list",
        "runs show",
        "runs export",
        "form write",
        "install-page",
    }
    without = {
        name for name, parser in leaves.items() if "--data-dir" not in parser._option_string_actions
    }
    assert without == {"install-page"}  # it works on a page folder, never a data folder


def test_runs_actions_have_help_of_their_own(capsys):
    helps = {}
    for action in ("show", "export"):
        assert run_main(["runs", action, "--help"]) == 0
        helps[action] = capsys.readouterr().out
    assert run_main(["runs", "--help"]) == 0
    listing = capsys.readouterr().out
    assert helps["show"].startswith(f"usage: {PROG} runs show") and "RUN_ID" in helps["show"]
    assert "--rounds" in helps["export"] and "--rounds" not in helps["show"] + listing


def test_help_names_every_picture_and_how_to_try_the_installer():
    from quindle_sim.analyse.charts import FINAL_BALANCE_NAME, PER_CHIP_NAME
    from quindle_sim.best.charts import BEST_CHART_NAMES

    leaves = leaf_parsers()
    charts = leaves["analyse"]._option_string_actions["--charts"].help
    for name in (FINAL_BALANCE_NAME, PER_CHIP_NAME, *BEST_CHART_NAMES, "heatmap"):
        assert name in charts, name
    assert "copy it first" in leaves["install-page"].description


def test_optimise_json_to_standard_output_holds_the_json_alone(data, capsys):
    assert run_main([*QUICK_OPTIMISE, "--json", "-"]) == 0
    out, err = capsys.readouterr()
    document = json.loads(out)  # nothing else on standard output
    assert document["command"] == "optimise" and document["proven"]
    assert "2. The best progressions, exact" in err and "JSON: standard output" in err
    (row,) = journal(data)  # the search is kept, its document the JSON printed
    assert row["kind"] == "optimise" and json.loads(row["details"]) == document
    assert f"Kept as search {row['run_id']} in " in err


def test_analyse_csv_to_standard_output_and_its_report_to_standard_error(data, capsys):
    assert (
        run_main(
            [
                "analyse",
                "--goal",
                "5",
                "--max-loss",
                "10",
                "--runs",
                "0",
                "--no-host-analysis",
                "--csv",
                "-",
            ]
        )
        == 0
    )
    out, err = capsys.readouterr()
    assert out.startswith("section,plan,figure,value,") and "Analysis 1:" not in out
    assert err.startswith("Analysis 1: ") and "CSV: standard output" in err


def test_form_and_export_to_standard_output(data, capsys):
    assert run_main(["form", "write", "--file", "-", "--target", "FTW Dozen"]) == 0
    assert json.loads(capsys.readouterr().out)["option_menu_quindle"] == "FTW Dozen"
    assert not data.exists()  # nothing written anywhere
    assert run_main(["runs", "export", "--output", "-", "--data-dir", str(data.parent)]) == 0
    assert json.loads(capsys.readouterr().out) == []


def test_a_file_named_dash_is_written_as_dot_slash_dash(data, capsys):
    assert run_main(["form", "write", "--file", "./-"]) == 0
    assert capsys.readouterr().out.startswith("Form written to -: ")
    assert json.loads((data.parent / "-").read_text())["QL_progs"] == "1,2,4,8"


@pytest.mark.parametrize(
    "text, value", [("1e3", 1000), ("1E3", 1000), ("2.0", 2), ("0.5e1", 5), ("25e-1", None)]
)
def test_counts_read_numbers_as_amounts_do_when_they_are_whole(text, value):
    from quindle_sim.analyse.settings import parse_runs
    from quindle_sim.optimise.settings import parse_stake, parse_top
    from quindle_sim.settings.values import parse_progression, parse_seed, parse_wait

    for parse, bound in (
        (parse_runs, 10**7),
        (parse_seed, 2**63),
        (parse_stake, 10**14),
        (parse_top, 1000),
        (parse_wait, 12),
    ):
        if value is None or value > bound:
            with pytest.raises(ValueError, match="is not a whole number|is above"):
                parse(text)
        else:
            assert parse(text) == value, parse.__name__
    if value is not None:
        assert parse_progression(f"1,{text}") == [1, value]
        with pytest.raises(ValueError):  # a form's steps are read as the strategy reads them
            parse_progression(f"1,{text}", digits_only=True)
