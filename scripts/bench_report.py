#!/usr/bin/env python3
"""Prints the medians of a Google Benchmark JSON file as a Markdown table,
each with its ratio to the read-and-write baseline of the same size."""
import json
import sys

results = json.load(open(sys.argv[1]))
medians = {}
for b in results["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    name = b["run_name"]
    medians[name] = (b["real_time"], b["cpu_time"], b.get("bytes_per_second", 0.0))

def baseline_for(name):
    size = name.rsplit("/", 1)[-1]
    return medians.get("ReadWriteBaseline/" + size)

print("| benchmark | median time (µs) | throughput (MB/s) | × baseline |")
print("|---|---:|---:|---:|")
for name, (real, cpu, bps) in medians.items():
    base = baseline_for(name)
    ratio = f"{real / base[0]:.2f}" if base else ""
    print(f"| {name} | {real / 1000:.1f} | {bps / 1e6:.0f} | {ratio} |")
