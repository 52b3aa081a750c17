#!/usr/bin/env python3
"""The cost of one more page as whole processes, against ffmpeg in the same run.

For each input of build/flic_bench_inputs (all its pages, F, and its first page alone) the
cost of one more page is (T(F pages) - T(1 page)) / (F - 1):
  - for `flic check FILE`, T is the process's wall time;
  - for `ffmpeg -threads 1 -benchmark -i FILE -f null -`, T is the real time ffmpeg reports.
Runs alternate between the two programs and the two files; each figure is the median of
--runs. Peak memory is the child's maximum resident set. Then `flic export` of
../shared/samples/pillow_a.fli against ffmpeg writing the same PNGs (both with every core), and
`flic gif` and `flic webp` of it, on one thread and on every core, against ffmpeg writing an
animated GIF (`ffmpeg -i F out.gif`) and a lossless animated WebP (libwebp_anim).

usage: bench/page_cost.py [--build build] [--runs 7] [--inputs DIR] [--samples-only]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

INPUTS = [
    ("sprite_320x200", "320 x 200, a sprite moving"),
    ("sprite_640x480", "640 x 480, a sprite moving"),
    ("copy_noise_640x480", "640 x 480 noise, FLI_COPY"),
    ("byte_run_noise_640x480", "640 x 480 noise, BYTE_RUN"),
    ("quarter_1280x720", "1280 x 720, a quarter changing"),
]


def run(argv):
    """Wall seconds and standard error of one child process."""
    start = time.perf_counter()
    done = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    err = done.stderr.decode(errors="replace")
    if done.returncode != 0:
        sys.exit(f"failed: {' '.join(argv)}\n{err}")
    return wall, err


def peak_memory_kib(argv):
    """The child's peak resident set, through time(1): a child forked from this process would
    count the interpreter's own pages from before its exec."""
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, check=True)
    return int(done.stderr.strip().split("\n")[-1])


def ffmpeg_rtime(err):
    found = re.search(r"rtime=([0-9.]+)s", err)
    if not found:
        sys.exit("ffmpeg gave no -benchmark line:\n" + err)
    return float(found.group(1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--flic", default=None, help="the flic to time (BUILD/flic)")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--inputs", default=None, help="folder for the inputs (a temporary one)")
    parser.add_argument("--samples-only", action="store_true",
                        help="only the export, gif and webp figures of pillow_a.fli")
    args = parser.parse_args()
    flic = args.flic or os.path.join(args.build, "flic")
    if not args.samples_only:
        page_costs(args, flic)
    samples(args, flic)


def page_costs(args, flic):
    folder = args.inputs or tempfile.mkdtemp(prefix="flic-page-cost-")
    made = subprocess.run([os.path.join(args.build, "flic_bench_inputs"), folder], check=True,
                          capture_output=True, text=True).stdout.split("\n")
    pages = dict(line.split() for line in made if line)

    print("| input | flic check, us a page | ffmpeg, us a page | flic / ffmpeg "
          "| flic peak memory, 1 / F pages |")
    print("|---|---|---|---|---|")
    for name, words in INPUTS:
        full = os.path.join(folder, name + ".flc")
        one = os.path.join(folder, name + "-1.flc")
        count = int(pages[name])
        times = {key: [] for key in ("flic_full", "flic_one", "ff_full", "ff_one")}
        memory = {tag: peak_memory_kib([flic, "check", path])
                  for path, tag in ((full, "full"), (one, "one"))}
        for _ in range(args.runs):
            for path, tag in ((full, "full"), (one, "one")):
                wall, _ = run([flic, "check", path])
                times["flic_" + tag].append(wall)
                _, err = run(["ffmpeg", "-nostdin", "-threads", "1", "-benchmark", "-i", path,
                                 "-f", "null", "-"])
                times["ff_" + tag].append(ffmpeg_rtime(err))
        med = {key: statistics.median(values) for key, values in times.items()}
        ours = (med["flic_full"] - med["flic_one"]) / (count - 1) * 1e6
        theirs = (med["ff_full"] - med["ff_one"]) / (count - 1) * 1e6
        print(f"| {words}, {count} pages | {ours:.1f} | {theirs:.1f} | {ours / theirs:.2f}x "
              f"| {memory['one'] / 1024:.1f} / {memory['full'] / 1024:.1f} MB |")

    if args.inputs is None:
        shutil.rmtree(folder)


def samples(args, flic):
    sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared",
                          "samples", "pillow_a.fli")
    if os.path.exists(sample):
        ours, theirs = [], []
        for _ in range(args.runs):
            out = tempfile.mkdtemp(prefix="flic-export-")
            ours.append(run([flic, "export", sample, os.path.join(out, "flic")])[0])
            os.makedirs(os.path.join(out, "ffmpeg"))
            theirs.append(run(["ffmpeg", "-nostdin", "-v", "error", "-i", sample,
                               os.path.join(out, "ffmpeg", "%04d.png")])[0])
            shutil.rmtree(out)
        a, b = statistics.median(ours), statistics.median(theirs)
        print(f"\nflic export of pillow_a.fli (384 pages): {a * 1e3:.0f} ms; ffmpeg to PNGs "
              f"{b * 1e3:.0f} ms; {a / b:.2f}x")
        animated(args, flic, sample)


def animated(args, flic, sample):
    """flic gif and webp, --jobs 1 and every core, against ffmpeg, runs taking turns."""
    out = tempfile.mkdtemp(prefix="flic-animated-")
    kinds = {
        "gif": ["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", sample],
        "webp": ["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", sample, "-c:v", "libwebp_anim",
                 "-lossless", "1"],
    }
    print("\n| command | --jobs 1 | every core | ffmpeg | --jobs 1 / ffmpeg | every core / ffmpeg |")
    print("|---|---|---|---|---|---|")
    for kind, ffmpeg in kinds.items():
        target = os.path.join(out, "out." + kind)
        times = {"one": [], "all": [], "ffmpeg": []}
        for _ in range(args.runs):
            times["one"].append(run([flic, kind, sample, target, "--jobs", "1"])[0])
            times["all"].append(run([flic, kind, sample, target])[0])
            times["ffmpeg"].append(run(ffmpeg + [target])[0])
        one, every, theirs = (statistics.median(times[k]) for k in ("one", "all", "ffmpeg"))
        print(f"| flic {kind} of pillow_a.fli | {one * 1e3:.0f} ms | {every * 1e3:.0f} ms "
              f"| {theirs * 1e3:.0f} ms | {one / theirs:.2f}x | {every / theirs:.2f}x |")
    shutil.rmtree(out)


if __name__ == "__main__":
    main()
