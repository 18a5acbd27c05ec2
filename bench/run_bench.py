#!/usr/bin/env python3
"""Measures dimcut against the floor and two FAT tools on the same volumes.

Makes the benchmark images with make_images bench (64 disks of the fixed
layout, and 64 2HD disks), checks that every contender produces the same
files, then times them side by side in interleaved rounds (each run in a
fresh, empty directory, after a sync) and reports medians, ratios and
dimcut's peak resident memory. See bench/README.md for the figures and how
to read them.

  bench/run_bench.py [--build DIR] [--work DIR] [--rounds N] [--quick]

--build   the CMake build directory holding dimcut, make_images and bench/
          (default: build)
--work    scratch directory for images and output; every contender writes
          below it, so all use the same file system (default: BUILD/bench-work)
--rounds  timed runs of each contender per image (default: 9)
--quick   a smoke run: two disks of each layout, one round, no sweep;
          checks the outputs and the script, but its times mean nothing
--json    also write every sample to this file
"""

import argparse
import hashlib
import json
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import time

# Shell loops for the FAT tools: one call per disk, as a user would run them.
MCOPY_LOOP = 'for v in "$@"; do mcopy -b -n -m -i "$v" "::*" ./ || exit 1; done'
SEVENZIP_LOOP = 'for v in "$@"; do 7zz x -y -bso0 -bsp0 "$v" || exit 1; done'


def machine():
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return model


def fs_type(path):
    out = subprocess.run(["df", "--output=fstype", path], capture_output=True, text=True)
    lines = out.stdout.split()
    return lines[-1] if len(lines) > 1 else "unknown"


def load():
    return "%.2f %.2f %.2f" % os.getloadavg()


def fresh_dir(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    # Pages written by the previous run are flushed outside the timed part.
    os.sync()


def run_timed(argv, cwd):
    """Runs argv in cwd; returns (wall seconds, CPU seconds of the child)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    result = subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if result.returncode != 0:
        sys.exit("%s failed (status %d): %s" % (argv[0], result.returncode,
                                                result.stderr.decode(errors="replace")[:500]))
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


class ImageSet:
    """One generated image: bench.d88, its raw volumes and the manifest."""

    def __init__(self, build, work, label, disks, fill, layout="fixed"):
        self.label = label
        self.dir = os.path.join(work, "images", label)
        self.disks = disks
        self.fill = fill
        self.layout = layout
        os.makedirs(self.dir, exist_ok=True)
        out = subprocess.run([os.path.join(build, "make_images"), "bench", self.dir,
                              str(disks), str(fill), layout], capture_output=True, text=True,
                             check=True)
        self.summary = out.stdout.strip()
        m = re.search(r"(\d+) files \((\d+) fragmented\), (\d+) bytes", self.summary)
        self.files, self.fragmented, self.bytes = (int(g) for g in m.groups())
        self.image = os.path.join(self.dir, "bench.d88")
        self.manifest = os.path.join(self.dir, "manifest.txt")
        self.volumes = [os.path.join(self.dir, "vol-%02d.img" % d) for d in range(disks)]


def contenders(build, images, peers):
    dimcut = os.path.join(build, "dimcut")
    floor = os.path.join(build, "bench", "bench_floor")
    table = {
        "dimcut": [dimcut, images.image],
        "floor": [floor, images.image, images.manifest],
    }
    if "mcopy" in peers:
        table["mcopy"] = ["sh", "-c", MCOPY_LOOP, "sh"] + images.volumes
    if "7zz" in peers:
        table["7zz"] = ["sh", "-c", SEVENZIP_LOOP, "sh"] + images.volumes
    return table


def snapshot(path):
    """name -> (size, sha256, mtime) of the regular files in path."""
    files = {}
    for name in os.listdir(path):
        full = os.path.join(path, name)
        st = os.lstat(full)
        with open(full, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        files[name] = (st.st_size, digest, int(st.st_mtime))
    return files


def verify(images, table, work):
    """Runs each contender once; all must produce the same files. The FAT
    tools spell names in half-width katakana differently, so for them only
    sizes, contents and times are compared."""
    results = {}
    for name, argv in table.items():
        out = os.path.join(work, "verify-" + name)
        fresh_dir(out)
        run_timed(argv, out)
        results[name] = snapshot(out)
        shutil.rmtree(out, ignore_errors=True)
    reference = results["floor"]
    ok = True
    if len(reference) != images.files:
        print("floor made %d files, the manifest names %d" % (len(reference), images.files))
        ok = False
    for name, files in results.items():
        if name == "floor":
            continue
        same = (files == reference if name == "dimcut"
                else sorted(files.values()) == sorted(reference.values()))
        if not same:
            missing = set(reference) - set(files)
            print("%s differs from the floor: %d files against %d; e.g. missing %s"
                  % (name, len(files), len(reference), sorted(missing)[:3]))
            ok = False
    return ok


def measure(table, work, rounds):
    """Interleaved rounds, the order rotating, so that a change in the
    machine's load falls on every contender alike."""
    samples = {name: [] for name in table}
    names = list(table)
    for r in range(rounds):
        order = names[r % len(names):] + names[:r % len(names)]
        for name in order:
            out = os.path.join(work, "out")
            fresh_dir(out)
            samples[name].append(run_timed(table[name], out))
    shutil.rmtree(os.path.join(work, "out"), ignore_errors=True)
    return samples


def median_ms(samples, which):
    return 1000 * statistics.median(s[which] for s in samples)


def peak_rss(build, images, work, runs):
    """dimcut's peak resident set in KiB, from /usr/bin/time -v."""
    values = []
    for _ in range(runs):
        out = os.path.join(work, "out-rss")
        fresh_dir(out)
        result = subprocess.run(["/usr/bin/time", "-v", os.path.join(build, "dimcut"),
                                 images.image], cwd=out, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)
        m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr)
        if m:
            values.append(int(m.group(1)))
    shutil.rmtree(os.path.join(work, "out-rss"), ignore_errors=True)
    return values


# The volume of a 2HD disk, 1232 sectors of 1024 bytes, in KiB.
HD_VOLUME_KIB = 1232


def compare_all(build, work, images, peers, rounds):
    """Checks that every contender makes the same files from `images`, then
    times them in `rounds` and prints the table and the targets."""
    print("\nimage: %s" % images.summary)
    table = contenders(build, images, peers)
    if not verify(images, table, work):
        sys.exit("contenders disagree on the files; no times taken")
    print("outputs checked: %s agree on every file's size, bytes and time"
          % ", ".join(table))

    samples = measure(table, work, rounds)
    dimcut_wall = median_ms(samples["dimcut"], 0)
    dimcut_cpu = median_ms(samples["dimcut"], 1)
    print("\n%d rounds, medians:\n" % rounds)
    print("| contender | wall ms | CPU ms | wall / dimcut |")
    print("|---|---:|---:|---:|")
    for name in table:
        wall = median_ms(samples[name], 0)
        print("| %s | %.1f | %.1f | %.2f |" % (name, wall, median_ms(samples[name], 1),
                                               wall / dimcut_wall))

    floor_wall = median_ms(samples["floor"], 0)
    floor_cpu = median_ms(samples["floor"], 1)
    print("\ndimcut / floor: %.2f wall, %.2f CPU (target at most 1.2)"
          % (dimcut_wall / floor_wall, dimcut_cpu / floor_cpu))
    if peers:
        best = min(peers, key=lambda p: median_ms(samples[p], 0))
        print("faster peer (%s) / dimcut: %.2f wall, %.2f CPU (target at least 1.5)"
              % (best, median_ms(samples[best], 0) / dimcut_wall,
                 median_ms(samples[best], 1) / dimcut_cpu))
    return samples


def report_rss(build, images, work, runs, volume_kib):
    """Measures and prints dimcut's peak RSS on `images` against 4 MiB plus
    the volume beyond the fixed layout's that the image needs."""
    if not os.path.exists("/usr/bin/time"):
        print("/usr/bin/time missing: peak RSS not measured")
        return []
    rss = peak_rss(build, images, work, runs)
    if rss:
        target = "under 4096" if volume_kib == 0 else "at most 4096 + %d = %d" % (
            volume_kib, 4096 + volume_kib)
        print("dimcut peak RSS on %s: %d KiB max, %d KiB median of %d runs (target %s)"
              % (images.label, max(rss), statistics.median(rss), len(rss), target))
    return rss


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--work")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--json")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    work = os.path.abspath(args.work or os.path.join(build, "bench-work"))
    os.makedirs(work, exist_ok=True)
    peers = [p for p in ("mcopy", "7zz") if shutil.which(p)]
    rounds = 1 if args.quick else args.rounds

    print("# dimcut benchmark")
    print("machine: %d cores, %s; %s file system at %s"
          % (os.cpu_count(), machine(), fs_type(work), work))
    print("load average at start: %s" % load())
    if len(peers) < 2:
        print("missing peers: %s" % ", ".join(sorted({"mcopy", "7zz"} - set(peers))))

    main_set = ImageSet(build, work, "full-2" if args.quick else "full-64", 2 if args.quick else 64,
                        100)
    samples = compare_all(build, work, main_set, peers, rounds)

    # A listing reads every disk and writes nothing: its floor is the
    # reading alone.
    floor = os.path.join(build, "bench", "bench_floor")
    listing_table = {
        "dimcut -l": [os.path.join(build, "dimcut"), "-l", main_set.image],
        "floor, reading only": [floor, "--read-only", main_set.image, main_set.manifest],
    }
    listing = measure(listing_table, work, rounds)
    list_wall = median_ms(listing["dimcut -l"], 0)
    read_wall = median_ms(listing["floor, reading only"], 0)
    print("\nlisting only, %d rounds, medians:\n" % rounds)
    print("| contender | wall ms | CPU ms |")
    print("|---|---:|---:|")
    for name in listing_table:
        print("| %s | %.1f | %.1f |" % (name, median_ms(listing[name], 0),
                                       median_ms(listing[name], 1)))
    print("\ndimcut -l / reading floor: %.2f wall, %.2f CPU"
          % (list_wall / read_wall,
             median_ms(listing["dimcut -l"], 1) / median_ms(listing["floor, reading only"], 1)))

    rss = report_rss(build, main_set, work, 3 if args.quick else 5, 0)

    # 2HD disks (1024 x 8 x 77 x 2, found by their parameter blocks): three
    # times the bytes of a disk of the fixed layout, so three times the
    # volume in memory, which the memory target allows for.
    hd_set = ImageSet(build, work, "2hd-2" if args.quick else "2hd-64", 2 if args.quick else 64,
                      100, "2hd")
    hd_samples = compare_all(build, work, hd_set, peers, rounds)
    hd_rss = report_rss(build, hd_set, work, 3 if args.quick else 5, HD_VOLUME_KIB)

    sweep = {}
    if not args.quick:
        print("\nGrowth with the number of disks and the volumes' fill "
              "(dimcut and floor, medians of %d rounds):\n" % rounds)
        print("| image | files | MB | dimcut ms | floor ms | dimcut / floor |")
        print("|---|---:|---:|---:|---:|---:|")
        times = {}
        sets = []
        combined = {}
        for label, disks, fill in (("full-1", 1, 100), ("full-8", 8, 100), ("full-64", 64, 100),
                                   ("half-64", 64, 50), ("empty-64", 64, 0)):
            images = main_set if label == main_set.label else ImageSet(build, work, label, disks,
                                                                       fill)
            pair = contenders(build, images, [])
            if not verify(images, pair, work):
                sys.exit("dimcut and the floor disagree on %s" % label)
            sets.append(images)
            for name, argv in pair.items():
                combined[label + "/" + name] = argv
        # All images in the same rounds, so that a change in load falls on
        # every point of the curve alike.
        sweep = measure(combined, work, rounds)
        for images in sets:
            d = median_ms(sweep[images.label + "/dimcut"], 0)
            f = median_ms(sweep[images.label + "/floor"], 0)
            times[images.label] = (d, f)
            print("| %d disks, %d%% full | %d | %.1f | %.1f | %.1f | %.2f |"
                  % (images.disks, images.fill, images.files, images.bytes / 1e6, d, f, d / f))

        def step(a, b, n, i):
            return (times[b][i] - times[a][i]) / n
        # Linear growth shows as equal steps: the cost of one more full disk
        # from 1 to 8 disks as from 8 to 64, and the cost of a file (with its
        # share of the bytes) over the empty disks at half fill as at full.
        print("\none more full disk: dimcut %.2f ms (1 to 8 disks), %.2f ms (8 to 64); "
              "floor %.2f, %.2f" % (step("full-1", "full-8", 7, 0), step("full-8", "full-64", 56, 0),
                                    step("full-1", "full-8", 7, 1),
                                    step("full-8", "full-64", 56, 1)))
        half, full = sets[3], sets[2]
        print("one file over the 64 empty disks: dimcut %.1f us (half full), %.1f us (full); "
              "floor %.1f, %.1f"
              % (1000 * step("empty-64", "half-64", half.files, 0),
                 1000 * step("empty-64", "full-64", full.files, 0),
                 1000 * step("empty-64", "half-64", half.files, 1),
                 1000 * step("empty-64", "full-64", full.files, 1)))

    print("\nload average at end: %s" % load())
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"main": samples, "listing": listing, "sweep": sweep, "rss_kib": rss,
                       "2hd": hd_samples, "2hd_rss_kib": hd_rss}, f, indent=1)
    shutil.rmtree(os.path.join(work, "images"), ignore_errors=True)


if __name__ == "__main__":
    main()
