#!/usr/bin/env bash
# Times orvane-cli against ripgrep, GNU grep and GNU sed on the generated corpus.
# Usage: bench/run.sh [--quick] [--runs N] [--corpus DIR] [--no-build] [--replace-only]
# See bench/README.md.
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"
QUICK=0 RUNS='' CORPUS='' REPLACE_ONLY=0
bench_options --quick --runs --corpus --no-build --replace-only -- "$@"
bench_need hyperfine rg grep sed python3 /usr/bin/time

bench_results
failed() { cat "$OUT/$1.txt" >&2; echo "run.sh: $1 failed" >&2; exit 1; }

bench_build orvane-cli
bench_generated_corpus

# Every FILE goes on one command line: make sure it fits (argv + envp + their pointers).
arg_max=$(getconf ARG_MAX)
stack_quarter=$(( $(ulimit -s) == 0 ? arg_max : $(ulimit -s) * 1024 / 4 ))
limit=$(( arg_max < stack_quarter ? arg_max : stack_quarter ))
need=$(( $(wc -c < "$LIST") + 8 * ${#FILES[@]} + $(env | wc -c) + 8 * $(env | wc -l) + 4096 ))
if [ "$need" -ge "$limit" ]; then
    echo "run.sh: ${#FILES[@]} paths need $need bytes of arguments, the limit is $limit" >&2
    exit 2
fi

corpus_bytes=$(python3 -c 'import os,sys; print(sum(os.path.getsize(p.rstrip("\n")) for p in open(sys.argv[1])))' "$LIST")
largest=$(python3 -c 'import os,sys; print(max(os.path.getsize(p.rstrip("\n")) for p in open(sys.argv[1])))' "$LIST")
{
    echo "Orvane benchmark $STAMP  ($(bench_commit))"
    echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), locale ${LC_ALL:-${LANG:-unset}}"
    echo "tools: $(rg --version 2>/dev/null | head -1), $(grep --version | head -1), $(sed --version | head -1), $(hyperfine --version)"
    echo "corpus: $CORPUS: ${#FILES[@]} files, $((corpus_bytes >> 20)) MiB, largest $((largest >> 20)) MiB; args $need of $limit bytes"
    echo "needles: $(tr '\n' ';' < "$CORPUS/needles.txt")"
    echo "hyperfine: warmup 1, $RUNS runs, output through a pipe"
} | tee -a "$LOG"

# Page-cache the corpus before anything is timed.
cat "${FILES[@]}" > /dev/null

if [ "$REPLACE_ONLY" = 0 ]; then
HITS='^    \*\*\*\*\*\* Found in line '
say ""
say "Hit count check (orvane hit lines against grep -o / rg -o matches):"
check() {  # check LABEL ORVANE_OPTS GREP_OPTS NEEDLE
    local o g r status=ok
    o=$("$CLI" find $2 -e utf-8 -- "$4" "${FILES[@]}" | grep -c "$HITS" || true)
    g=$(grep -F -o -h $3 -- "$4" "${FILES[@]}" | wc -l)
    r=$(rg --no-config -F -o -N --no-filename $3 -- "$4" "${FILES[@]}" | wc -l)
    [ "$o" = "$g" ] && [ "$o" = "$r" ] || status=MISMATCH
    say "  $1: orvane $o, grep $g, rg $r  $status"
}
check "rare   -c ($RARE)" "-c" "" "$RARE"
check "common -c ($COMMON)" "-c" "" "$COMMON"
check "mixed  -c ($MIXED)" "-c" "" "$MIXED"
# Not required to agree, but they do for an ASCII needle: a cheap check of the folding path.
check "mixed  ignoring case" "" "-i" "$MIXED"

# Find: one hyperfine run per needle and option set, the four tools side by side.
for needle in "$RARE" "$COMMON"; do
    for opts in "" "-w" "-c" "-w -c"; do
        peer=""
        case " $opts " in *" -c "*) ;; *) peer="-i" ;; esac
        case " $opts " in *" -w "*) peer="$peer -w" ;; esac
        tag="find-$needle-$(echo "${opts:-plain}" | tr -d ' -')"
        hyperfine --warmup 1 --runs "$RUNS" --output=pipe -N --style basic \
            --export-json "$OUT/$tag.json" \
            -n orvane "$WITH $LIST $CLI find $opts -e utf-8 $needle" \
            -n rg-j1 "$WITH $LIST rg --no-config -j1 -F -n --column $peer $needle" \
            -n rg "$WITH $LIST rg --no-config -F -n --column $peer $needle" \
            -n grep "$WITH $LIST grep -F -n -o -b $peer $needle" > "$OUT/$tag.txt" 2>&1 || failed "$tag"
        echo "  $tag done"
    done
done

fi

# Replace: the first 2000 small files plus the smallest large one, copied afresh before each run.
SRC=$CORPUS/.replace-src
WORK=$CORPUS/.replace-work
rm -rf "$SRC" && mkdir -p "$SRC"
mapfile -t LARGE < <(grep '/large/' "$LIST" | while read -r p; do echo "$(stat -c %s "$p") $p"; done | sort -n | head -1 | cut -d' ' -f2-)
mapfile -t SMALL < <(grep '/small/' "$LIST" | head -2000)
cp "${SMALL[@]}" "${LARGE[@]}" "$SRC/"
ls "$SRC" | sed "s|^|$WORK/|" > "$CORPUS/.replace-list"
RLIST=$CORPUS/.replace-list
replace_mib=$(( $(du -sb "$SRC" | cut -f1) >> 20 ))
NEW=${COMMON}ix

# The undo journal goes to a folder of the corpus's, on its disk as a user's state folder usually
# is on their files', never to the user's own.
export XDG_STATE_HOME=$CORPUS/.state
# Same files, same result: orvane -c and sed must leave identical trees.
"$BENCH/lib/fresh-copy" "$SRC" "$WORK"
"$WITH" "$RLIST" "$CLI" replace -c -e utf-8 "$COMMON" "$NEW" > /dev/null
mv "$WORK" "$WORK.orvane"
"$BENCH/lib/fresh-copy" "$SRC" "$WORK"
"$WITH" "$RLIST" sed -i "s/$COMMON/$NEW/g"
same=ok
diff -rq "$WORK" "$WORK.orvane" > /dev/null || same=DIFFERENT
rm -rf "$WORK.orvane"
say ""
say "Replace check on $(wc -l < "$RLIST") files, $replace_mib MiB: orvane replace -c and sed -i trees $same"

# orvane-no-undo is the same replace without the undo journal. Each run frees what the one before
# left: the previous journal, or the files it replaced. With -b those live on as the .BAK files,
# which the fresh copy frees untimed; the journal goes with them, so that neither command pays
# for what the other's runs left.
for backup in "" "-b"; do
    suffix=""; [ -n "$backup" ] && suffix=".BAK"
    tag="replace-$COMMON${backup:+-b}"
    hyperfine --warmup 1 --runs "$RUNS" --output=pipe -N --style basic \
        --prepare "$BENCH/lib/fresh-copy $SRC $WORK ${backup:+$XDG_STATE_HOME}" \
        --export-json "$OUT/$tag.json" \
        -n orvane "$WITH $RLIST $CLI replace -c $backup -e utf-8 $COMMON $NEW" \
        -n orvane-no-undo "$WITH $RLIST $CLI replace -c $backup --no-undo -e utf-8 $COMMON $NEW" \
        -n sed "$WITH $RLIST sed -i$suffix s/$COMMON/$NEW/g" > "$OUT/$tag.txt" 2>&1 || failed "$tag"
    echo "  $tag done"
done
rm -rf "$XDG_STATE_HOME"
rm -rf "$WORK"

if [ "$REPLACE_ONLY" = 0 ]; then
# Peak memory against the largest file.
say ""
say "Peak memory (max RSS), largest file $((largest >> 10)) KiB:"
for needle in "$RARE" "$COMMON"; do
    o=$(bench_maxrss "$CLI" find -c -e utf-8 "$needle" "${FILES[@]}")
    r=$(bench_maxrss rg --no-config -j1 -F -n --column "$needle" "${FILES[@]}")
    say "  find -c $needle: orvane $o KiB (largest file + $(( o - (largest >> 10) )) KiB), rg -j1 $r KiB"
done
fi

say ""
python3 "$BENCH/summarize.py" "$OUT" | tee -a "$LOG"
ln -sfn "$STAMP" "$BENCH/results/latest"
echo "results in $OUT"
