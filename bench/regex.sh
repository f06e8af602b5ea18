#!/usr/bin/env bash
# Regular expressions against the literal search and ripgrep, on the Linux sources.
# Usage: bench/regex.sh [--runs N] [--corpus DIR] [--no-build]
# The corpus is fs/ kernel/ mm/ include/ of Debian's linux-source-6.1 (apt-get install
# linux-source-6.1), unpacked once into bench/corpus-linux. See bench/README.md.
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"
RUNS=5 CORPUS=$BENCH/corpus-linux
bench_options --runs --corpus --no-build -- "$@"
bench_need hyperfine rg python3

bench_build orvane-cli
bench_linux_corpus
bench_results regex

say "corpus: $CORPUS (${#FILES[@]} files, $(du -sh --apparent-size . | cut -f1)); $(nproc) cores: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2)"

# Hits per file and line, as "file:line count": orvane's report against rg's matches.
orvane_hits() {
    "$WITH" "$LIST" "$CLI" find "$@" | python3 -c '
import sys, collections
hits = collections.Counter(); name = None
for line in sys.stdin:
    if line.startswith("Seaching : "): name = line[11:].rstrip("\n")
    elif "Found in line" in line: hits[(name, line.split()[4])] += 1
for (name, line), n in sorted(hits.items()): print(f"{name}:{line} {n}")'
}
rg_hits() {
    "$WITH" "$LIST" rg --no-config -j1 -o -n --with-filename "$@" | python3 -c '
import sys, collections
hits = collections.Counter()
for line in sys.stdin:
    name, number, _ = line.split(":", 2); hits[(name, number)] += 1
for (name, line), n in sorted(hits.items()): print(f"{name}:{line} {n}")'
}

# pattern, the literal inside it, and options (orvane / rg)
CASES=(
    'PM_[A-Z]+|PM_|-c|'
    'PM_[A-Z]+|PM_||-i'
    '\w+_lock\(|_lock(|-c|'
    '\w+_lock\(|_lock(||-i'
)
say
printf '%-14s %-5s %9s %9s %9s %9s  %-12s %-12s\n' pattern case regex literal rg-j1 rg "regex/literal" "regex/rg" | tee -a "$LOG"
for case in "${CASES[@]}"; do
    IFS='|' read -r pattern literal oopt ropt <<< "$case"
    # Same hits as rg, line by line (rg's \w is Unicode, orvane's ASCII: the corpus is ASCII).
    if ! diff <(orvane_hits -E $oopt "$pattern") <(rg_hits $ropt "$pattern") > "$OUT/diff.txt"; then
        say "hits differ from rg for $pattern $oopt: see $OUT/diff.txt"; exit 1
    fi
    q=$(printf '%q' "$pattern"); l=$(printf '%q' "$literal")
    hyperfine -N -w 1 -r "$RUNS" --output=pipe --export-json "$OUT/case.json" \
        "$WITH $LIST $CLI find -E $oopt $q" "$WITH $LIST $CLI find $oopt $l" \
        "$WITH $LIST rg --no-config -j1 -n --column $ropt $q" "$WITH $LIST rg --no-config -n --column $ropt $q" > "$OUT/case.txt"
    read -r regex lit rg1 rg < <(python3 -c '
import json, sys
r = [x["mean"] for x in json.load(open(sys.argv[1]))["results"]]
print(*r)' "$OUT/case.json")
    python3 -c '
import sys
p, c, regex, lit, rg1, rg = sys.argv[1:]
regex, lit, rg1, rg = map(float, (regex, lit, rg1, rg))
mark = "ok" if regex <= 1.5 * lit else "SLOW"
print(f"{p:<14} {c:<5} {regex*1000:7.0f}ms {lit*1000:7.0f}ms {rg1*1000:7.0f}ms {rg*1000:7.0f}ms  {regex/lit:5.2f} {mark:<6} {regex/rg:5.2f}")' \
        "$pattern" "$([ -n "$oopt" ] && echo case || echo any)" "$regex" "$lit" "$rg1" "$rg" | tee -a "$LOG"
done
say
say "goal: regex within 1.5 x the literal search for its literal; hits equal to rg's"
