#!/usr/bin/env python3
"""Runs clang++ -fsyntax-only over the project's own translation units, as a build recorded them.

Usage: clang-syntax-check.py <compile_commands.json> <source dir> [--clang clang++] [--jobs N]
                              [--dirs src tests ...] [--warnings="-Wall -Wextra ... -Werror"]

The project builds with g++; the fuzz targets build with clang. This check keeps the code in step with clang
(no GCC-only builtins or extensions, no warning only clang gives) without a second full build: each recorded
compile is repeated by clang++ with -fsyntax-only and the same defines, include folders and language options,
its warning options replaced by --warnings (the ones a clang build of the project uses, -Werror included), so
a clang-only warning fails the check as it fails the clang build. A translation unit counts as the project's
when its source (or, in unity builds, the batch's folder) belongs to one of the given folders; JUCE's modules
are left out. Every .cpp file of the given folders is checked: one the build did not record (the fuzz targets,
which only the clang build compiles) is checked with the flags of a recorded unit that sees the same include
folders. Exits 1 when clang reports an error, printing each failing unit's output.

Every unit parses JUCE's and Boost's headers; they are parsed once into a precompiled header that the units
share (which more than halves the check's time). A unit that fails with it is checked again without it, so the
shared header can never be the cause of a reported error.
"""
import argparse
import glob
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

# g++ options clang does not take, or that are of no use to a syntax check.
DROPPED_PREFIXES = ("-fno-fat-lto-objects", "-flto", "-fdiagnostics-color", "-Werror")


def owner_dir(path, source_dir, binary_dir):
    """The top folder (src, tests, ...) a translation unit belongs to, or None."""
    path = os.path.realpath(path)
    for root in (binary_dir, source_dir):
        rel = os.path.relpath(path, root)
        if not rel.startswith(".."):
            return rel.split(os.sep)[0]
    return None


def clang_command(entry, clang, warnings):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    # Drops a compiler launcher (ccache) and the compiler itself.
    while args and not args[0].startswith("-") and os.path.basename(args[0]) in ("ccache", "sccache"):
        args = args[1:]
    args = args[1:]
    out = [clang, "-fsyntax-only"]
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD") or a.startswith(DROPPED_PREFIXES):
            continue
        if warnings is not None and a.startswith("-W") and not a.startswith(("-Wl,", "-Wa,", "-Wp,")):
            continue  # the recorded compiler's warnings give way to clang's
        out.append(a)
    # The warnings go before the source, which stays last.
    return out[:-1] + (warnings or []) + out[-1:]


def sources_compiled(file):
    """The sources a recorded unit compiles: itself, or the files a unity batch includes."""
    if not file.endswith((".cxx", ".cc")) or "unity" not in file:
        return [os.path.realpath(file)]
    found = []
    with open(file) as f:
        for line in f:
            m = re.match(r'\s*#include\s+"(.+)"', line)
            if m:
                found.append(os.path.realpath(os.path.join(os.path.dirname(file), m.group(1))))
    return found


def template_for(units, source_dir):
    """A recorded unit's command that sees the project's sources and the test support folder, or None."""
    src = "-I" + os.path.join(source_dir, "src")
    support = "-I" + os.path.join(source_dir, "tests", "support")
    for file, directory, cmd in units:
        if src in cmd and support in cmd and JUCE_UNIT_MARK in cmd:
            return directory, cmd
    return None


# The third-party headers the project's sources include, parsed once for every unit.
SHARED_HEADERS = ["juce_core/juce_core.h", "juce_events/juce_events.h", "juce_data_structures/juce_data_structures.h",
                  "juce_graphics/juce_graphics.h", "juce_gui_basics/juce_gui_basics.h", "juce_gui_extra/juce_gui_extra.h",
                  "juce_audio_basics/juce_audio_basics.h", "juce_audio_formats/juce_audio_formats.h",
                  "juce_audio_devices/juce_audio_devices.h", "juce_audio_processors/juce_audio_processors.h",
                  "juce_cryptography/juce_cryptography.h", "boost/signals2.hpp"]
JUCE_UNIT_MARK = "-DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1"


def build_shared_header(units, folder):
    """A precompiled header of SHARED_HEADERS made with the flags most JUCE units share, or None."""
    groups = {}
    for file, directory, cmd in units:
        if JUCE_UNIT_MARK in cmd:
            key = tuple(cmd[2:-1])
            groups[key] = groups.get(key, 0) + 1
    if not groups:
        return None
    flags = list(max(groups, key=groups.get))
    header = os.path.join(folder, "shared.h")
    with open(header, "w") as f:
        f.writelines("#include <%s>\n" % h for h in SHARED_HEADERS)
    pch = header + ".pch"
    p = subprocess.run([units[0][2][0], "-x", "c++-header"] + flags + [header, "-o", pch],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if p.returncode != 0:
        print("checking without a precompiled header (it did not build):\n" + p.stdout)
        return None
    return pch


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("compile_commands")
    ap.add_argument("source_dir")
    ap.add_argument("--clang", default="clang++")
    ap.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    ap.add_argument("--dirs", nargs="+", default=["src", "tests", "bench", "fuzz", "tools"])
    ap.add_argument("--warnings", default=None,
                    help="warning options that replace the recorded ones, as one text (e.g. --warnings=\"-Wall -Werror\")")
    opts = ap.parse_args()
    warnings = shlex.split(opts.warnings) if opts.warnings is not None else None

    with open(opts.compile_commands) as f:
        entries = json.load(f)
    binary_dir = os.path.realpath(os.path.dirname(opts.compile_commands))
    source_dir = os.path.realpath(opts.source_dir)
    units = []
    recorded = []
    covered = set()
    for e in entries:
        file = os.path.join(e["directory"], e["file"])
        if owner_dir(file, source_dir, binary_dir) in opts.dirs:
            units.append((file, e["directory"], clang_command(e, opts.clang, warnings)))
            covered.update(sources_compiled(file))
        if JUCE_UNIT_MARK in (e.get("command") or " ".join(e.get("arguments", []))):
            recorded.append((file, e["directory"], clang_command(e, opts.clang, warnings)))
    if not units:
        print("no translation unit of %s found in %s" % (" ".join(opts.dirs), opts.compile_commands))
        return 1
    # Sources this build did not compile (the fuzz targets): checked with a recorded unit's flags.
    template = template_for(recorded, source_dir)
    for d in opts.dirs:
        for path in sorted(glob.glob(os.path.join(source_dir, d, "**", "*.cpp"), recursive=True)):
            path = os.path.realpath(path)
            if path in covered:
                continue
            if template is None:
                print("no recorded unit to check %s with" % os.path.relpath(path, source_dir))
                return 1
            directory, cmd = template
            units.append((path, directory, cmd[:-1] + [path]))

    def run(unit, pch):
        file, directory, cmd = unit
        if pch and JUCE_UNIT_MARK in cmd:
            p = subprocess.run(cmd[:2] + ["-include-pch", pch] + cmd[2:], cwd=directory,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if p.returncode == 0:
                return file, 0, p.stdout, True
        p = subprocess.run(cmd, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return file, p.returncode, p.stdout, False

    start = time.monotonic()
    failed = 0
    shared = 0
    with tempfile.TemporaryDirectory(prefix="clang-check-") as folder:
        pch = build_shared_header(units, folder)
        with ThreadPoolExecutor(max_workers=max(1, opts.jobs)) as pool:
            for file, rc, output, used_pch in pool.map(lambda u: run(u, pch), units):
                shared += used_pch
                if rc != 0:
                    failed += 1
                    print("clang++ -fsyntax-only failed on %s:\n%s" % (os.path.relpath(file, source_dir), output))
    print("%d of %d translation units pass clang++ -fsyntax-only (%d with the precompiled header; %d jobs, %.0f s)"
          % (len(units) - failed, len(units), shared, opts.jobs, time.monotonic() - start))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
