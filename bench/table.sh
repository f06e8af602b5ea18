#!/usr/bin/env bash
# Every speed and memory figure in one table, each as a ratio to its peer measured in the same
# run: find on the Linux sources against rg -j1, rg (all cores) and GNU grep; replace against
# sed -i; peak memory against rg; the window against orvane-cli; start-up.
# Usage: bench/table.sh [--runs N] [--no-build] [--no-window] [--compare OLD_ORVANE_CLI]
# See bench/README.md.
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"
RUNS=10 WINDOW=1 COMPARE='' CORPUS=$BENCH/corpus-linux
bench_options --runs --no-build --no-window --compare -- "$@"
bench_need hyperfine rg grep sed python3 /usr/bin/time

bench_build orvane-cli
bench_linux_corpus
bench_results table

{
    echo "machine: $(nproc) cores,$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2), kernel $(uname -r), load $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "corpus: linux-source-6.1 fs/ kernel/ mm/ include/: ${#FILES[@]} files, $(du -sh --apparent-size --files0-from=<(tr '\n' '\0' < "$LIST") -c | tail -1 | cut -f1), page-cached"
    echo "orvane: $(bench_commit); $(rg --version 2>/dev/null | head -1); $(grep --version | head -1); $(sed --version | head -1); $(hyperfine --version)"
    echo "each row: one hyperfine run (warmup 2, $RUNS runs), output to a file"
} > "$OUT/about.txt"
cat "$OUT/about.txt"

# Find: name | orvane's options | the peers' options | text
CASES=(
    'rare|-c||ERESTARTNOINTR'
    'frequent|-c||mutex'
    'ignore-case||-i|mutex'
    'whole-word|-w -c|-w|lock'
)
for case in "${CASES[@]}"; do
    IFS='|' read -r name opts peer text <<< "$case"
    if [ -n "$COMPARE" ]; then
        # The same report as before, date lines aside.
        "$WITH" "$LIST" "$CLI" find -q $opts -e utf-8 "$text" | grep -v '^Report Log' > "$OUT/new.txt" || true
        "$WITH" "$LIST" "$COMPARE" find -q $opts -e utf-8 "$text" | grep -v '^Report Log' > "$OUT/old.txt" || true
        cmp -s "$OUT/new.txt" "$OUT/old.txt" && same=same || same=DIFFERENT
        echo "report of $name against $COMPARE: $same" | tee -a "$OUT/about.txt"
        rm -f "$OUT/new.txt" "$OUT/old.txt"
    fi
    hyperfine -N --warmup 2 --runs "$RUNS" --output="$OUT/output.txt" --style basic \
        --export-json "$OUT/find-$name.json" \
        -n orvane "$WITH $LIST $CLI find -q $opts -e utf-8 $text" \
        -n rg-j1 "$WITH $LIST rg --no-config -j1 -F -n --column $peer $text" \
        -n rg "$WITH $LIST rg --no-config -F -n --column $peer $text" \
        -n grep "$WITH $LIST grep -F -n -o -b $peer $text" > "$OUT/find-$name.txt" 2>&1 \
        || { cat "$OUT/find-$name.txt" >&2; exit 1; }
    echo "  find $name done"
done

# Peak memory of the frequent find.
{
    echo "find-orvane $(bench_maxrss "$WITH" "$LIST" "$CLI" find -q -c -e utf-8 mutex)"
    echo "find-rg $(bench_maxrss "$WITH" "$LIST" rg --no-config -F -n --column mutex)"
    echo "find-rg-j1 $(bench_maxrss "$WITH" "$LIST" rg --no-config -j1 -F -n --column mutex)"
} > "$OUT/memory.txt"

# Replace: the files holding "mutex", copied afresh before each run (the copy is not timed).
SRC=$OUT/replace-src
WORK=$OUT/replace-work
mkdir -p "$SRC"
rg -l -F mutex "${FILES[@]}" | LC_ALL=C sort | head -2000 > "$OUT/replace-files.txt"
xargs -a "$OUT/replace-files.txt" -d '\n' cp --parents -t "$SRC"
sed "s|^|$WORK/|" "$OUT/replace-files.txt" > "$OUT/replace-list.txt"
export XDG_STATE_HOME=$OUT/state
"$BENCH/lib/fresh-copy" "$SRC" "$WORK"
"$WITH" "$OUT/replace-list.txt" "$CLI" replace -q -c -e utf-8 mutex mutex_x > /dev/null
mv "$WORK" "$WORK.orvane"
"$BENCH/lib/fresh-copy" "$SRC" "$WORK"
"$WITH" "$OUT/replace-list.txt" sed -i s/mutex/mutex_x/g
diff -rq "$WORK" "$WORK.orvane" > /dev/null && same=same || same=DIFFERENT
rm -rf "$WORK.orvane"
echo "replace: $(wc -l < "$OUT/replace-files.txt") files, $(du -sh "$SRC" | cut -f1); orvane's files and sed's: $same" | tee -a "$OUT/about.txt"
hyperfine -N --warmup 1 --runs "$RUNS" --output="$OUT/output.txt" --style basic \
    --prepare "$BENCH/lib/fresh-copy $SRC $WORK $XDG_STATE_HOME" \
    --export-json "$OUT/replace.json" \
    -n orvane "$WITH $OUT/replace-list.txt $CLI replace -q -c -e utf-8 mutex mutex_x" \
    -n sed "$WITH $OUT/replace-list.txt sed -i s/mutex/mutex_x/g" > "$OUT/replace.txt" 2>&1 \
    || { cat "$OUT/replace.txt" >&2; exit 1; }
echo "  replace done"

# Replace's memory against the file's size: the same line over and over, in 1 and 256 MiB.
for mib in 1 256; do
    python3 -c 'import sys
line = b"static DEFINE_MUTEX(lock); mutex_lock(&lock); /* a line of about eighty bytes */\n"
block = line * (65536 // len(line))
left = int(sys.argv[1]) << 20
while left > 0:
    sys.stdout.buffer.write(block[:left]); left -= len(block)' "$mib" > "$OUT/big.txt"
    echo "replace-$mib $(bench_maxrss "$CLI" replace -q -c --no-undo -e utf-8 mutex mutex_x "$OUT/big.txt")" >> "$OUT/memory.txt"
done
rm -rf "$SRC" "$WORK" "$OUT/big.txt" "$OUT/output.txt" "$XDG_STATE_HOME"

# The window against orvane-cli, and start-up, on Xvfb.
if [ "$WINDOW" = 1 ]; then
    TABLE_OUT=$OUT/window.txt "$BENCH/window/run.sh" --build-dir "$BUILD_DIR" --runs "$RUNS" --no-progress-cost \
        > "$OUT/window-log.txt" 2>&1 || { cat "$OUT/window-log.txt" >&2; exit 1; }
    echo "  window done"
    TABLE_OUT=$OUT/startup.txt "$BENCH/startup.sh" --build-dir "$BUILD_DIR" --runs "$RUNS" \
        > "$OUT/startup-log.txt" 2>&1 || { cat "$OUT/startup-log.txt" >&2; exit 1; }
    echo "  start-up done"
fi

python3 "$BENCH/table.py" "$OUT" | tee "$OUT/summary.txt"
echo "results in $OUT"
