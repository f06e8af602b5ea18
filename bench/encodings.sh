#!/usr/bin/env bash
# Times orvane-cli find over the corpus as generated (UTF-8, no mark) and over copies of it in
# UTF-16 LE and in UTF-8 with a byte-order mark, and gives the ratios to the plain corpus.
# Usage: bench/encodings.sh [--quick] [--runs N] [--corpus DIR] [--no-build]
# See bench/README.md.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$(dirname "$ROOT")/build-bench}
CLI=$BUILD_DIR/cli/orvane-cli
WITH=$HERE/lib/withfiles
QUICK=0
RUNS=
CORPUS=
BUILD=1

while [ $# -gt 0 ]; do
    case $1 in
        --quick) QUICK=1 ;;
        --runs) RUNS=$2; shift ;;
        --corpus) CORPUS=$2; shift ;;
        --no-build) BUILD=0 ;;
        -h|--help) sed -n '2,5p' "$0"; exit 0 ;;
        *) echo "encodings.sh: unknown argument $1" >&2; exit 2 ;;
    esac
    shift
done
if [ "$QUICK" = 1 ]; then
    CORPUS=${CORPUS:-$HERE/corpus-quick}; RUNS=${RUNS:-3}
else
    CORPUS=${CORPUS:-$HERE/corpus}; RUNS=${RUNS:-5}
fi
for tool in hyperfine python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "encodings.sh: $tool is missing (see README.md)" >&2; exit 2; }
done

if [ "$BUILD" = 1 ]; then
    [ -f "$BUILD_DIR/CMakeCache.txt" ] || cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$BUILD_DIR" -j2 --target orvane-cli >/dev/null
fi
if [ ! -f "$CORPUS/files.txt" ]; then
    if [ "$QUICK" = 1 ]; then python3 "$HERE/make_corpus.py" "$CORPUS" --small
    else python3 "$HERE/make_corpus.py" "$CORPUS"; fi
fi

STAMP=$(date +%Y%m%d-%H%M%S)
OUT=$HERE/results/encodings-$STAMP
mkdir -p "$OUT"
LOG=$OUT/summary.txt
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
read -r _ RARE _ < <(grep '^rare ' "$CORPUS/needles.txt")
read -r _ COMMON _ < <(grep '^common ' "$CORPUS/needles.txt")
size() { python3 -c 'import os,sys; print(sum(os.path.getsize(p.rstrip("\n")) for p in open(sys.argv[1])) >> 20)' "$1"; }
{
    echo "Orvane encodings benchmark $STAMP  ($(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo '?'))"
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
    echo "hits of $needle: utf-8 ${counts[0]}, utf-16 le ${counts[1]}, utf-8 with mark ${counts[2]}" | tee -a "$LOG"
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
    /usr/bin/time -v "$WITH" "$WORK/$copy.txt" "$CLI" find -q -c -e utf-8 "$RARE" > /dev/null 2> "$OUT/memory-$copy.txt" || true
    echo "peak memory, $copy: $(awk '/Maximum resident/ {print $6}' "$OUT/memory-$copy.txt") KiB" | tee -a "$LOG"
done
ln -sfn "$(basename "$OUT")" "$HERE/results/latest-encodings"
