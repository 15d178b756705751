#!/usr/bin/env python3
"""What flushing costs ulvar-convert on batches, against the same program with
its flushes switched off (ulvar-convert-unflushed, a build for this benchmark
only) and against the least that putting the batch's bytes on the disk costs:
one file of the batch's whole output size, written and flushed once. Then
the same batches on a quiet disk and beside another program's unwritten data
on the same disk (1.5 GB by default, as a copy in progress or a download
leaves it): a fresh file written by another process that ends without
flushing it, removed after the batch.

Each program run converts a fresh copy of the inputs, made before the timing
starts, in a folder on the disk the build lies on. Runs of the different
kinds take turns, so that the noise of a shared machine falls on all alike;
the figures are medians.

Usage: batch_bench.py [repetitions] [ulvar-convert to measure] [another to compare beside it]
Environment: ULVAR_BENCH_UNWRITTEN_MB, the other program's unwritten data.
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
repetitions = int(sys.argv[1]) if len(sys.argv) > 1 else 7
# Absolute: each run starts in the folder of its inputs.
program = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else os.path.join(here, "..", "cli", "ulvar-convert")
unflushed = os.path.join(here, "ulvar-convert-unflushed")
compared = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
unwritten_mb = int(os.environ.get("ULVAR_BENCH_UNWRITTEN_MB", "1536"))

LETTERS = "абвгдежзийклмнопрстуфхцчшщъыьэюя"


def russian_utf8(size, rng):
    """UTF-8 Russian prose of exactly `size` bytes, a CR LF every line."""
    out = bytearray()
    column = 0
    while len(out) < size:
        word = "".join(rng.choice(LETTERS) for _ in range(rng.randint(2, 9)))
        out += word.encode()
        column += len(word) + 1
        if column > 70:
            out += b"\r\n"
            column = 0
        else:
            out += b" "
    return bytes(out[:size - 1]) + b"."  # cut on a whole character, as a file ends


def make_inputs(folder, count, size):
    rng = random.Random(count * size)
    os.makedirs(folder)
    for i in range(count):
        with open(os.path.join(folder, f"t{i:04}.txt"), "wb") as f:
            f.write(russian_utf8(size, rng))


def unwritten_mb_now():
    """Dirty and Writeback of /proc/meminfo, in MB: what waits to be written."""
    total = 0
    with open("/proc/meminfo") as info:
        for line in info:
            key, value = line.split(":", 1)
            if key in ("Dirty", "Writeback"):
                total += int(value.split()[0])
    return total // 1024


def write_unflushed(path, megabytes):
    """Another program: writes a fresh file and ends without flushing it."""
    block = b"u" * (1 << 20)
    writer = os.fork()
    if writer == 0:
        try:
            with open(path, "wb") as f:
                for _ in range(megabytes):
                    f.write(block)
        finally:
            os._exit(0)
    os.waitpid(writer, 0)


def timed_run(binary, inputs, work, before=None):
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(inputs, work)
    names = sorted(os.listdir(work))
    os.sync()
    if before:
        before()
    start = time.perf_counter()
    result = subprocess.run([binary] + names, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"{binary} failed: {result.stderr.decode()}")
    return elapsed, sum(os.path.getsize(os.path.join(work, n)) for n in os.listdir(work) if "_converted" in n)


def timed_flush(size, work):
    """One file of `size` bytes written and flushed once, its folder too."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    data = b"x" * size
    os.sync()
    start = time.perf_counter()
    fd = os.open(os.path.join(work, "all"), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    os.write(fd, data)
    os.fsync(fd)
    os.close(fd)
    folder = os.open(work, os.O_RDONLY)
    os.fsync(folder)
    os.close(folder)
    return time.perf_counter() - start


def ms(seconds):
    return f"{seconds * 1000:.0f}"


def main():
    root = tempfile.mkdtemp(prefix="batch-bench-", dir=here)
    try:
        print(f"\nBatches of UTF-8 files, {program}, medians of {repetitions} runs\n")
        print("| batch | flushed: ms | unflushed: ms | ratio | one flush of its bytes: ms "
              "| flushed / (unflushed + one flush) |")
        print("|---|---:|---:|---:|---:|---:|")
        for count, size, label in ((1000, 4096, "1,000 files of 4 KB"), (80, 500 * 1024, "80 files of 500 KB"),
                                   (1, 4096, "1 file of 4 KB"), (1, 500 * 1024, "1 file of 500 KB")):
            inputs = os.path.join(root, f"in-{count}-{size}")
            make_inputs(inputs, count, size)
            work = os.path.join(root, "work")
            flushed, plain, once = [], [], []
            for _ in range(repetitions):
                elapsed, total = timed_run(program, inputs, work)
                flushed.append(elapsed)
                plain.append(timed_run(unflushed, inputs, work)[0])
                once.append(timed_flush(total, work))
            f, p, o = (statistics.median(x) for x in (flushed, plain, once))
            print(f"| {label} | {ms(f)} | {ms(p)} | {f / p:.2f} | {ms(o)} | {f / (p + o):.2f} |")
        beside(root)
    finally:
        shutil.rmtree(root, ignore_errors=True)


def beside(root):
    """The batches on a quiet disk and beside another program's unwritten data."""
    other = os.path.join(root, "other-program.bin")
    programs = [("", program)] + ([(" (compared)", compared)] if compared else [])
    print(f"\nBatches of UTF-8 files on a quiet disk and beside another program's {unwritten_mb:,} MB of "
          f"unwritten data, medians of {repetitions} runs\n")
    print("| batch | program | quiet: ms | beside: ms | beside / quiet | unwritten before each run: MB |")
    print("|---|---|---:|---:|---:|---|")
    for count, size, label in ((20, 4096, "20 files of 4 KB"), (1000, 4096, "1,000 files of 4 KB"),
                               (80, 500 * 1024, "80 files of 500 KB")):
        inputs = os.path.join(root, f"in-{count}-{size}")
        if not os.path.isdir(inputs):
            make_inputs(inputs, count, size)
        work = os.path.join(root, "work")
        quiet = {binary: [] for _, binary in programs}
        busy = {binary: [] for _, binary in programs}
        unwritten = {binary: [] for _, binary in programs}
        for _ in range(repetitions):
            for _, binary in programs:
                quiet[binary].append(timed_run(binary, inputs, work)[0])

                def dirty(binary=binary):
                    write_unflushed(other, unwritten_mb)
                    unwritten[binary].append(unwritten_mb_now())

                busy[binary].append(timed_run(binary, inputs, work, dirty)[0])
                os.unlink(other)
        for name, binary in programs:
            q, b = statistics.median(quiet[binary]), statistics.median(busy[binary])
            seen = sorted(unwritten[binary])
            print(f"| {label} | {os.path.basename(binary)}{name} | {ms(q)} | {ms(b)} | {b / q:.2f} | "
                  f"{seen[0]:,} to {seen[-1]:,} |")


if __name__ == "__main__":
    main()
