#!/usr/bin/env python3
"""Outputs and edits as whole processes, against their peers in the same run.

Runs take turns (ours, then the peer's), and each figure is the median of --runs with the
lowest and highest in brackets; ratios are ours over the peer's medians. "one core" pins both
programs to one processor (taskset) and gives them one thread (--jobs 1, ffmpeg -threads 1);
"every core" leaves both their defaults.

  - flic gif against `ffmpeg -i F out.gif`, flic webp against `ffmpeg -i F -c:v libwebp_anim
    -lossless 1 out.webp`, on pillow_a.fli and on the inputs of `flic_bench_inputs DIR
    --outputs` (a sprite moving over 375 pages of 640 x 480, a quarter of 300 pages of
    1280 x 720 changing); sizes in bytes beside the times;
  - flic create of 300 truecolour testsrc PNGs (320 x 240) against ffmpeg's palettegen and
    paletteuse writing a GIF of them;
  - flic append of one page to a 1600-page 640 x 480 file against a cp of the file, with the
    pread64 calls of the append (strace -c);
  - the Pillow plugin reading every page of a 3000-page 320 x 200 file as RGB, against Pillow's
    own FLI reader.

usage: bench/output_cost.py [--build build] [--runs 7] [--cpu 3] [--only gif,webp,create,edit,pillow]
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

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = os.environ.get("FLIC_SAMPLES_DIR", os.path.join(HERE, "..", "..", "shared", "samples"))


def run(argv, env=None):
    """Wall seconds of one child process, which must succeed."""
    start = time.perf_counter()
    done = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"failed: {' '.join(argv)}\n{done.stderr.decode(errors='replace')}")
    return wall


def figure(values):
    """'median (min-max)' in milliseconds."""
    return (f"{statistics.median(values) * 1e3:.0f} ms "
            f"({min(values) * 1e3:.0f}-{max(values) * 1e3:.0f})")


def ratio(ours, theirs):
    return f"{statistics.median(ours) / statistics.median(theirs):.2f}"


def turns(args, commands):
    """Each command of the dict run --runs times, taking turns; the wall times by name."""
    times = {name: [] for name in commands}
    for _ in range(args.runs):
        for name, (argv, env) in commands.items():
            times[name].append(run(argv, env))
    return times


def pinned(args, argv):
    return ["taskset", "-c", str(args.cpu)] + argv


def outputs(args, flic, folder):
    inputs = [
        ("pillow_a.fli, 384 pages of 320 x 200", os.path.join(SAMPLES, "pillow_a.fli")),
        ("a sprite moving, 375 pages of 640 x 480",
         os.path.join(folder, "sprite_640x480_375.flc")),
        ("a quarter changing, 300 pages of 1280 x 720",
         os.path.join(folder, "quarter_1280x720_300.flc")),
    ]
    peers = {
        "gif": [],
        "webp": ["-c:v", "libwebp_anim", "-lossless", "1"],
    }
    for kind, options in peers.items():
        if kind not in args.only:
            continue
        print(f"\n| flic {kind} | one core: flic | ffmpeg | flic / ffmpeg | every core: flic "
              f"| ffmpeg | flic / ffmpeg | bytes: flic, ffmpeg |")
        print("|---|---|---|---|---|---|---|---|")
        for words, path in inputs:
            ours = os.path.join(folder, "flic." + kind)
            theirs = os.path.join(folder, "ffmpeg." + kind)
            ffmpeg = ["ffmpeg", "-nostdin", "-v", "error", "-y"]
            times = turns(args, {
                "one": (pinned(args, [flic, kind, path, ours, "--jobs", "1"]), None),
                "ff_one": (pinned(args, ffmpeg + ["-threads", "1", "-i", path] + options
                                  + [theirs]), None),
                "all": ([flic, kind, path, ours], None),
                "ff_all": (ffmpeg + ["-i", path] + options + [theirs], None),
            })
            print(f"| {words} | {figure(times['one'])} | {figure(times['ff_one'])} "
                  f"| {ratio(times['one'], times['ff_one'])} | {figure(times['all'])} "
                  f"| {figure(times['ff_all'])} | {ratio(times['all'], times['ff_all'])} "
                  f"| {os.path.getsize(ours)}, {os.path.getsize(theirs)} |")


def create(args, flic, folder):
    frames = os.path.join(folder, "testsrc")
    os.makedirs(frames)
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                    "testsrc=size=320x240:rate=10", "-frames:v", "300",
                    os.path.join(frames, "f%03d.png")], check=True)
    pngs = sorted(os.path.join(frames, name) for name in os.listdir(frames))
    ours = os.path.join(folder, "created.flc")
    theirs = os.path.join(folder, "palette.gif")
    graph = "[0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse"
    ffmpeg = ["ffmpeg", "-nostdin", "-v", "error", "-y"]
    source = ["-i", os.path.join(frames, "f%03d.png")]
    times = turns(args, {
        "one": (pinned(args, [flic, "create", ours] + pngs + ["--quiet"]), None),
        "ff_one": (pinned(args, ffmpeg + ["-threads", "1"] + source
                          + ["-filter_complex", graph, "-threads", "1", theirs]), None),
        "all": ([flic, "create", ours] + pngs + ["--quiet"], None),
        "ff_all": (ffmpeg + source + ["-filter_complex", graph, theirs], None),
    })
    print("\n| flic create of 300 testsrc PNGs, 320 x 240 | flic | ffmpeg palettegen + paletteuse "
          "| flic / ffmpeg |")
    print("|---|---|---|---|")
    print(f"| one core | {figure(times['one'])} | {figure(times['ff_one'])} "
          f"| {ratio(times['one'], times['ff_one'])} |")
    print(f"| every core | {figure(times['all'])} | {figure(times['ff_all'])} "
          f"| {ratio(times['all'], times['ff_all'])} |")
    print(f"| bytes | {os.path.getsize(ours)} (FLC) | {os.path.getsize(theirs)} (GIF) | |")


def edit(args, flic, folder):
    original = os.path.join(folder, "sprite_640x480_1600.flc")
    edited = os.path.join(folder, "edited.flc")
    page = os.path.join(folder, "page")
    subprocess.run([flic, "export", os.path.join(folder, "sprite_640x480_375.flc"), page,
                    "--pages", "1-1", "--quiet"], check=True)
    image = os.path.join(page, "page-0001.png")
    copy = os.path.join(folder, "copied.flc")
    times = {"append": [], "cp": []}
    for _ in range(args.runs):
        shutil.copyfile(original, edited)
        times["append"].append(run([flic, "append", edited, image, "--quiet"]))
        times["cp"].append(run(["cp", original, copy]))
    shutil.copyfile(original, edited)
    traced = subprocess.run(["strace", "-c", "-e", "trace=pread64", "-o", "/dev/stdout", flic,
                             "append", edited, image, "--quiet"], capture_output=True, text=True)
    # strace -c: % time, seconds, usecs/call, calls, [errors,] syscall
    reads = next((line.split()[3] for line in traced.stdout.splitlines()
                  if line.split()[-1:] == ["pread64"]), "?")
    print(f"\nflic append of one page to a 1600-page 640 x 480 file ({os.path.getsize(original)} "
          f"bytes): {figure(times['append'])}; cp of the file {figure(times['cp'])}; "
          f"append / cp {ratio(times['append'], times['cp'])}; {reads} pread64 calls")


PILLOW_READ = """
import sys, time
if sys.argv[1] == "flic":
    import flic.pillow
from PIL import Image
start = time.perf_counter()
with Image.open(sys.argv[2]) as im:
    for n in range(im.n_frames):
        im.seek(n)
        im.convert("RGB")
print(time.perf_counter() - start)
"""


def pillow(args, flic, folder):
    path = os.path.join(folder, "sprite_320x200_3000.flc")
    library = os.path.join(args.build, "libflic.so")
    env = dict(os.environ, PYTHONPATH=os.path.join(HERE, "..", "python"), FLIC_LIBRARY=library,
               PYTHONDONTWRITEBYTECODE="1")
    times = {"flic": [], "pillow": []}
    for _ in range(args.runs):
        for which in times:
            done = subprocess.run(["/usr/bin/python3", "-c", PILLOW_READ, which, path],
                                  capture_output=True, text=True, env=env, check=True)
            times[which].append(float(done.stdout))
    print(f"\nEvery page of a 3000-page 320 x 200 file as RGB (seek, convert('RGB')): the Pillow "
          f"plugin {figure(times['flic'])}, Pillow's own reader {figure(times['pillow'])}; "
          f"{ratio(times['flic'], times['pillow'])}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--cpu", type=int, default=3, help="the processor of the one-core runs")
    parser.add_argument("--only", default="gif,webp,create,edit,pillow")
    args = parser.parse_args()
    args.only = set(args.only.split(","))
    flic = os.path.join(args.build, "flic")
    folder = tempfile.mkdtemp(prefix="flic-output-cost-")
    try:
        subprocess.run([os.path.join(args.build, "flic_bench_inputs"), folder, "--outputs"],
                       check=True, capture_output=True)
        outputs(args, flic, folder)
        if "create" in args.only:
            create(args, flic, folder)
        if "edit" in args.only:
            edit(args, flic, folder)
        if "pillow" in args.only:
            pillow(args, flic, folder)
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
