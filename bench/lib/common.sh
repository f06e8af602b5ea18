# Sourced by the bench scripts: where things are, their options, the Release build they time,
# the tools they need, their results folder and the corpora they share. A script sets its own
# defaults, names the options it takes, and then says only what it measures.
# shellcheck disable=SC2034  # what it sets is for the scripts

BENCH=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ROOT=$(dirname "$BENCH")
BUILD_DIR=${BUILD_DIR:-$(dirname "$ROOT")/build-bench}
WITH=$BENCH/lib/withfiles
SCRIPT=$(realpath -s --relative-to="$BENCH" "$0")
BUILD=1

# bench_options OPTION... -- ARG...: reads the script's arguments, taking only the OPTIONs it
# names; -h and --help print the comment at the script's top. Sets CLI from BUILD_DIR.
bench_options() {
    local takes=" "
    while [ "$1" != -- ]; do takes+="$1 "; shift; done
    shift
    while [ $# -gt 0 ]; do
        case $1 in -h|--help) awk 'NR > 1 { if (!/^#/) exit; print }' "$0"; exit 0 ;; esac
        [[ $takes == *" $1 "* ]] || { echo "$SCRIPT: unknown argument $1" >&2; exit 2; }
        case $1 in
            --runs|--corpus|--build-dir|--against|--compare)
                [ $# -ge 2 ] || { echo "$SCRIPT: $1 needs a value" >&2; exit 2; } ;;
        esac
        case $1 in
            --quick) QUICK=1 ;;
            --replace-only) REPLACE_ONLY=1 ;;
            --no-build) BUILD=0 ;;
            --no-window) WINDOW=0 ;;
            --no-progress-cost) PROGRESS_COST=0 ;;
            --offscreen) PLATFORM=offscreen ;;
            # Checked here: the count also lands in arithmetic, which would run what it holds.
            --runs) [[ $2 =~ ^[1-9][0-9]*$ ]] || { echo "$SCRIPT: --runs takes a count, not $2" >&2; exit 2; }
                    RUNS=$2; shift ;;
            --corpus) CORPUS=$2; shift ;;
            --build-dir) BUILD_DIR=$2; shift ;;
            --against) AGAINST=$(cd "$2" 2>/dev/null && pwd) || { echo "$SCRIPT: no folder $2" >&2; exit 2; }
                       shift ;;
            --compare) COMPARE=$(realpath "$2") || exit 2; shift ;;
        esac
        shift
    done
    # Absolute: some scripts go on from their corpus folder.
    case $BUILD_DIR in /*) ;; *) BUILD_DIR=$PWD/$BUILD_DIR ;; esac
    CLI=$BUILD_DIR/cli/orvane-cli
}

# bench_need TOOL...: stops when a peer or a tool the script runs is missing.
bench_need() {
    local tool
    for tool; do
        command -v "$tool" >/dev/null || { echo "$SCRIPT: $tool is missing (see README.md)" >&2; exit 2; }
    done
}

# bench_build TARGET...: builds the TARGETs in BUILD_DIR, unless --no-build. The engine changes
# while it is tuned: always measure the current sources, and in a Release build.
# WITH becomes the compiled lib/withfiles where there is one: the shell's costs tens of ms
# a run, which every command timed pays alike and which so pulls every ratio towards 1.
bench_build() {
    if [ "$BUILD" = 1 ]; then
        grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$BUILD_DIR/CMakeCache.txt" 2>/dev/null \
            || cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
        cmake --build "$BUILD_DIR" -j2 --target withfiles "$@" >/dev/null
    fi
    if [ -x "$BUILD_DIR/bench/withfiles" ]; then WITH=$BUILD_DIR/bench/withfiles; fi
}

# bench_results [KIND]: makes OUT, bench/results/KIND-<date-time> (no KIND: the date-time alone);
# LOG is its summary.txt, which say also writes to.
# shellcheck disable=SC2120  # KIND may be left out
bench_results() {
    STAMP=$(date +%Y%m%d-%H%M%S)
    OUT=$BENCH/results/${1:+$1-}$STAMP
    LOG=$OUT/summary.txt
    mkdir -p "$OUT"
}
say() { echo "$*" | tee -a "$LOG"; }

# median NUMBER...: the median of the NUMBERs.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The commit measured, for a table's heading.
bench_commit() { git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo '?'; }

# bench_generated_corpus: the corpus make_corpus.py writes, made on first use: with --quick the
# small one and 3 runs, else the full one and 5, where --corpus and --runs did not say. Sets LIST
# (its list of files), FILES, and its needles RARE, COMMON and MIXED.
bench_generated_corpus() {
    if [ "$QUICK" = 1 ]; then
        CORPUS=${CORPUS:-$BENCH/corpus-quick}; RUNS=${RUNS:-3}
    else
        CORPUS=${CORPUS:-$BENCH/corpus}; RUNS=${RUNS:-5}
    fi
    if [ ! -f "$CORPUS/files.txt" ]; then
        if [ "$QUICK" = 1 ]; then python3 "$BENCH/make_corpus.py" "$CORPUS" --small
        else python3 "$BENCH/make_corpus.py" "$CORPUS"; fi
    fi
    LIST=$CORPUS/files.txt
    mapfile -t FILES < "$LIST"
    read -r _ RARE _ < <(grep '^rare ' "$CORPUS/needles.txt")
    read -r _ COMMON _ < <(grep '^common ' "$CORPUS/needles.txt")
    read -r _ MIXED _ < <(grep '^mixed ' "$CORPUS/needles.txt")
}

# bench_linux_corpus: unpacks the Linux sources into CORPUS once, goes on from there, and reads
# them into the page cache. Sets LIST (the absolute path of their list) and FILES.
bench_linux_corpus() {
    "$BENCH/lib/linux-corpus" "$CORPUS"
    cd "$CORPUS" || exit 2
    LIST=$PWD/files.txt
    mapfile -t FILES < "$LIST"
    cat "${FILES[@]}" > /dev/null
}

# bench_maxrss CMD...: the peak RSS of CMD in KiB. Its output goes to a file, as in the timed
# runs: a tool may stop at its first hit when it writes to /dev/null.
bench_maxrss() {
    /usr/bin/time -f %M -o "$OUT/maxrss.txt" "$@" > "$OUT/maxrss-output.txt" 2>/dev/null || true
    tail -1 "$OUT/maxrss.txt"
    rm -f "$OUT/maxrss.txt" "$OUT/maxrss-output.txt"
}
