"""`play`: one live run of the strategy on the simulated table."""
import os
import shutil
from pathlib import Path

from sim.progress import Progress

PROGRESS_OPERATIONS = {"find_best_combination", "click_on_twelve", "click_on_column",
                       "bet_time_closed", "result_check"}


class RoundDisplay:
    """Listens to the host's operations and shows each round: spin, target, stake, balance."""

    def __init__(self, velmora, casino, table, progress):
        self.velmora, self.casino, self.table = velmora, casino, table
        self.progress = progress
        self.rounds = 0
        self.spins_watched = 0
        self.stake = None
        self.target = None

    def __call__(self, name, args, kwargs, result):
        if name not in PROGRESS_OPERATIONS:
            return
        if name == "find_best_combination":
            self.stake = args[3]
        elif name in ("click_on_twelve", "click_on_column"):
            kind = "dozen" if name == "click_on_twelve" else "column"
            self.target = f"{kind} {args[2]}"
        elif name == "bet_time_closed" and self.target is None:
            self.spins_watched += 1
            self.progress.status(f"watching the table ... {self.spins_watched} spin(s)")
        elif name == "result_check" and args[2] == 1 and self.target is not None:
            self.rounds += 1
            balance = self.velmora.table(self.casino, self.table).balance
            self.progress.line(f"round {self.rounds:>4}  spin {result:>2}  {self.target:<9} "
                               f"stake {self.stake:>8}  balance {balance}")
            self.target = None


def settings_from_arguments(args):
    progression = [int(piece) for piece in args.progression.split(",") if piece.strip()]
    return [args.target, args.wait, progression]


def place_form(form_file, data_dir):
    """Puts the form where the strategy looks for it, under a private APPDATA."""
    appdata = Path(data_dir) / "appdata"
    folder = appdata / "Ostrevan_Roulette"
    folder.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(form_file, folder / "form_data.txt")
    os.environ["APPDATA"] = str(appdata)


def run(args):
    import Plotvane
    import Quindle
    import Velmora

    Velmora.reset()
    chosen = {"seed": args.seed, "data_dir": args.data_dir, "chips": args.chips,
              "table_limit": args.table_limit}
    Velmora.configure(balance=args.balance,
                      **{name: value for name, value in chosen.items() if value is not None})
    progress = Progress()
    display = RoundDisplay(Velmora, args.casino, args.table, progress)
    Velmora.listeners.append(display)
    Quindle.time = Velmora.ScaledClock(args.speed)
    if args.form:
        place_form(args.form, Velmora.data_dir())
        number = 0
    else:
        number = settings_from_arguments(args)

    speed = "instantly" if args.speed == float("inf") else f"{args.speed:g}x faster than real"
    progress.line(f"Playing on {args.casino} / {args.table}: simulated clock, time runs {speed}")
    Quindle.Quindle_Strategy(args.casino, args.table, args.currency, args.base_unit,
                             args.balance, args.goal, args.max_loss, number, args.to,
                             "sim", args.chart)
    progress.done()

    record = Velmora.saved_records()[-1]
    table = Velmora.table(args.casino, args.table)
    print(f"Outcome: {record['result']} after {display.rounds} round(s); "
          f"final balance {record['balance']} (table: {table.balance})")
    print(f"Duration (simulated clock): {record['total_time']}")
    if args.chart and Plotvane.Plotvane.instances:
        print(f"Chart: {Plotvane.Plotvane.instances[-1].png_path}")
    print(f"Database record: {Velmora.database_path()}")
    print(f"Mail report: {Velmora.outbox_files()[-1]}")
    return 0
