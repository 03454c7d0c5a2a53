"""Run by the Windows CPython once pip has installed the wheel:
`python import_check.py <repository root> <wheel>`.

Imports every extension module that the wheel installed, from site-packages,
with the stand-in host on sys.path as the host's own modules would be and a
bundle folder holding a copy of the test page, so that the installer module
does its work on import; then checks that the page was changed.
"""

import importlib
import importlib.machinery
import importlib.metadata
import os
import shutil
import sys
import sysconfig
import tempfile

root, wheel = sys.argv[1], sys.argv[2]
distribution = os.path.basename(wheel).split("-")[0]
site_packages = os.path.normcase(sysconfig.get_paths()["platlib"])

sys.path.insert(0, os.path.join(root, "quindle_sim", "host"))
bundle = tempfile.mkdtemp(prefix="bundle-")
for page in ("index.html", "scripts.js"):
    shutil.copy(os.path.join(root, "tests", "fixtures", "installer", page), bundle)
sys._MEIPASS = bundle

suffix = importlib.machinery.EXTENSION_SUFFIXES[0]
modules = sorted(
    str(f)[: -len(suffix)]
    for f in importlib.metadata.files(distribution)
    if str(f).endswith(suffix)
)
assert modules, f"{wheel} installed no extension module ({suffix})"
for name in modules:
    module = importlib.import_module(name)
    folder = os.path.normcase(os.path.dirname(module.__file__))
    assert folder == site_packages, f"{name} came from {module.__file__}, not {site_packages}"
    print(f"imported {name} from {module.__file__}")

with open(os.path.join(bundle, "index.html")) as page:
    assert 'value="Quindle"' in page.read(), "the installer left the page unchanged"
shutil.rmtree(bundle)
