#!/usr/bin/env python3
"""Whole-process benchmark of morvik against the floor of copying its screens.

Writes a script of N passes through the tool menu, the exact screens morvik
must answer it with (modelled here from the dialogue's texts, not taken from
morvik), checks morvik's output against them byte for byte, then times in
alternation

  (a) morvik < script | cat > /dev/null
  (b) cat screens | cat > /dev/null

and prints the medians, their ratio, morvik's peak memory and its start-up
time against a C program that returns at once.
"""

import argparse
import hashlib
import os
import random
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# --- The screens, as the user sees them -------------------------------------

EQ = "============================\n"
DASH = "-----------------------------\n"
CLEAR = "\f"  # what clearing the screen writes when stdout is not a terminal

MENU = (EQ + "Wybierz narzedzie\n" + DASH + " 1  - zwykly kalkulator\n"
        " 2  - porownaj liczby(najwieksza)\n" + " 3  - geometria\n" + DASH)

CALC_HEAD = EQ + "podaj 2 liczby\n"
CALC_OPS = DASH + " 1  - pomnoz\n 2  - podziel\n 3  - dodaj\n 4  - odejmij\n" + DASH
CALC_DONE = DASH
CALC_DIV_ZERO = "nie dzielimy przez 0\n"
RESULT = "wynik wynosi: "

MAX_HEAD = EQ + "podaj ile liczb chesz porownac: \n" + EQ
MAX_ASK = EQ + "podaj liczbe: \n"
MAX_GOT = EQ
MAX_TAIL = EQ + "liczba najwieksza to: "

AREA_KIND = EQ + "1 - pole\n"
AREA_UNIT = EQ + "wybierz jednostke\n1 - centymetry\n2 - metry\n3 - milimetry\n"
AREA_SHAPE = ("wybierz ksztalt\n1-trojat\n2-kwadrat\n3-prostokat\n4-trapez\n5-romb\n"
              "6-rownoleglobok\n")
AREA_SIDE_A = "podaj bok a\n"
AREA_SIDE_B = "podaj bok b \n"
AREA_SIDE = "podaj bok\n"
AREA_HEIGHT = "podaj wysokosc\n"
AREA_HEIGHT_SPACE = "podaj wysokosc \n"
AREA_UNITS = {1: " centymetry ", 2: " metry ", 3: " milimetry "}
AREA_SQUARE = "kwadratowe"

# --- 32-bit arithmetic, wrapping like morvik's ------------------------------


def wrap(x):
    x &= 0xFFFFFFFF
    return x - (1 << 32) if x & 0x80000000 else x


def divide(a, b):
    if b == -1:
        return wrap(-a)
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


# --- The script and its screens ---------------------------------------------


class Model:
    """One run of morvik: the answers typed ahead and the screens they get."""

    def __init__(self, rng):
        self.rng = rng
        self.answers = []
        self.screens = []
        self.last_result = 0
        self.last_maximum = 0

    def number(self):
        # Mostly small values, as typed; sometimes anything in range.
        r = self.rng.random()
        if r < 0.7:
            return self.rng.randint(-999, 9999)
        if r < 0.95:
            return self.rng.randint(-(1 << 31), (1 << 31) - 1)
        return self.rng.choice((0, 1, -1, -(1 << 31), (1 << 31) - 1))

    def answer(self, value, text=None):
        self.answers.append(str(value) if text is None else text)
        self.answers.append("\n")
        return value

    def calculator(self):
        out = self.screens
        out.append(CALC_HEAD)
        first = self.number()
        second = self.rng.choice((0, 0, 1)) if self.rng.random() < 0.05 else self.number()
        # Both numbers on one line now and then, as a quick typist would.
        if self.rng.random() < 0.3:
            self.answer(first, f"{first} {second}")
        else:
            self.answer(first)
            self.answer(second)
        out.append(CALC_OPS)
        code = self.answer(self.rng.choice((1, 2, 3, 4, 1, 2, 3, 4, 5)))
        out.append(CALC_DONE)
        if code == 1:
            self.last_result = wrap(first * second)
        elif code == 2:
            if second == 0:
                out.append(CALC_DIV_ZERO)
            else:
                self.last_result = divide(first, second)
        elif code == 3:
            self.last_result = wrap(first + second)
        elif code == 4:
            self.last_result = wrap(first - second)
        out.append(RESULT)
        out.append(str(self.last_result))
        out.append("\n")

    def largest(self):
        out = self.screens
        out.append(MAX_HEAD)
        count = self.answer(self.rng.choice((-1, 0, 1, 2, 3, 3, 4, 4, 5, 6)))
        for position in range(count):
            out.append(MAX_ASK)
            value = self.answer(self.number())
            out.append(MAX_GOT)
            if position == 0 or value > self.last_maximum:
                self.last_maximum = value
        out.append(MAX_TAIL)
        out.append(str(self.last_maximum))
        out.append("\n")
        out.append(EQ)

    def area(self):
        out = self.screens
        out.append(AREA_KIND)
        self.answer(1)
        out.append(AREA_UNIT)
        unit = self.answer(self.rng.choice((1, 2, 3, 1, 2, 3, 4)))
        out.append(AREA_SHAPE)
        shape = self.answer(self.rng.choice((1, 2, 3, 4, 5, 6, 7)))
        out.append(EQ)
        breaks = "\n\n"
        if shape == 1:
            out.append(AREA_HEIGHT)
            h = self.answer(self.number())
            out.append(AREA_SIDE)
            a = self.answer(self.number())
            out.append(DASH)
            area = divide(wrap(a * h), 2)
            breaks = "\n"
        elif shape in (3, 4):
            out.append(AREA_SIDE_A)
            a = self.answer(self.number())
            out.append(AREA_SIDE_B)
            b = self.answer(self.number())
            out.append(DASH)
            if shape == 3:
                area = wrap(a * b)
            else:
                out.append(AREA_HEIGHT_SPACE)
                h = self.answer(self.number())
                out.append(DASH)
                area = wrap(h * divide(wrap(a + b), 2))
        elif shape in (5, 6):
            out.append(AREA_SIDE_A)
            a = self.answer(self.number())
            out.append(AREA_HEIGHT_SPACE)
            h = self.answer(self.number())
            out.append(DASH)
            area = wrap(a * h)
        else:
            out.append(AREA_SIDE_A)
            a = self.answer(self.number())
            out.append(DASH)
            area = wrap(a * a)
            breaks = "\n"
        out.append(RESULT)
        out.append(str(area))
        out.append(AREA_UNITS.get(unit, ""))
        out.append(AREA_SQUARE)
        out.append(breaks)

    def one_pass(self):
        self.screens.append(MENU)
        tool = self.rng.random()
        if tool < 0.34:
            self.answer(self.rng.choice((1, 1, 1, 1, 0, 4)))  # any other choice is the calculator
            self.calculator()
        elif tool < 0.67:
            self.answer(2)
            self.screens.append(CLEAR)
            self.largest()
        else:
            self.answer(3)
            self.screens.append(CLEAR)
            self.area()

    def drain(self, script, screens):
        script.write("".join(self.answers).encode("ascii"))
        screens.write("".join(self.screens).encode("ascii"))
        self.answers.clear()
        self.screens.clear()


def write_inputs(passes, seed, script_path, screens_path):
    model = Model(random.Random(seed))
    with open(script_path, "wb") as script, open(screens_path, "wb") as screens:
        for i in range(passes):
            model.one_pass()
            if i % 4096 == 4095:
                model.drain(script, screens)
        # The input ends at the menu: morvik shows it once more and stops.
        model.screens.append(MENU)
        model.drain(script, screens)


def prepare_inputs(work, passes, seed):
    """Writes the script and the screens, unless this generator already did."""
    script = work / f"script-{passes}-{seed}.txt"
    screens = work / f"screens-{passes}-{seed}.txt"
    stamp = work / f"inputs-{passes}-{seed}.stamp"
    key = hashlib.sha256(Path(__file__).read_bytes()).hexdigest()
    if not (script.exists() and screens.exists() and stamp.exists()
            and stamp.read_text() == key):
        print(f"writing a script of {passes} passes ...", file=sys.stderr)
        write_inputs(passes, seed, script, screens)
        stamp.write_text(key)
    return script, screens


# --- Building ---------------------------------------------------------------


def run_quietly(argv):
    done = subprocess.run(argv, cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        sys.stderr.write(done.stdout.decode(errors="replace"))
        sys.exit(f"failed: {' '.join(map(str, argv))}")


def build(build_dir, defines):
    print(f"building morvik (release) in {build_dir} ...", file=sys.stderr)
    run_quietly(["cmake", "--preset", "release", "-B", build_dir,
                 *(f"-D{define}" for define in defines)])
    # One job: others share this machine, and little is rebuilt after the first run.
    run_quietly(["cmake", "--build", build_dir, "--target", "morvik", "--parallel", "1"])
    cc = os.environ.get("CC", "cc")
    helpers = {}
    for name in ("empty", "run_timed"):
        exe = build_dir / "bench" / name
        exe.parent.mkdir(parents=True, exist_ok=True)
        src = ROOT / "bench" / f"{name}.c"
        if not exe.exists() or exe.stat().st_mtime < src.stat().st_mtime:
            run_quietly([cc, "-O2", "-o", exe, src])
        helpers[name] = exe
    return build_dir / "bin" / "morvik", helpers["empty"], helpers["run_timed"]


# --- Measuring --------------------------------------------------------------


def check_screens(morvik, script, screens):
    """morvik's output for the script must be the modelled screens, byte for byte."""
    chunk = 1 << 20
    with open(script, "rb") as fin, open(screens, "rb") as want, tempfile.TemporaryFile() as err:
        proc = subprocess.Popen([morvik], stdin=fin, stdout=subprocess.PIPE, stderr=err)
        offset = 0
        while True:
            got = proc.stdout.read(chunk)
            expected = want.read(len(got) if got else chunk)
            if got != expected:
                at = offset + next((i for i, (x, y) in enumerate(zip(got, expected)) if x != y),
                                   min(len(got), len(expected)))
                proc.kill()
                proc.wait()
                sys.exit(f"morvik's output differs from the screens at byte {at}")
            if not got:
                break
            offset += len(got)
        if proc.wait() != 0:
            sys.exit(f"morvik ended with status {proc.returncode}")
        if err.tell() != 0:
            sys.exit("morvik wrote on its error stream")
    return offset


def run_timed(helper, count, stdin_path, argv, piped, cpu=False):
    """Wall times and peak resident sets (KiB) of `argv < stdin [| cat] > /dev/null`;
    with cpu, the CPU times (user and system, seconds) in place of the sets."""
    flags = ["-p"] if piped else []
    done = subprocess.run([helper, *flags, str(count), stdin_path, *argv],
                          stdout=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit(f"timing {argv[0]} failed")
    runs = [line.split() for line in done.stdout.decode().splitlines()]
    if cpu:
        return [int(ns) / 1e9 for ns, _, _ in runs], [int(us) / 1e6 for _, _, us in runs]
    return [int(ns) / 1e9 for ns, _, _ in runs], [int(kib) for _, kib, _ in runs]


def ms(seconds):
    return f"{seconds * 1000:.1f} ms" if seconds >= 0.01 else f"{seconds * 1000:.2f} ms"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("-n", "--passes", type=int, default=300_000,
                        help="passes through the tool menu in the script (default 300000)")
    parser.add_argument("-r", "--runs", type=int, default=11,
                        help="timed runs of each pipeline (default 11)")
    parser.add_argument("--starts", type=int, default=400,
                        help="timed start-ups of each program (default 400)")
    parser.add_argument("--seed", type=int, default=6)
    parser.add_argument("--build-dir", type=Path, default=ROOT / "build" / "bench")
    parser.add_argument("-D", dest="defines", action="append", default=[], metavar="VAR=VALUE",
                        help="a cache variable for morvik's build, e.g. "
                             "-D KONSOLA_STATIC_RUNTIME=OFF (keep a --build-dir for each)")
    parser.add_argument("--compare", nargs="+", type=Path, default=[], metavar="MORVIK",
                        help="other morvik programs (another build or version) to time "
                             "against this build's, taken in turn: start-up and the script, "
                             "wall and CPU time")
    args = parser.parse_args()

    build_dir = args.build_dir.resolve()
    morvik, empty, timer = build(build_dir, args.defines)
    script, screens = prepare_inputs(build_dir / "bench", args.passes, args.seed)
    size = check_screens(morvik, script, screens)
    print(f"morvik's output matches the screens ({size} bytes)", file=sys.stderr)

    # Alternating, so that a burst of load from elsewhere hits both sides.
    morvik_times, floor_times, peaks = [], [], []
    for _ in range(args.runs):
        times, kib = run_timed(timer, 1, script, [morvik], piped=True)
        morvik_times += times
        peaks += kib
        floor_times += run_timed(timer, 1, os.devnull, ["cat", screens], piped=True)[0]

    morvik_starts, empty_starts = [], []
    batches = 10
    for _ in range(batches):
        count = max(1, args.starts // batches)
        morvik_starts += run_timed(timer, count, os.devnull, [morvik], piped=False)[0]
        empty_starts += run_timed(timer, count, os.devnull, [empty], piped=False)[0]

    a = statistics.median(morvik_times)
    b = statistics.median(floor_times)
    start_morvik = statistics.median(morvik_starts)
    start_empty = statistics.median(empty_starts)
    peak_kib = max(peaks)

    def verdict(met):
        return "met" if met else "NOT met"

    def spread(samples):
        return f"{ms(min(samples))} .. {ms(max(samples))}"

    rows = [
        ("(a) morvik < script \\| cat > /dev/null", ms(a), spread(morvik_times), ""),
        ("(b) cat screens \\| cat > /dev/null", ms(b), spread(floor_times), ""),
        ("ratio a/b", f"{a / b:.2f}", "", f"at most 1.5: {verdict(a / b <= 1.5)}"),
        ("morvik peak memory (maxrss)", f"{peak_kib} KiB", "",
         f"under 4 MB: {verdict(peak_kib * 1024 < 4_000_000)}"),
        ("start-up: morvik < /dev/null", ms(start_morvik), spread(morvik_starts), ""),
        ("start-up: empty C program", ms(start_empty), spread(empty_starts), ""),
        ("start-up ratio", f"{start_morvik / start_empty:.2f}", "",
         f"at most 2: {verdict(start_morvik <= 2 * start_empty)}"),
    ]
    head = ("measure", "median", "fastest .. slowest", "goal")
    print(f"{args.passes} passes, {os.path.getsize(script)} bytes of script, {size} bytes "
          f"of screens; {args.runs} runs of each pipeline and {len(morvik_starts)} start-ups "
          f"of each program")
    print()
    width = [max(len(r[i]) for r in rows + [head]) for i in range(4)]
    line = "| {:<{}} | {:>{}} | {:>{}} | {:<{}} |"
    for r in [head, None] + rows:
        if r is None:
            print(f"|{'-' * (width[0] + 2)}|{'-' * (width[1] + 1)}:|{'-' * (width[2] + 1)}:"
                  f"|{'-' * (width[3] + 2)}|")
        else:
            print(line.format(r[0], width[0], r[1], width[1], r[2], width[2], r[3], width[3]))

    if args.compare:
        compare(timer, script, [morvik, *(path.resolve() for path in args.compare)], args.runs,
                args.starts)


def compare(timer, script, programs, runs, starts):
    """Each program's start-up and script times, taken in turn so that the
    machine's load falls on all alike; medians, CPU time beside wall time."""
    for program in programs[1:]:
        check = subprocess.run([program], stdin=subprocess.DEVNULL, capture_output=True)
        if check.returncode != 0:
            sys.exit(f"{program} does not end with status 0 at once")
    samples = {program: ([], [], [], []) for program in programs}
    batches = 10
    for _ in range(max(runs, batches)):
        for program in programs:
            wall, cpu = run_timed(timer, max(1, starts // batches), os.devnull, [program],
                                  piped=False, cpu=True)
            samples[program][0].extend(wall)
            samples[program][1].extend(cpu)
            wall, cpu = run_timed(timer, 1, script, [program], piped=True, cpu=True)
            samples[program][2].extend(wall)
            samples[program][3].extend(cpu)
    print()
    print("| morvik | start-up wall | start-up CPU | script wall | script CPU |")
    print("|--------|--------------:|-------------:|------------:|-----------:|")
    for program, (start_wall, start_cpu, script_wall, script_cpu) in samples.items():
        print(f"| {program} | {ms(statistics.median(start_wall))} | "
              f"{ms(statistics.median(start_cpu))} | {ms(statistics.median(script_wall))} | "
              f"{ms(statistics.median(script_cpu))} |")


if __name__ == "__main__":
    main()
