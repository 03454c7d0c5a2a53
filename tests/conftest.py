"""Shared test set-up: tests/ (for support/) and the stand-in host go on
sys.path before Quindle loads, and the fixtures more than one file uses."""

import os
import sys

# The references solve many small systems: a pool of BLAS threads per solve only
# costs time, and on a busy machine far more than it saves.
for _threads in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(_threads, "1")

import pytest  # noqa: E402

TESTS_DIR = os.path.dirname(os.path.abspath(__file__))
if TESTS_DIR not in sys.path:
    sys.path.insert(0, TESTS_DIR)
from support.paths import HOST_DIR  # noqa: E402
from support.spawn_retry import retry_process_creation  # noqa: E402

if HOST_DIR not in sys.path:
    sys.path.insert(0, HOST_DIR)
retry_process_creation()


@pytest.fixture(autouse=True, scope="session")
def own_data_folder_of_the_session(tmp_path_factory):
    """The user's own data folder (where a command without --data-dir or VELMORA_DATA_DIR
    keeps its records, e.g. optimise in most tests) moved into the session's temporary
    folder for this process and the commands it starts, not the real user's."""
    folder = tmp_path_factory.mktemp("own-data")
    with pytest.MonkeyPatch.context() as patch:
        patch.setenv("XDG_DATA_HOME", str(folder / "xdg"))
        patch.setenv("WIN_PD_OVERRIDE_LOCAL_APPDATA", str(folder / "local"))
        yield


@pytest.fixture
def symlink():
    """symlink(link, target) makes a symbolic link, or skips where none can be made."""

    def make(link, target):
        try:
            os.symlink(target, link)
        except OSError as error:  # Windows without the privilege to make links
            pytest.skip(f"symbolic links cannot be made here: {error}")
        if not os.path.islink(link):  # Wine reports success and makes nothing
            pytest.skip("symbolic links cannot be made here (made without error, not there)")

    return make


@pytest.fixture
def drawn(monkeypatch):
    """The matplotlib figures the charts save, as they are saved (laid out and drawn)."""
    from matplotlib.figure import Figure

    figures = []
    save = Figure.savefig

    def keep(figure, *args, **kwargs):
        figures.append(figure)
        return save(figure, *args, **kwargs)

    monkeypatch.setattr(Figure, "savefig", keep)
    return figures


@pytest.fixture
def form_file(tmp_path, monkeypatch):
    """The saved form's file under an APPDATA of the test's own; its folder is
    made, and a test that needs it absent removes it."""
    appdata = tmp_path / "appdata"
    monkeypatch.setenv("APPDATA", str(appdata))
    folder = appdata / "Ostrevan_Roulette"
    folder.mkdir(parents=True)
    return folder / "form_data.txt"


@pytest.fixture
def fake_host(monkeypatch):
    """fake_host(answers=None, *, clock=None, log_sleeps=False, **options) puts a
    new FakeHost (support/fake_host.py) in as Quindle's Velmora, Oddsmill and
    Plotvane and a new FakeClock (or `clock`) as its time, sleeps logged in the
    host's log with `log_sleeps`. Each call puts in a new pair without a
    monkeypatch of its own (a leak check calls it thousands of times); the
    module's own globals come back after the test."""
    import Quindle
    from support.clock import FakeClock
    from support.fake_host import HOST_GLOBALS, FakeHost

    for name in (*HOST_GLOBALS, "time"):
        monkeypatch.setattr(Quindle, name, getattr(Quindle, name))

    def make(answers=None, *, clock=None, log_sleeps=False, **options):
        host = FakeHost(answers, **options)
        if clock is None:
            clock = FakeClock(log=host.log if log_sleeps else None)
        return host.install(clock)

    return make


@pytest.fixture(scope="module")
def installer(tmp_path_factory):
    """The installer module, imported with `sys._MEIPASS` at an empty folder: the
    installation run of its body fails there four times and touches nothing."""
    import contextlib
    import importlib
    import io

    name = "Add_strategy_Quindle"
    if name in sys.modules:
        return sys.modules[name]
    empty = tmp_path_factory.mktemp("empty_page_folder")
    sys._MEIPASS = str(empty)
    try:
        with contextlib.redirect_stdout(io.StringIO()) as out:
            module = importlib.import_module(name)
    finally:
        del sys._MEIPASS
    assert out.getvalue().count("An error occurred: ") == 4
    assert os.listdir(empty) == []
    return module


@pytest.fixture
def table(fake_host):
    """table(history, spins=(), differences=None, chips=(5, 1, 2.5)): a fake host
    on a support.fake_host.Table (as `host.table`) for the scan, its sleeps in its
    log; `differences` answers is_there_a_difference, one per pass (True when not
    given)."""
    from support.fake_host import Table, more_than_scripted

    def make(history, spins=(), differences=None, chips=(5, 1, 2.5)):
        state = Table(history, spins)
        host = fake_host(
            {} if differences is None else {"is_there_a_difference": differences},
            log_sleeps=True,
            defaults={
                "result_check": state.result_check,
                "bet_time_closed": state.bet_time_closed,
                "can_I_bet": False,  # only paces the pass
                "is_there_a_difference": True if differences is None else more_than_scripted,
                "get_base_units": lambda casino, table, currency: list(chips),
            },
        )
        host.table = state
        return host

    return make


@pytest.fixture
def history(fake_host):
    """history(*results): a fake host whose result_check answers from
    `host.results` (place 1 first; these results to begin with), and 0 past
    their end."""

    def make(*results):
        host = fake_host(
            defaults={
                "result_check": lambda casino, table, place: (
                    host.results[place - 1] if place <= len(host.results) else 0
                )
            }
        )
        host.results = list(results)
        return host

    return make
