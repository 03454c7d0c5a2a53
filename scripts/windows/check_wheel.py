"""Checks a cross-built Windows wheel: `python check_wheel.py <wheel> <objdump>`.

- WHEEL names the tag that the file name has, and says it is not pure;
- RECORD lists every other file with its sha256 and size, and they match;
- each extension module is named <module>.<tag>.pyd, has its .pyi stub, and
  imports only python3XY.dll, KERNEL32.dll and the C runtime (the C++ and GCC
  runtimes are linked in statically);
- besides them and the .dist-info folder, only the packages that pyproject.toml
  names (wheel.packages) are there, as Python sources (no compiled .pyc), and no
  two names at the top differ only by case (Windows would not tell them apart);
- entry_points.txt names the console commands of pyproject.toml, and each one's
  function is defined in its module in the wheel.
Run from the repository root (it reads pyproject.toml there).
"""

import ast
import base64
import configparser
import csv
import hashlib
import io
import os
import re
import subprocess
import sys
import tempfile
import tomllib
import zipfile

wheel_path, objdump = sys.argv[1], sys.argv[2]
name, version, python_tag, abi_tag, platform_tag = os.path.basename(wheel_path)[
    : -len(".whl")
].split("-")
tag = f"{python_tag}-{abi_tag}-{platform_tag}"
dist_info = f"{name}-{version}.dist-info"
extension_suffix = f".{python_tag}-{platform_tag}.pyd"
python_dll = f"python{python_tag[2:]}.dll"
allowed_imports = re.compile(
    rf"({re.escape(python_dll)}|kernel32\.dll|msvcrt\.dll|ucrtbase\.dll|api-ms-win-crt-.*\.dll)",
    re.IGNORECASE,
)
with open("pyproject.toml", "rb") as file:
    pyproject = tomllib.load(file)
packages = pyproject["tool"]["scikit-build"].get("wheel", {}).get("packages", [])
commands = pyproject["project"].get("scripts", {})
failures = []

with zipfile.ZipFile(wheel_path) as wheel:
    names = set(wheel.namelist())
    metadata = wheel.read(f"{dist_info}/WHEEL").decode()
    if f"Tag: {tag}" not in metadata.splitlines():
        failures.append(f"WHEEL does not name the tag {tag}:\n{metadata}")
    if "Root-Is-Purelib: false" not in metadata.splitlines():
        failures.append("WHEEL does not say Root-Is-Purelib: false")

    record = list(csv.reader(io.StringIO(wheel.read(f"{dist_info}/RECORD").decode())))
    recorded = {row[0] for row in record}
    if recorded != names:
        failures.append(f"RECORD lists {sorted(recorded ^ names)} wrongly")
    for path, digest, size in record:
        if path == f"{dist_info}/RECORD":
            continue
        content = wheel.read(path)
        expected = (
            "sha256="
            + base64.urlsafe_b64encode(hashlib.sha256(content).digest()).rstrip(b"=").decode()
        )
        if (digest, size) != (expected, str(len(content))):
            failures.append(f"RECORD is wrong for {path}")

    modules = sorted(n for n in names if n.endswith(".pyd"))
    if not modules:
        failures.append("the wheel holds no extension module")
    with tempfile.TemporaryDirectory() as folder:
        for module in modules:
            if not module.endswith(extension_suffix) or "/" in module:
                failures.append(f"{module} is not named <module>{extension_suffix}")
                continue
            stub = module[: -len(extension_suffix)] + ".pyi"
            if stub not in names:
                failures.append(f"{module} has no stub {stub}")
            wheel.extract(module, folder)
            dump = subprocess.run(
                [objdump, "-p", os.path.join(folder, module)],
                check=True,
                capture_output=True,
                text=True,
            ).stdout
            imports = re.findall(r"DLL Name: (\S+)", dump)
            unexpected = [dll for dll in imports if not allowed_imports.fullmatch(dll)]
            if unexpected or python_dll not in imports:
                failures.append(f"{module} imports {imports}")
            print(f"{module}: imports {', '.join(imports)}")

    # The top: the modules with their stubs, the declared packages, the metadata.
    stubs = {module[: -len(extension_suffix)] + ".pyi" for module in modules}
    top = {name.split("/")[0] for name in names}
    unexpected = sorted(top - set(modules) - stubs - set(packages) - {dist_info})
    if unexpected:
        failures.append(f"the wheel puts {unexpected} at the top of site-packages")
    lowered = [name.lower() for name in top]
    if len(set(lowered)) != len(lowered):
        failures.append(f"names at the top differ only by case: {sorted(top)}")
    for package in packages:
        files = sorted(n for n in names if n.startswith(f"{package}/"))
        if f"{package}/__init__.py" not in files:
            failures.append(f"the package {package} is missing or has no __init__.py")
        compiled = [n for n in files if not n.endswith(".py")]
        if compiled:
            failures.append(f"the package {package} holds more than sources: {compiled}")
        print(f"{package}/: {len(files)} files")

    # Each console command, as pip will make its launcher.
    entry_points = configparser.ConfigParser(delimiters=("=",))
    entry_points.optionxform = str
    if f"{dist_info}/entry_points.txt" in names:
        entry_points.read_string(wheel.read(f"{dist_info}/entry_points.txt").decode())
    declared = dict(entry_points["console_scripts"]) if "console_scripts" in entry_points else {}
    if declared != commands:
        failures.append(f"entry_points.txt names the commands {declared}, not {commands}")
    for command, target in commands.items():
        module, _, function = target.partition(":")
        source = module.replace(".", "/") + ".py"
        if source not in names:
            failures.append(f"the command {command}: {source} is not in the wheel")
            continue
        tree = ast.parse(wheel.read(source))
        if not any(
            isinstance(node, ast.FunctionDef) and node.name == function for node in tree.body
        ):
            failures.append(f"the command {command}: {source} defines no {function}()")
        print(f"command {command}: {target}")

if failures:
    sys.exit("\n".join(failures))
print(
    f"{os.path.basename(wheel_path)}: tags, RECORD, {len(modules)} modules, "
    f"{len(packages)} package(s) and {len(commands)} command(s) are right"
)
