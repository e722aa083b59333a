#!/usr/bin/env python3
"""Prints one table of ours/peer time ratios from Google Benchmark JSON files.

pairs.tsv lines: <bench program> <our benchmark> <peer benchmark> <peer's Debian package or ->,
tab-separated. Names are run names without their "/iterations:N" part. Each '*'
in our name matches any text; the texts it matched replace the peer's '*'s in
order. A pair whose peer row is absent is printed with the package that would
bring it, never left out.
"""
import json
import re
import sys
from pathlib import Path


def load_medians(files):
    medians = {}
    for f in files:
        program = Path(f).stem
        data = json.loads(Path(f).read_text())
        for b in data.get("benchmarks", []):
            if b.get("aggregate_name", "median") != "median":
                continue
            name = re.sub(r"/iterations:\d+", "", b.get("run_name", b["name"]))
            medians[(program, name)] = (b["real_time"], b.get("time_unit", "ns"))
    return medians


def to_ns(value, unit):
    return value * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[unit]


def fmt(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def main():
    if len(sys.argv) < 3:
        print("usage: ratios.py pairs.tsv result.json...", file=sys.stderr)
        return 2
    medians = load_medians(sys.argv[2:])
    ran = {program for program, _ in medians}
    print("| program | ours | ours, median | peer | peer, median | ours / peer |")
    print("|---|---|---|---|---|---|")
    for line in Path(sys.argv[1]).read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        program, ours, peer, package = (line.split("\t") + ["-"] * 4)[:4]
        if program not in ran:
            continue
        pattern = re.compile("^" + "(.*)".join(re.escape(part) for part in ours.split("*")) + "$")
        matches = [n for (p, n) in medians if p == program and pattern.match(n)]
        if not matches:
            print(f"| {program} | {ours} | not run | {peer} | | |")
            continue
        for name in sorted(matches):
            our_ns = to_ns(*medians[(program, name)])
            groups = list(pattern.match(name).groups())
            peer_name = re.sub(r"\*", lambda _: groups.pop(0) if groups else "", peer)
            if (program, peer_name) not in medians:
                why = f"peer missing ({package})" if package != "-" else "peer not run"
                print(f"| {program} | {name} | {fmt(our_ns)} | {peer_name} | {why} | |")
                continue
            peer_ns = to_ns(*medians[(program, peer_name)])
            print(f"| {program} | {name} | {fmt(our_ns)} | {peer_name} | {fmt(peer_ns)} | {our_ns / peer_ns:.2f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
