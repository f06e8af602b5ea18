#!/usr/bin/env python3
"""Writes the benchmark corpus: many small files, a few large ones, prose and source code.

The same arguments always give byte-identical files (fixed seed, no clock, no hashing of str).
Planted needles give a known hit density; their exact counts go to needles.txt.
"""

import argparse
import os
import random
import sys

SEED = 20240611

# Needles are made-up words, so the only hits are the planted ones.
RARE = "quorzandite"
COMMON = "flumbel"
MIXED = "vextrane"
MIXED_FORMS = ["vextrane", "Vextrane", "VEXTRANE", "vExTrAnE", "VextranE"]

WORDS = """the of and to in is that it was for on are as with his they at be this from
have or by one had not but what all were when we there can an your which their said if do
will each about how up out them then she many some so these would other into has more her
two like him see time could no make than first been its who now people my made over did down
only way find use may water long little very after words called just where most know get
through back much before go good new write our used me man too any day same right look think
also around another came come work three word must because does part even place well such
here take why things help put years different away again off went old number great tell men
say small every found still between name should home big give air line set own under read
last never us left end along while might next sound below saw something thought both few
those always looked show large often together asked house world going want school important
until form food keep children feet land side without boy once animals life enough took
sometimes four head above kind began almost live page got earth need far hand high year
mother light parts country father let night following picture being study second eyes
soon times story boys since white days ever paper hard near sentence better best across
during today others however sure means knew whether buffer window signal engine report
thread memory vector socket parser matrix kernel packet stream cluster render schema""".split()

# Accented words keep the UTF-8 multi-byte paths busy.
ACCENTED = ["café", "naïve", "résumé", "façade", "Zürich", "über", "señor", "jalapeño",
            "crème", "brûlée", "déjà", "coöperate", "Ångström", "smörgåsbord", "piñata",
            "entrée", "Köln", "Málaga", "garçon", "fiancée"]

C_TYPES = ["int", "size_t", "char *", "const char *", "double", "uint32_t", "bool", "struct node *"]
CPP_TYPES = ["std::string", "std::vector<int>", "auto", "const std::string&", "std::size_t",
             "std::unique_ptr<Node>", "QString", "std::span<const char>"]


def ident(rng, style):
    parts = rng.sample(WORDS[60:], rng.randint(1, 3))
    if style == "snake":
        return "_".join(parts)
    if style == "camel":
        return parts[0] + "".join(p.capitalize() for p in parts[1:])
    return "".join(p.capitalize() for p in parts)


def prose_line(rng):
    n = rng.randint(6, 22)
    out = []
    for i in range(n):
        w = rng.choice(ACCENTED) if rng.random() < 0.02 else rng.choice(WORDS)
        if i == 0:
            w = w.capitalize()
        out.append(w)
        if rng.random() < 0.06:
            out[-1] += ","
    return " ".join(out) + rng.choice([".", ".", ".", "?", "!", ";"])


def c_line(rng):
    ind = "    " * rng.randint(0, 3)
    k = rng.randint(0, 7)
    a, b = ident(rng, "snake"), ident(rng, "snake")
    if k == 0:
        return f"{ind}{rng.choice(C_TYPES)} {a} = {b}({rng.randint(0, 4096)});"
    if k == 1:
        return f"{ind}if ({a} != NULL && {a}->{b} > {rng.randint(1, 99)}) {{"
    if k == 2:
        return f"{ind}for (size_t i = 0; i < {a}_len; ++i) {{"
    if k == 3:
        return f"{ind}/* {prose_line(rng)} */"
    if k == 4:
        return f"{ind}}}"
    if k == 5:
        return f"{ind}{rng.choice(CPP_TYPES)} {ident(rng, 'camel')} = {ident(rng, 'camel')}.{b}();"
    if k == 6:
        return f"{ind}// {prose_line(rng)}"
    return f"{ind}return {a} + {b} * 0x{rng.randint(0, 0xffff):04x};"


def py_line(rng):
    ind = "    " * rng.randint(0, 3)
    k = rng.randint(0, 6)
    a, b = ident(rng, "snake"), ident(rng, "snake")
    if k == 0:
        return f"{ind}{a} = {b}({rng.randint(0, 999)}, key='{rng.choice(WORDS)}')"
    if k == 1:
        return f"{ind}def {a}(self, {b}=None):"
    if k == 2:
        return f"{ind}for {rng.choice(WORDS[60:])} in self.{a}:"
    if k == 3:
        return f"{ind}# {prose_line(rng)}"
    if k == 4:
        return f"{ind}return {{'{a}': {b}, \"{rng.choice(ACCENTED)}\": {rng.random():.4f}}}"
    if k == 5:
        return f"{ind}class {ident(rng, 'pascal')}({ident(rng, 'pascal')}):"
    return f"{ind}if not {a}: raise ValueError(\"{prose_line(rng)}\")"


def make_pool(rng, maker, count):
    pool = [maker(rng) for _ in range(count)]
    for line in pool:  # the needles must come only from planting
        low = line.lower()
        assert RARE not in low and COMMON not in low and MIXED not in low
    return pool


class Planter:
    """Spreads a density (per MiB) over files with a carried remainder, so totals are exact."""

    def __init__(self, per_mib):
        self.per_mib = per_mib
        self.carry = 0.0

    def count(self, size):
        want = self.per_mib * size / (1 << 20) + self.carry
        n = int(want)
        self.carry = want - n
        return n


def plant(rng, lines, word_for, n, counts, key):
    for _ in range(n):
        i = rng.randrange(len(lines))
        line = lines[i]
        word, case_exact = word_for(rng)
        spaces = [j for j, ch in enumerate(line) if ch == " "]
        pos = rng.choice(spaces) + 1 if spaces else 0
        lines[i] = line[:pos] + word + " " + line[pos:]
        counts[key] += 1
        if case_exact:
            counts[key + "_exact"] += 1


def build_file(rng, pools, size, kind, planters, counts):
    pool = pools[kind]
    avg = sum(len(l) for l in pool[:500]) / 500 + 1
    lines = rng.choices(pool, k=max(1, int(size / avg)))
    rare, common, mixed = planters

    def common_word(r):
        # One in five is glued to other word characters: a hit without -w, a miss with it.
        form = r.random()
        if form < 0.1:
            return COMMON + "s", True
        if form < 0.2:
            return "re" + COMMON + "_x", True
        return COMMON, True

    def mixed_word(r):
        w = r.choice(MIXED_FORMS)
        return w, w == MIXED

    plant(rng, lines, lambda r: (RARE, True), rare.count(size), counts, "rare")
    plant(rng, lines, common_word, common.count(size), counts, "common")
    plant(rng, lines, mixed_word, mixed.count(size), counts, "mixed")
    return lines


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("out", nargs="?", default=os.path.join(here, "corpus"), help="corpus folder")
    ap.add_argument("--small", action="store_true", help="a ~25 MB corpus for a quick run")
    ap.add_argument("--files", type=int, help="number of small files (1-50 KiB)")
    ap.add_argument("--large", type=str, help="comma-separated sizes of the large files in MiB")
    ap.add_argument("--rare-per-mib", type=float, default=0.1)
    ap.add_argument("--common-per-mib", type=float, default=2000)
    ap.add_argument("--mixed-per-mib", type=float, default=100)
    ap.add_argument("--crlf-share", type=float, default=0.1, help="share of files with CR LF")
    args = ap.parse_args()

    files = args.files if args.files is not None else (500 if args.small else 10000)
    large = args.large if args.large is not None else ("10" if args.small else "10,30,100")
    large_sizes = [int(float(x) * (1 << 20)) for x in large.split(",") if x.strip()]

    rng = random.Random(SEED)
    pools = {
        "prose": make_pool(rng, prose_line, 20000),
        "c": make_pool(rng, c_line, 20000),
        "py": make_pool(rng, py_line, 20000),
    }
    planters = (Planter(args.rare_per_mib), Planter(args.common_per_mib), Planter(args.mixed_per_mib))
    counts = {k: 0 for k in ("rare", "rare_exact", "common", "common_exact", "mixed", "mixed_exact")}
    ext = {"prose": ".txt", "c": ".cpp", "py": ".py"}

    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    paths = []
    jobs = [("small", i, rng.randint(1 << 10, 50 << 10)) for i in range(files)]
    jobs += [("large", i, s) for i, s in enumerate(large_sizes)]
    total = 0
    for group, i, size in jobs:
        kind = rng.choice(["prose", "prose", "c", "py"])
        eol = "\r\n" if rng.random() < args.crlf_share else "\n"
        lines = build_file(rng, pools, size, kind, planters, counts)
        folder = os.path.join(out, group, f"d{i // 500:03d}")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, f"{group[0]}{i:05d}{ext[kind]}")
        data = (eol.join(lines) + eol).encode("utf-8")
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
        total += len(data)

    with open(os.path.join(out, "files.txt"), "w", encoding="utf-8") as f:
        f.write("".join(p + "\n" for p in paths))
    with open(os.path.join(out, "needles.txt"), "w", encoding="utf-8") as f:
        f.write(f"rare {RARE} planted={counts['rare']}\n")
        f.write(f"common {COMMON} planted={counts['common']}\n")
        f.write(f"mixed {MIXED} planted={counts['mixed']} exact_case={counts['mixed_exact']}\n")
    print(f"{len(paths)} files, {total / (1 << 20):.0f} MiB in {out}", file=sys.stderr)


if __name__ == "__main__":
    main()
