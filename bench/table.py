#!/usr/bin/env python3
"""Prints the one table of a table.sh result folder: every figure beside its peer's."""

import json
import os
import sys

FIND_GOAL = ("rg", 0.7)  # orvane / rg on all cores
REPLACE_GOAL = 1.0
WINDOW_GOAL = 1.25


def load(path):
    with open(path, encoding="utf-8") as f:
        return {r["command"]: r for r in json.load(f)["results"]}


def ms(r):
    return f"{r['median'] * 1000:7.1f}"


def mark(x, goal):
    return "" if goal is None else ("ok" if x <= goal else "SLOW")


def row(name, cells, ratios):
    """cells: texts; ratios: (value, goal) pairs."""
    text = f"{name:28}" + "".join(f"{c:>10}" for c in cells)
    for value, goal in ratios:
        text += f"  {value:5.2f} {mark(value, goal):4}"
    print(text.rstrip())


def main():
    out = sys.argv[1]
    print("Orvane against its peers: medians in ms, ratios orvane / peer (below 1: orvane is faster)")
    with open(os.path.join(out, "about.txt"), encoding="utf-8") as f:
        print(f.read().rstrip())
    print()

    finds = sorted(n for n in os.listdir(out) if n.startswith("find-") and n.endswith(".json"))
    if finds:
        print(f"{'find':28}{'orvane':>10}{'rg -j1':>10}{'rg':>10}{'grep':>10}  {'/rg-j1':12}{'/rg':12}{'/grep'}")
        worst = 0.0
        for n in finds:
            r = load(os.path.join(out, n))
            o = r["orvane"]["median"]
            ratios = [(o / r[p]["median"], FIND_GOAL[1] if p == FIND_GOAL[0] else None) for p in ("rg-j1", "rg", "grep")]
            worst = max(worst, ratios[1][0])
            row(n[len("find-"):-len(".json")], [ms(r[p]) for p in ("orvane", "rg-j1", "rg", "grep")], ratios)
        print(f"{'':28}worst orvane / rg: {worst:.2f} (goal <= {FIND_GOAL[1]})")
        print()

    path = os.path.join(out, "replace.json")
    if os.path.exists(path):
        r = load(path)
        print(f"{'replace':28}{'orvane':>10}{'sed -i':>10}  /sed")
        row("files holding mutex", [ms(r["orvane"]), ms(r["sed"])],
            [(r["orvane"]["median"] / r["sed"]["median"], REPLACE_GOAL)])
        print()

    # Lines other scripts leave: "name|orvane|peer|unit|goal".
    for part, title in (("window.txt", "window"), ("startup.txt", "start-up")):
        path = os.path.join(out, part)
        if not os.path.exists(path):
            continue
        print(f"{title + ' (ms)':28}{'orvane':>10}{'peer':>10}  ratio")
        with open(path, encoding="utf-8") as f:
            for line in f:
                name, mine, peer, unit, goal = line.rstrip("\n").split("|")
                row(name, [f"{float(mine):.1f}", f"{float(peer):.1f}"],
                    [(float(mine) / float(peer), float(goal) if goal else None)])
        print()

    path = os.path.join(out, "memory.txt")
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            rss = {k: int(v) for k, v in (line.split() for line in f if line.strip())}
        print(f"{'peak memory (KiB)':28}{'orvane':>10}{'peer':>10}  ratio")
        row("find frequent / rg", [str(rss["find-orvane"]), str(rss["find-rg"])], [(rss["find-orvane"] / rss["find-rg"], 1.0)])
        row("find frequent / rg-j1", [str(rss["find-orvane"]), str(rss["find-rg-j1"])], [(rss["find-orvane"] / rss["find-rg-j1"], None)])
        row("replace 256 / 1 MiB", [str(rss["replace-256"]), str(rss["replace-1"])],
            [(rss["replace-256"] / rss["replace-1"], 1.1)])


if __name__ == "__main__":
    main()
