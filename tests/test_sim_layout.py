"""The tool's layout holds: no import circle among its modules or its packages (lazy
imports inside functions count, they only hide a circle), the strategy's target labels
written in one module only, and nothing imports the package by its old name, sim."""

import ast
import graphlib
import pathlib

import pytest

from support.paths import ROOT

SIM = pathlib.Path(ROOT) / "quindle_sim"
HOST = SIM / "host"  # the stand-in host: top-level modules on sys.path, not the tool's
LABELS_MODULE = "quindle_sim.settings.targets"


def module_name(path: pathlib.Path) -> str:
    parts = path.relative_to(SIM.parent).with_suffix("").parts
    return ".".join(parts[:-1] if parts[-1] == "__init__" else parts)


MODULES = {
    module_name(path): ast.parse(path.read_text(encoding="utf-8"))
    for path in sorted(SIM.rglob("*.py"))
    if HOST not in path.parents
}


def imports(tree: ast.AST) -> set[str]:
    """Every module a module imports, anywhere in it."""
    found = set()
    for node in ast.walk(tree):
        if isinstance(node, ast.Import):
            found.update(alias.name for alias in node.names)
        elif isinstance(node, ast.ImportFrom) and node.module and node.level == 0:
            found.add(node.module)
            # `from quindle_sim.exact import plans` imports the module quindle_sim.exact.plans
            found.update(f"{node.module}.{alias.name}" for alias in node.names)
    return found


def imported(tree: ast.AST) -> set[str]:
    """The tool's modules a module imports, anywhere in it."""
    return {name for name in imports(tree) if name in MODULES}


def package_of(name: str) -> str:
    return ".".join(name.split(".")[:2])


def graph(level) -> dict[str, set[str]]:
    edges: dict[str, set[str]] = {}
    for name, tree in MODULES.items():
        edges.setdefault(level(name), set()).update(
            level(other) for other in imported(tree) if level(other) != level(name)
        )
    return edges


@pytest.mark.parametrize("level", [lambda name: name, package_of], ids=["modules", "packages"])
def test_no_import_circle(level):
    edges = graph(level)
    # the package itself (its __init__) only sets up the start and the path; its children
    # import it
    edges.pop("quindle_sim", None)
    for targets in edges.values():
        targets.discard("quindle_sim")
    try:
        graphlib.TopologicalSorter(edges).prepare()
    except graphlib.CycleError as error:
        pytest.fail(f"import circle: {' -> '.join(error.args[1])}")


def test_the_circle_check_sees_a_lazy_import():
    tree = ast.parse("def f():\n    from quindle_sim.cli import main\n")
    assert imported(tree) == {"quindle_sim.cli"}


def test_target_labels_are_written_in_one_module():
    from quindle_sim.settings.targets import TARGETS

    written_in = {}
    for name, tree in MODULES.items():
        for node in ast.walk(tree):
            if isinstance(node, ast.Constant) and isinstance(node.value, str):
                for label in TARGETS:
                    if label in node.value:
                        written_in.setdefault(label, set()).add(name)
    assert written_in == {label: {LABELS_MODULE} for label in TARGETS}


def test_exit_statuses_are_named_where_they_are_chosen():
    # A command's status is one of quindle_sim.console.exits, never a bare number of its own.
    bare = []
    for name, tree in MODULES.items():
        if name in ("quindle_sim.console.exits", "quindle_sim"):
            continue  # the home of the statuses; quindle_sim/__init__ exits before it can import it
        commands = name.endswith(".command") or name in ("quindle_sim.cli", "quindle_sim.__main__")
        for node in ast.walk(tree):
            if (
                commands
                and isinstance(node, ast.Return)
                and isinstance(node.value, ast.Constant)
                and type(node.value.value) is int
            ):
                bare.append(f"{name}: return {node.value.value}")
            if (
                isinstance(node, ast.Call)
                and getattr(node.func, "attr", None) == "exit"
                and node.args
                and isinstance(node.args[0], ast.Constant)
            ):
                bare.append(f"{name}: exit({node.args[0].value})")
    assert bare == []


def test_nothing_imports_the_package_by_its_old_name():
    root = pathlib.Path(ROOT)
    files = [
        path
        for folder in ("quindle_sim", "tests", "fuzz", "bench", "scripts")
        for path in sorted((root / folder).rglob("*.py"))
    ]
    old = [
        f"{path.relative_to(root)}: {name}"
        for path in files
        for name in imports(ast.parse(path.read_text(encoding="utf-8")))
        if name.split(".")[0] == "sim"
    ]
    assert len(files) > len(MODULES) and old == []
