#!/usr/bin/env bash
# Times orvane-cli find over the corpus as generated (UTF-8, no mark) and over copies of it in
# UTF-16 LE and in UTF-8 with a byte-order mark, and gives the ratios to the plain corpus.
# Usage: bench/encodings.sh [--quick] [--runs N] [--corpus DIR] [--no-build]
# See bench/README.md.
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"
QUICK=0 RUNS='' CORPUS=''
bench_options --quick --runs --corpus --no-build -- "$@"
bench_need hyperfine python3 /usr/bin/time

bench_build orvane-cli
bench_generated_corpus
bench_results encodings
# The copies are as large as the corpus (UTF-16 twice): made afresh, removed at the end.
WORK=$(mktemp -d "${TMPDIR:-/tmp}/orvane-encodings.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

python3 - "$CORPUS/files.txt" "$WORK" <<'EOF'
import os, sys
listing, work = sys.argv[1], sys.argv[2]
paths = [line.rstrip("\n") for line in open(listing, encoding="utf-8")]
for name, mark, codec in (("utf16le", b"\xff\xfe", "utf-16-le"), ("utf8bom", b"\xef\xbb\xbf", "utf-8")):
    with open(os.path.join(work, name + ".txt"), "w", encoding="utf-8") as out:
        for i, path in enumerate(paths):
            copy = os.path.join(work, name, "%05d-%s" % (i, os.path.basename(path)))
            os.makedirs(os.path.dirname(copy), exist_ok=True)
            text = open(path, "rb").read().decode("utf-8")
            open(copy, "wb").write(mark + text.encode(codec))
            out.write(copy + "\n")
EOF
cp "$CORPUS/files.txt" "$WORK/utf8.txt"
size() { python3 -c 'import os,sys; print(sum(os.path.getsize(p.rstrip("\n")) for p in open(sys.argv[1])) >> 20)' "$1"; }
{
    echo "Orvane encodings benchmark $STAMP  ($(bench_commit))"
    echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "corpus: $CORPUS: $(wc -l < "$WORK/utf8.txt") files; utf-8 $(size "$WORK/utf8.txt") MiB," \
         "utf-16 le $(size "$WORK/utf16le.txt") MiB, utf-8 with mark $(size "$WORK/utf8bom.txt") MiB"
    echo "hyperfine: warmup 1, $RUNS runs, output through a pipe"
} | tee "$LOG"

# The same hits in every copy: one hit line each, wherever its position lands.
for needle in "$RARE" "$COMMON"; do
    counts=()
    for copy in utf8 utf16le utf8bom; do
        counts+=("$("$WITH" "$WORK/$copy.txt" "$CLI" find -q -e utf-8 "$needle" | grep -c '\*\*\*\*\*\* Found in line' || true)")
    done
    say "hits of $needle: utf-8 ${counts[0]}, utf-16 le ${counts[1]}, utf-8 with mark ${counts[2]}"
    [ "${counts[0]}" = "${counts[1]}" ] && [ "${counts[0]}" = "${counts[2]}" ] \
        || { echo "encodings.sh: the copies differ in hits" >&2; exit 1; }
done

for needle in "$RARE" "$COMMON"; do
    for opts in "" "-c"; do
        name="find${opts:+_$opts}_$needle"
        commands=()
        for copy in utf8 utf16le utf8bom; do
            commands+=("$WITH $WORK/$copy.txt $CLI find -q $opts -e utf-8 $needle")
        done
        hyperfine -N --output=pipe --warmup 1 --runs "$RUNS" --export-json "$OUT/$name.json" \
            -n utf-8 -n "utf-16 le" -n "utf-8 with mark" "${commands[@]}" > "$OUT/$name.txt" 2>&1 \
            || { cat "$OUT/$name.txt" >&2; exit 1; }
        python3 - "$OUT/$name.json" "find ${opts:-   } $needle" <<'EOF' | tee -a "$LOG"
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
base = results["utf-8"]["mean"]
cells = ["%s %.3f s ± %.3f" % (name, r["mean"], r["stddev"]) for name, r in results.items()]
ratios = ["%s/utf-8 %.2f" % (name, r["mean"] / base) for name, r in results.items() if name != "utf-8"]
print("%-26s %s   %s" % (sys.argv[2], ", ".join(cells), ", ".join(ratios)))
EOF
    done
done

for copy in utf8 utf16le; do
    say "peak memory, $copy: $(bench_maxrss "$WITH" "$WORK/$copy.txt" "$CLI" find -q -c -e utf-8 "$RARE") KiB"
done
ln -sfn "$(basename "$OUT")" "$BENCH/results/latest-encodings"
