#!/usr/bin/env python3
"""Turns the hyperfine JSON files of one run.sh result folder into the ratio table."""

import json
import os
import sys

FIND_GOALS = {"rg-j1": 1.0, "rg": 1.5}  # orvane / peer must not exceed these
REPLACE_GOAL = 1.0
UNDO_JOURNAL_GOAL = 1.05  # replace with the undo journal / without it


def load(path):
    with open(path, encoding="utf-8") as f:
        return {r["command"]: r for r in json.load(f)["results"]}


def ms(r):
    return f"{r['mean'] * 1000:8.1f} ±{r['stddev'] * 1000:5.1f}"


def ratio(a, b, goal=None):
    x = a["mean"] / b["mean"]
    mark = "" if goal is None else (" ok" if x <= goal else " SLOW")
    return f"{x:5.2f}{mark:5}"


def main():
    out = sys.argv[1]
    names = sorted(n for n in os.listdir(out) if n.endswith(".json"))
    finds = [n for n in names if n.startswith("find-")]
    replaces = [n for n in names if n.startswith("replace-")]

    if finds:
        print("Find, mean ± sd in ms (same hyperfine run per row); ratios are orvane / peer")
        print(f"{'case':28} {'orvane':>14} {'rg -j1':>14} {'rg':>14} {'grep':>14}   "
              f"{'/rg-j1':10} {'/rg':10} {'/grep':5}")
    worst = {"rg-j1": 0.0, "rg": 0.0}
    for n in finds:
        r = load(os.path.join(out, n))
        case = n[len("find-"):-len(".json")]
        o = r["orvane"]
        for peer in worst:
            worst[peer] = max(worst[peer], o["mean"] / r[peer]["mean"])
        print(f"{case:28} {ms(o)} {ms(r['rg-j1'])} {ms(r['rg'])} {ms(r['grep'])}   "
              f"{ratio(o, r['rg-j1'], FIND_GOALS['rg-j1'])} {ratio(o, r['rg'], FIND_GOALS['rg'])} "
              f"{ratio(o, r['grep'])}")
    if finds:
        print(f"worst orvane / rg -j1 {worst['rg-j1']:.2f} (goal <= 1.0), "
              f"orvane / rg {worst['rg']:.2f} (goal <= 1.5)")

    if replaces:
        if finds:
            print()
        print("Replace on a fresh copy each run (copy not timed), mean ± sd in ms")
        print(f"{'case':28} {'orvane':>14} {'sed -i':>14}   {'/sed':10} {'no undo':>14}   {'journal/none':10}")
        for n in replaces:
            r = load(os.path.join(out, n))
            case = n[len("replace-"):-len(".json")]
            line = f"{case:28} {ms(r['orvane'])} {ms(r['sed'])}   {ratio(r['orvane'], r['sed'], REPLACE_GOAL)}"
            if "orvane-no-undo" in r:
                line += f" {ms(r['orvane-no-undo'])}   {ratio(r['orvane'], r['orvane-no-undo'], UNDO_JOURNAL_GOAL)}"
            print(line)


if __name__ == "__main__":
    main()
