#!/usr/bin/env python3
"""Second writers during a replace: how many edits are lost, and how many of those the run that
lost them reported. See README.md in this folder for the method.

Usage: concurrency.py --cli ORVANE_CLI [--files 500] [--rounds 6] [--append-runs 8]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

CHANGED = "       -=  Cannot Write File: The file changed during the run =-"
# Each pair: the word a run replaces and what it becomes (free of every find word, in any case).
WORD_A = ("amber", "jade")
WORD_B = ("birch", "cedar")
# The words the sequential runs of the append test replace, one run each.
APPEND_WORDS = [("w%dfind" % i, "w%dgone" % i) for i in range(8)]


def file_text(index, words):
    lines = []
    for j in range(40):
        w = words[j % len(words)]
        lines.append("line %d of file %d holds %s among other words\n" % (j, index, w))
    return "".join(lines).encode()


def make_files(folder, count, words):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    names = ["f%04d.txt" % i for i in range(count)]
    for i, n in enumerate(names):
        with open(os.path.join(folder, n), "wb") as f:
            f.write(file_text(i, words))
    return names


def report_blocks(stdout):
    """The lines each file got in a report, by entry."""
    blocks = {}
    current = None
    for line in stdout.decode(errors="replace").splitlines():
        if line.startswith("Seaching : "):
            current = line[len("Seaching : "):]
            blocks[current] = []
        elif not line:
            current = None
        elif current is not None:
            blocks[current].append(line)
    return blocks


def reported_changed(blocks, name):
    return CHANGED in blocks.get(name, [])


def failure_lines(blocks, name):
    return [l.strip() for l in blocks.get(name, []) if l.lstrip().startswith("-=")]


def replace(cli, folder, words, names, backup):
    args = [cli, "replace"] + (["-b"] if backup else []) + [words[0], words[1]] + names
    return subprocess.Popen(args, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def two_runs(cli, base, count, rounds, backup):
    """Two runs over the same files at once, each replacing a different word."""
    figures = dict(rounds=rounds, files=0, both=0, lost_reported=0, lost_other_line=0, lost_unreported=0,
                   neither=0, backups_wrong=0, originals_lost=0, exits=set())
    examples = []
    for r in range(rounds):
        folder = os.path.join(base, "two")
        names = make_files(folder, count, [WORD_A[0] + " and " + WORD_B[0]])
        originals = {n: open(os.path.join(folder, n), "rb").read() for n in names}
        # Half the rounds walk the files in opposite orders, so the runs meet in the middle.
        second = names if r % 2 == 0 else list(reversed(names))
        a = replace(cli, folder, WORD_A, names, backup)
        b = replace(cli, folder, WORD_B, second, backup)
        out_a, _ = a.communicate()
        out_b, _ = b.communicate()
        figures["exits"].update({a.returncode, b.returncode})
        blocks_a, blocks_b = report_blocks(out_a), report_blocks(out_b)
        for n in names:
            figures["files"] += 1
            content = open(os.path.join(folder, n), "rb").read()
            orig = originals[n]
            only_a = orig.replace(WORD_A[0].encode(), WORD_A[1].encode())
            only_b = orig.replace(WORD_B[0].encode(), WORD_B[1].encode())
            both = only_a.replace(WORD_B[0].encode(), WORD_B[1].encode())
            has_a = content in (only_a, both)
            has_b = content in (only_b, both)
            if content not in (orig, only_a, only_b, both):
                figures["lost_unreported"] += 1
                examples.append("%s: neither state of any order (%d bytes)" % (n, len(content)))
                continue
            for has, blocks, tag in ((has_a, blocks_a, "A"), (has_b, blocks_b, "B")):
                if has:
                    continue
                if reported_changed(blocks, n):
                    figures["lost_reported"] += 1
                elif failure_lines(blocks, n):
                    figures["lost_other_line"] += 1
                    examples.append("%s: run %s's edit lost, reported as %s" % (n, tag, failure_lines(blocks, n)))
                else:
                    figures["lost_unreported"] += 1
                    examples.append("%s: run %s's edit lost, its report shows %d hit lines and no failure"
                                    % (n, tag, len(blocks.get(n, []))))
            if has_a and has_b:
                figures["both"] += 1
            if not has_a and not has_b:
                figures["neither"] += 1
            if backup:
                bak = os.path.join(folder, n[:-4] + ".BAK")
                saved = open(bak, "rb").read() if os.path.exists(bak) else None
                # What the run that saved last replaced: the other run's result, or the original.
                if content == both:
                    right = saved in (only_a, only_b)
                elif content in (only_a, only_b):
                    right = saved == orig
                    figures["originals_lost"] += saved != orig
                else:
                    right = True  # nothing saved; a backup the other run made and then refused is harmless
                if not right:
                    figures["backups_wrong"] += 1
                    examples.append("%s: backup holds %s" % (n, "nothing" if saved is None else
                                                             "%d bytes, not what the last save replaced" % len(saved)))
    figures["exits"] = sorted(figures["exits"])
    return figures, examples


def appender(folder, names, stop, appended, pause):
    """Appends numbered lines, each by opening the file, writing and closing it, as a logger
    or an editor's autosave would."""
    i = 0
    while not stop.is_set():
        n = names[i % len(names)]
        line = "appended %d\n" % i
        with open(os.path.join(folder, n), "ab") as f:
            f.write(line.encode())
        appended.append((n, line))
        i += 1
        if pause:
            time.sleep(pause)


def appends_during_runs(cli, base, count, runs, pause):
    folder = os.path.join(base, "append")
    names = make_files(folder, count, [w for w, _ in APPEND_WORDS[:runs]])
    stop = threading.Event()
    appended = []
    worker = threading.Thread(target=appender, args=(folder, names, stop, appended, pause))
    worker.start()
    reports = []
    exits = set()
    for words in APPEND_WORDS[:runs]:
        run = replace(cli, folder, words, names, False)
        out, _ = run.communicate()
        exits.add(run.returncode)
        reports.append(report_blocks(out))
    stop.set()
    worker.join()
    contents = {n: open(os.path.join(folder, n), "rb").read().decode(errors="replace") for n in names}
    changed = {n for blocks in reports for n in names if reported_changed(blocks, n)}
    lost = [(n, line) for n, line in appended if line not in contents[n]]
    unreported = [(n, line) for n, line in lost if n not in changed]
    # A run's edit may be missing only where that run reported the file as changed.
    refused = unreported_edits = 0
    for (word, _), blocks in zip(APPEND_WORDS, reports):
        for n in names:
            if word in contents[n]:
                if reported_changed(blocks, n):
                    refused += 1
                else:
                    unreported_edits += 1
    return dict(runs=runs, files=count, appended=len(appended), lost=len(lost),
                lost_unreported=len(unreported), files_reported_changed=len(changed),
                edits_refused_reported=refused, edits_lost_unreported=unreported_edits,
                exits=sorted(exits)), unreported[:5]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--files", type=int, default=500)
    parser.add_argument("--rounds", type=int, default=6)
    parser.add_argument("--append-runs", type=int, default=8)
    parser.add_argument("--append-pause-ms", type=float, default=0.0)
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)
    base = tempfile.mkdtemp(prefix="orvane-concurrency-")
    failed = False
    try:
        for backup in (False, True):
            figures, examples = two_runs(cli, base, args.files, args.rounds, backup)
            print("two runs at once%s: %s" % (" with -b" if backup else "", figures))
            for e in examples[:5]:
                print("    " + e)
            failed |= figures["lost_unreported"] + figures["lost_other_line"] + figures["backups_wrong"] > 0
        figures, examples = appends_during_runs(cli, base, args.files, args.append_runs,
                                                args.append_pause_ms / 1000)
        print("appends during runs: %s" % figures)
        for n, line in examples:
            print("    %s lost %r without a report" % (n, line))
        failed |= figures["lost_unreported"] > 0 or figures["edits_lost_unreported"] > 0
    finally:
        shutil.rmtree(base, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
