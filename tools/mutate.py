#!/usr/bin/env python3
"""Mutation run over dimcut's core: which small faults does the suite miss?

Puts one small fault (a mutant) at a time into the sources of image/,
volume/, extract/, app/ and host/ (the POSIX host files; the Windows ones
are not built here), rebuilds incrementally in a build directory of its
own and runs the tests with ctest. A mutant is killed when a test fails or times out, and
survives when every test passes. The source is put back after every mutant,
also on Ctrl-C; a run killed outright is repaired at the start of the next
one. Run by hand, not in CI: a run over the whole core, about 5,200
mutants (--list counts them), takes hours; narrow it with --files or
--sample.

  tools/mutate.py [--files PATH ...] [--sample N | --limit N] [-j N] ...

Operators:
  relational   < <= > >= flipped at the boundary (< to <=) and negated
               (< to >=); == and != swapped
  arithmetic   + and -, * and /, % to *, << and >>, += and -=, ++ and --
  logical      && and || swapped, a ! removed
  bitwise      & and | swapped
  constant     an integer literal moved by one either way; true and false
               swapped
  statement    a return, break or continue removed

Binary operators are recognised by the spaces clang-format puts around
them, so template brackets, pointers and references are left alone.

A mutant whose object code comes out byte for byte the same as the
original's is counted as "same code": it cannot change anything a user
sees, and its tests are not run. A mutant that does not compile (a removed
return that leaves a function without a value, say: the build uses
-Werror=return-type) is counted apart and not run either.

Exit status: 0 after a run (survivors or not), 1 when the baseline fails,
2 on wrong arguments, 130 when interrupted.
"""

import argparse
import hashlib
import json
import os
import random
import re
import resource
import shutil
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The core: what dimcut is built from on POSIX hosts, every source and
# header of app/, image/, volume/, extract/ and host/ but the Windows host
# files.
CORE_DIRS = ["app", "image", "volume", "extract", "host"]

# The CMake targets whose object files make dimcut: one library a folder of
# the core, and the program itself.
PRODUCT_TARGETS = ["dimcut_image", "dimcut_volume", "dimcut_extract", "dimcut_host",
                   "dimcut_command", "dimcut"]


def is_windows_only(path):
    return "Windows" in os.path.basename(path)


DEFAULT_FILES = sorted(
    os.path.relpath(os.path.join(ROOT, d, f), ROOT)
    for d in CORE_DIRS
    for f in (os.listdir(os.path.join(ROOT, d)) if os.path.isdir(os.path.join(ROOT, d)) else [])
    if f.endswith((".cc", ".h")) and not is_windows_only(f))
NOT_BUILT_HERE = {
    os.path.relpath(os.path.join(ROOT, d, f), ROOT)
    for d in CORE_DIRS
    for f in (os.listdir(os.path.join(ROOT, d)) if os.path.isdir(os.path.join(ROOT, d)) else [])
    if is_windows_only(f)}

OPERATORS = ["relational", "arithmetic", "logical", "bitwise", "constant", "statement"]

# Tests that test nothing of the core. The reference tests, which take
# seconds rather than milliseconds, carry ctest's label SLOW_LABEL and are
# left out unless --with-reference.
UNRELATED_TESTS = r"^ManPage\."
SLOW_LABEL = "slow"

# Replacements per operator token. Binary operators only where spaced.
BINARY = {
    "<": [("relational", "<="), ("relational", ">=")],
    "<=": [("relational", "<"), ("relational", ">")],
    ">": [("relational", ">="), ("relational", "<=")],
    ">=": [("relational", ">"), ("relational", "<")],
    "==": [("relational", "!=")],
    "!=": [("relational", "==")],
    "+": [("arithmetic", "-")],
    "-": [("arithmetic", "+")],
    "*": [("arithmetic", "/")],
    "/": [("arithmetic", "*")],
    "%": [("arithmetic", "*")],
    "<<": [("arithmetic", ">>")],
    ">>": [("arithmetic", "<<")],
    "+=": [("arithmetic", "-=")],
    "-=": [("arithmetic", "+=")],
    "&&": [("logical", "||")],
    "||": [("logical", "&&")],
    "&": [("bitwise", "|")],
    "|": [("bitwise", "&")],
}
UNARY = {
    "++": [("arithmetic", "--")],
    "--": [("arithmetic", "++")],
    "!": [("logical", "")],
}
PUNCTUATORS = sorted(
    ["<<=", ">>=", "->*", "...", "::", "->", "++", "--", "<<", ">>", "<=", ">=", "==", "!=",
     "&&", "||", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", ".*"],
    key=len, reverse=True)


class Token:
    __slots__ = ("kind", "text", "start", "end", "line")

    def __init__(self, kind, text, start, end, line):
        self.kind, self.text, self.start, self.end, self.line = kind, text, start, end, line


def tokenize(src):
    """The tokens of a C++ source outside comments, literals of text and
    preprocessor lines: identifiers, numbers and punctuators, each with its
    offsets and line."""
    tokens = []
    i, n, line = 0, len(src), 1
    at_line_start = True
    while i < n:
        c = src[i]
        if c == "\n":
            line += 1
            i += 1
            at_line_start = True
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        if at_line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and src[i] != "\n":
                if src[i] == "\\" and i + 1 < n and src[i + 1] == "\n":
                    line += 1
                    i += 1
                i += 1
            continue
        at_line_start = False
        if src.startswith("//", i):
            while i < n and src[i] != "\n":
                i += 1
            continue
        if src.startswith("/*", i):
            end = src.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += src.count("\n", i, end)
            i = end
            continue
        if c in "\"'":
            # A text or character literal (with any prefix already passed as
            # an identifier); raw strings do not occur in the core.
            j = i + 1
            while j < n and src[j] != c:
                j += 2 if src[j] == "\\" else 1
            line += src.count("\n", i, j)
            i = j + 1
            continue
        if c.isalpha() or c == "_":
            j = i
            while j < n and (src[j].isalnum() or src[j] == "_"):
                j += 1
            tokens.append(Token("ident", src[i:j], i, j, line))
            i = j
            continue
        if c.isdigit():
            m = re.compile(r"(0[xX][0-9a-fA-F']+|\d[\d']*)([uUlL]*)").match(src, i)
            if m and not (m.end() < n and (src[m.end()].isalnum() or src[m.end()] in "._")):
                tokens.append(Token("number", m.group(0), i, m.end(), line))
                i = m.end()
            else:
                # A floating literal or something else this script leaves alone.
                j = i
                while j < n and (src[j].isalnum() or src[j] in "._'"):
                    j += 1
                i = j
            continue
        for p in PUNCTUATORS:
            if src.startswith(p, i):
                tokens.append(Token("punct", p, i, i + len(p), line))
                i += len(p)
                break
        else:
            tokens.append(Token("punct", c, i, i + 1, line))
            i += 1
    return tokens


def moved_literal(text, delta):
    """The integer literal `text` moved by `delta`, in the same base and with
    the same suffix; None where it would go below zero."""
    m = re.match(r"(0[xX][0-9a-fA-F']+|\d[\d']*)([uUlL]*)$", text)
    digits, suffix = m.group(1).replace("'", ""), m.group(2)
    if digits[:2] in ("0x", "0X"):
        value = int(digits, 16) + delta
        if value < 0:
            return None
        width = len(digits) - 2
        return "%s%0*X%s" % (digits[:2], width, value, suffix)
    if len(digits) > 1 and digits[0] == "0":
        value = int(digits, 8) + delta
        if value < 0:
            return None
        return "0%o%s" % (value, suffix)
    value = int(digits) + delta
    if value < 0:
        return None
    return "%d%s" % (value, suffix)


class Mutant:
    def __init__(self, path, line, column, operator, start, end, replacement, original):
        self.path, self.line, self.column = path, line, column
        self.operator = operator
        self.start, self.end = start, end
        self.replacement, self.original = replacement, original
        self.id = None  # path:line:column:k, set once all mutants of the file are known
        self.status = None  # killed, timeout, survived, same-code, no-build
        self.test = None  # the first test that failed
        self.seconds = 0.0

    def describe(self):
        removed = self.operator == "statement" or not self.replacement
        after = "(removed)" if removed else self.replacement
        return "%s: %s -> %s" % (self.operator, short(self.original, 40), after)

    def apply(self, src):
        return src[:self.start] + self.replacement + src[self.end:]


def short(text, width=50):
    text = " ".join(text.split())
    return text if len(text) <= width else text[:width - 3] + "..."


def statement_end(tokens, k):
    """The index of the ';' that ends the statement starting at token k."""
    depth = 0
    for j in range(k, len(tokens)):
        t = tokens[j].text
        if t in "([{":
            depth += 1
        elif t in ")]}":
            depth -= 1
            if depth < 0:
                return None
        elif t == ";" and depth == 0:
            return j
    return None


CONTROL_KEYWORDS = {"if", "for", "while", "switch", "catch"}


def opening_of(tokens, k, opener, closer):
    """Index of the token that opens the bracket closed by token k, or -1."""
    depth = 0
    for j in range(k, -1, -1):
        t = tokens[j].text
        if t == closer:
            depth += 1
        elif t == opener:
            depth -= 1
            if depth == 0:
                return j
    return -1


def closes_function(tokens, k):
    """True when token k, a '}', ends a function's body (and not the block
    of an if, a loop or a lambda)."""
    j = opening_of(tokens, k, "{", "}")
    if j < 0:
        return False
    j -= 1
    while j >= 0 and tokens[j].text in ("const", "override", "noexcept", "final"):
        j -= 1
    if j < 0 or tokens[j].text != ")":
        return False
    i = opening_of(tokens, j, "(", ")")
    return i > 0 and tokens[i - 1].kind == "ident" and \
        tokens[i - 1].text not in CONTROL_KEYWORDS


def mutants_of(path, src, operators):
    """Every mutant of one source file, in file order."""
    tokens = tokenize(src)
    out = []

    def spaced(t):
        return (t.start > 0 and src[t.start - 1] in " \t\n" and t.end < len(src)
                and src[t.end] in " \t\n")

    def add(t, operator, start, end, replacement):
        if operator not in operators:
            return
        column = t.start - src.rfind("\n", 0, t.start)
        out.append(Mutant(path, t.line, column, operator, start, end, replacement,
                          src[start:end]))

    for k, t in enumerate(tokens):
        if t.kind == "punct":
            if t.text in BINARY and spaced(t):
                for operator, replacement in BINARY[t.text]:
                    add(t, operator, t.start, t.end, replacement)
            elif t.text in UNARY and not (t.text == "!" and spaced(t)):
                for operator, replacement in UNARY[t.text]:
                    add(t, operator, t.start, t.end, replacement)
        elif t.kind == "number":
            for delta in (1, -1):
                replacement = moved_literal(t.text, delta)
                if replacement is not None:
                    add(t, "constant", t.start, t.end, replacement)
        elif t.kind == "ident":
            if t.text in ("true", "false"):
                add(t, "constant", t.start, t.end, "false" if t.text == "true" else "true")
            elif t.text in ("return", "break", "continue"):
                end = statement_end(tokens, k)
                if end is None:
                    continue
                # The value a function ends with cannot go: that does not
                # compile, and a void function's last return is no change.
                if t.text == "return" and end + 1 < len(tokens) and \
                        tokens[end + 1].text == "}" and closes_function(tokens, end + 1):
                    continue
                add(t, "statement", t.start, tokens[end].end, "{}")
    # Ids that stay the same whatever operators or sample are chosen.
    seen = {}
    for m in out:
        key = (m.line, m.column)
        seen[key] = seen.get(key, 0) + 1
        m.id = "%s:%d:%d:%d" % (path, m.line, m.column, seen[key])
    return out


# --- building and testing -------------------------------------------------


class Interrupted(Exception):
    pass


# While a source file is being written, Ctrl-C waits until it is whole.
_critical = False
_pending = False


def on_signal(signum, frame):
    global _pending
    if _critical:
        _pending = True
    else:
        raise Interrupted()


def write_whole(path, data):
    """Writes `data` as the file at `path`, not to be cut short by Ctrl-C."""
    global _critical, _pending
    _critical = True
    try:
        with open(path, "wb") as f:
            f.write(data)
    finally:
        _critical = False
    if _pending:
        _pending = False
        raise Interrupted()


def run(argv, log, cwd=ROOT, timeout=None, cpu_seconds=None):
    """Runs argv in a process group of its own, output appended to `log`;
    the group is ended afterwards, so nothing it started outlives it. With
    `cpu_seconds`, every process of the group gets at most that much CPU
    time, so a mutant caught in an endless loop cannot spin on. Returns
    (exit status or None on timeout, output)."""
    with open(log, "ab") as f:
        f.write(("\n$ %s\n" % " ".join(argv)).encode())

    def limit_cpu():
        if cpu_seconds is not None:
            resource.setrlimit(resource.RLIMIT_CPU, (cpu_seconds, cpu_seconds))

    proc = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            start_new_session=True, preexec_fn=limit_cpu)
    try:
        output, _ = proc.communicate(timeout=timeout)
        status = proc.returncode
    except subprocess.TimeoutExpired:
        output, status = b"", None
    finally:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()
    with open(log, "ab") as f:
        f.write(output)
    return status, output.decode(errors="replace")


class Workspace:
    def __init__(self, args):
        self.build = os.path.join(ROOT, args.build_dir)
        self.jobs = args.jobs
        self.ctest_jobs = args.ctest_jobs
        self.timeout = args.timeout
        self.log = os.path.join(self.build, "mutate.log")
        self.backup = os.path.join(self.build, "mutate-backup")
        # The reference tests do not link the core: built once, they cost
        # nothing per mutant, and ctest needs them built even to leave them
        # out.
        self.targets = ["dimcut", "dimcut_unit_tests", "dimcut_cli_tests", "sample_image",
                        "dimcut_reference_tests", "dimcut_confinement_tests",
                        "dimcut_web_core_tests", "web_cases"]
        self.exclude = ["-E", UNRELATED_TESTS]
        if not args.with_reference:
            self.exclude += ["-LE", SLOW_LABEL]

    def repair(self):
        """Puts back a source left mutated by a run that was killed outright."""
        if not os.path.isdir(self.backup):
            return
        for name in os.listdir(self.backup):
            path = os.path.join(ROOT, name.replace("%", "/"))
            with open(os.path.join(self.backup, name), "rb") as f:
                original = f.read()
            with open(path, "rb") as f:
                current = f.read()
            if current != original:
                write_whole(path, original)
                print("restored %s from the last run's backup" % name.replace("%", "/"))
            os.remove(os.path.join(self.backup, name))

    def configure(self):
        os.makedirs(self.build, exist_ok=True)
        argv = ["cmake", "-S", ROOT, "-B", self.build, "-DCMAKE_BUILD_TYPE=Release",
                "-DCMAKE_CXX_FLAGS=-Werror=return-type", "-DDIMCUT_FUZZ=OFF"]
        if shutil.which("ninja") and not os.path.exists(os.path.join(self.build,
                                                                     "CMakeCache.txt")):
            argv += ["-G", "Ninja"]
        status, output = run(argv, self.log)
        if status != 0:
            sys.exit("configuring %s failed:\n%s" % (self.build, output[-2000:]))

    def build_targets(self):
        status, _ = run(["cmake", "--build", self.build, "-j", str(self.jobs), "--target"]
                        + self.targets, self.log)
        return status == 0

    def product_hash(self):
        """A hash of the object files dimcut is linked from."""
        h = hashlib.sha256()
        objects = []
        wanted = {t + ".dir" for t in PRODUCT_TARGETS}
        for dirpath, _, names in os.walk(self.build):
            if wanted.intersection(os.path.relpath(dirpath, self.build).split(os.sep)):
                objects += [os.path.join(dirpath, n) for n in names if n.endswith(".o")]
        # Without them every mutant would pass for the same code.
        if not objects:
            sys.exit("no object files of dimcut under %s" % self.build)
        for path in sorted(objects):
            h.update(os.path.relpath(path, self.build).encode())
            with open(path, "rb") as f:
                h.update(f.read())
        return h.hexdigest()

    def test(self, limit_seconds):
        """Runs the tests; returns (status, first failing test)."""
        argv = ["ctest", "--test-dir", self.build, "--timeout", str(self.timeout),
                *self.exclude, "-j", str(self.ctest_jobs), "--stop-on-failure"]
        status, output = run(argv, self.log, timeout=limit_seconds,
                             cpu_seconds=max(60, 2 * self.timeout))
        if status is None:
            return "timeout", "(the whole run)"
        if status == 0:
            return "survived", None
        # The progress lines name every test run and how it ended; the list
        # of failures at the end is not always there with --stop-on-failure.
        failed = [(name, reason) for name, reason in re.findall(
            r"Test +#\d+: (\S+).*? \.{3,} *(?:\*\*\*)?(.*?) +[\d.]+ sec", output)
            if reason != "Passed"]
        failed = failed or re.findall(r"^\s*\d+ - (\S+).* \(([^()]*)\)$", output, re.M)
        if not failed:
            if "No tests were found" in output:
                sys.exit("ctest found no tests in %s" % self.build)
            return "killed", "(ctest status %d)" % status
        name, reason = failed[0]
        return ("timeout" if "Timeout" in reason else "killed"), "%s (%s)" % (name, reason)


def run_mutants(ws, mutants, args):
    originals = {}
    for m in mutants:
        if m.path not in originals:
            with open(os.path.join(ROOT, m.path), "rb") as f:
                originals[m.path] = f.read()
    # The whole test run may last no longer than every test at its limit.
    limit = ws.timeout * 400 + 60

    started = time.time()
    for number, m in enumerate(mutants, 1):
        path = os.path.join(ROOT, m.path)
        original = originals[m.path]
        mutated = m.apply(original.decode()).encode()
        backup = os.path.join(ws.backup, m.path.replace("/", "%"))
        os.makedirs(ws.backup, exist_ok=True)
        write_whole(backup, original)
        t0 = time.time()
        try:
            write_whole(path, mutated)
            if not ws.build_targets():
                m.status = "no-build"
            elif ws.product_hash() == ws.baseline_hash:
                m.status = "same-code"
            else:
                m.status, m.test = ws.test(limit)
        finally:
            try:
                write_whole(path, original)
            finally:
                os.remove(backup)
        m.seconds = time.time() - t0
        print("[%d/%d] %s:%d:%d %s ... %s%s (%.0f s)" % (
            number, len(mutants), m.path, m.line, m.column, m.describe(), m.status,
            " by " + m.test if m.test else "", m.seconds), flush=True)
    return time.time() - started


# --- reports --------------------------------------------------------------

STATUSES = ["killed", "timeout", "survived", "same-code", "no-build"]


def counts(mutants):
    c = {s: 0 for s in STATUSES}
    c["made"] = len(mutants)
    for m in mutants:
        if m.status in c:
            c[m.status] += 1
    c["not run"] = sum(1 for m in mutants if m.status is None)
    changed = c["killed"] + c["timeout"] + c["survived"]
    c["score"] = 100.0 * (c["killed"] + c["timeout"]) / changed if changed else 0.0
    return c


def text_report(mutants, seconds, args, source_lines):
    c = counts(mutants)
    lines = []
    lines.append("Mutants: %d made: %d killed by a failing test, %d by a timeout, %d survived, "
                 "%d same code as the original, %d did not build%s; %.1f minutes with %d "
                 "build job(s)." % (
                     c["made"], c["killed"], c["timeout"], c["survived"], c["same-code"],
                     c["no-build"],
                     ", %d not run (interrupted)" % c["not run"] if c["not run"] else "",
                     seconds / 60, args.jobs))
    lines.append("Killed: %.1f%% of the mutants that changed the program." % c["score"])
    lines.append("")
    lines.append("| file | made | killed | timeout | survived | same code | no build |")
    lines.append("|---|---:|---:|---:|---:|---:|---:|")
    for path in sorted({m.path for m in mutants}):
        fc = counts([m for m in mutants if m.path == path])
        lines.append("| `%s` | %d | %d | %d | %d | %d | %d |" % (
            path, fc["made"], fc["killed"], fc["timeout"], fc["survived"], fc["same-code"],
            fc["no-build"]))
    lines.append("| all | %d | %d | %d | %d | %d | %d |" % (
        c["made"], c["killed"], c["timeout"], c["survived"], c["same-code"], c["no-build"]))
    lines.append("")
    by_operator = []
    for op in OPERATORS:
        oc = counts([m for m in mutants if m.operator == op])
        if oc["made"]:
            by_operator.append("%s %d of %d" % (op, oc["survived"], oc["made"]))
    lines.append("Survived, by operator: " + ", ".join(by_operator) + ".")
    lines.append("")
    survivors = [m for m in mutants if m.status == "survived"]
    lines.append("Survivors (%d), by file and line:" % len(survivors))
    for path in sorted({m.path for m in survivors}):
        lines.append("")
        lines.append(path)
        for m in sorted((m for m in survivors if m.path == path),
                        key=lambda m: (m.line, m.column)):
            lines.append("  %4d:%-3d %-46s | %s" % (m.line, m.column, m.describe(),
                                                    short(source_lines[path][m.line - 1], 60)))
    return "\n".join(lines) + "\n"


def json_report(mutants, seconds, args, interrupted):
    return {
        "summary": counts(mutants),
        "minutes": round(seconds / 60, 1),
        "interrupted": interrupted,
        "options": {"build_jobs": args.jobs, "timeout": args.timeout,
                    "with_reference": args.with_reference, "seed": args.seed},
        "mutants": [{
            "id": m.id, "file": m.path, "line": m.line, "column": m.column,
            "operator": m.operator, "original": m.original,
            "replacement": m.replacement, "status": m.status, "test": m.test,
            "seconds": round(m.seconds, 1),
        } for m in mutants],
    }


# --- command line ---------------------------------------------------------


def select_files(patterns):
    if not patterns:
        return DEFAULT_FILES
    chosen = []
    for pattern in patterns:
        relative = os.path.relpath(os.path.abspath(pattern), ROOT)
        pattern = pattern if relative.startswith("..") else relative
        hits = [f for f in DEFAULT_FILES
                if f == pattern or f.startswith(pattern.rstrip("/") + "/")]
        if not hits:
            if pattern in NOT_BUILT_HERE:
                sys.exit("%s is not built on this host" % pattern)
            sys.exit("%s: not a core source (see --list-files)" % pattern)
        chosen += [f for f in hits if f not in chosen]
    return chosen


def main():
    parser = argparse.ArgumentParser(
        description=__doc__,
        formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog="Example: tools/mutate.py --files image/ volume/ --sample 100 -j1 "
               "--json mutants.json")
    parser.add_argument("--files", nargs="+", metavar="PATH",
                        help="core files or directories to mutate (default: the whole core)")
    parser.add_argument("--operators", nargs="+", choices=OPERATORS, default=OPERATORS,
                        help="operators to apply (default: all)")
    parser.add_argument("--sample", type=int, metavar="N",
                        help="a random sample of N mutants (see --seed)")
    parser.add_argument("--seed", type=int, default=1, help="seed of --sample (default: 1)")
    parser.add_argument("--limit", type=int, metavar="N", help="only the first N mutants")
    parser.add_argument("--only", nargs="+", metavar="ID",
                        help="only the mutants with these ids (as --list shows them)")
    parser.add_argument("--list", action="store_true",
                        help="list the mutants and their ids, and run nothing")
    parser.add_argument("--list-files", action="store_true", help="list the core files")
    parser.add_argument("--show", metavar="ID", help="print one mutant's changed line")
    parser.add_argument("-j", "--jobs", type=int, default=1,
                        help="build jobs (default: 1, the machine stays usable)")
    parser.add_argument("--ctest-jobs", type=int, default=1,
                        help="tests run at once (default: 1)")
    parser.add_argument("--timeout", type=int,
                        help="seconds a single test may take (default: 10, or 60 with "
                             "--with-reference)")
    parser.add_argument("--with-reference", action="store_true",
                        help="run the reference tests against the FAT tools too (slow)")
    parser.add_argument("--build-dir", default="build-mutate",
                        help="build directory, relative to the checkout (default: build-mutate)")
    parser.add_argument("--json", metavar="FILE", help="also write every mutant's result here")
    parser.add_argument("--report", metavar="FILE", help="also write the text report here")
    args = parser.parse_args()

    if args.timeout is None:
        args.timeout = 60 if args.with_reference else 10
    if args.list_files:
        print("\n".join(DEFAULT_FILES))
        return 0
    ws = Workspace(args)
    # A source left mutated by a run that was killed outright is put back
    # before anything reads it.
    ws.repair()
    files = select_files(args.files)
    source_lines = {}
    mutants = []
    for path in files:
        # Offsets are taken in the text exactly as stored, line ends included.
        with open(os.path.join(ROOT, path), encoding="utf-8", newline="") as f:
            src = f.read()
        source_lines[path] = src.split("\n")
        mutants += mutants_of(path, src, set(args.operators))
    if args.only:
        wanted = set(args.only)
        mutants = [m for m in mutants if m.id in wanted]
        missing = wanted - {m.id for m in mutants}
        if missing:
            sys.exit("no such mutant: %s" % ", ".join(sorted(missing)))
    if args.sample is not None and args.sample < len(mutants):
        chosen = set(random.Random(args.seed).sample(range(len(mutants)), args.sample))
        mutants = [m for i, m in enumerate(mutants) if i in chosen]
    if args.limit is not None:
        mutants = mutants[:args.limit]

    if args.show:
        for m in mutants:
            if m.id == args.show:
                line = source_lines[m.path][m.line - 1]
                print("%s\n- %s\n+ %s" % (m.describe(), line,
                                          m.apply("\n".join(source_lines[m.path]))
                                          .split("\n")[m.line - 1]))
                return 0
        sys.exit("no such mutant: %s" % args.show)
    if args.list:
        for m in mutants:
            print("%-40s %s" % (m.id, m.describe()))
        print("%d mutants" % len(mutants))
        return 0
    if not mutants:
        sys.exit("no mutants")

    signal.signal(signal.SIGINT, on_signal)
    signal.signal(signal.SIGTERM, on_signal)
    interrupted = False
    seconds = 0.0
    try:
        print("Configuring and building %s (log: %s) ..." % (ws.build, ws.log), flush=True)
        ws.configure()
        if not ws.build_targets():
            sys.exit("the unmutated sources do not build; see %s" % ws.log)
        ws.baseline_hash = ws.product_hash()
        status, test = ws.test(ws.timeout * 400 + 60)
        if status != "survived":
            print("the tests fail without any mutant: %s; see %s" % (test, ws.log))
            return 1
        print("Baseline passes; %d mutants to run." % len(mutants), flush=True)
        seconds = run_mutants(ws, mutants, args)
        # Leave the build directory matching the sources.
        ws.build_targets()
    except Interrupted:
        interrupted = True
        print("\nInterrupted; the sources are as they were.", flush=True)
    finally:
        signal.signal(signal.SIGINT, signal.SIG_DFL)
        signal.signal(signal.SIGTERM, signal.SIG_DFL)

    if seconds == 0.0:
        seconds = sum(m.seconds for m in mutants)
    report = text_report(mutants, seconds, args, source_lines)
    print()
    print(report, end="")
    if args.report:
        with open(args.report, "w") as f:
            f.write(report)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(json_report(mutants, seconds, args, interrupted), f, indent=1)
            f.write("\n")
    return 130 if interrupted else 0


if __name__ == "__main__":
    sys.exit(main())
