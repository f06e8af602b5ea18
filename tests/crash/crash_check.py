#!/usr/bin/env python3
"""Kills a replace and a list save at each of their file-system calls in turn and checks what
is left on disk: every file whole old or whole new, backups whole, no copy readable by someone
who could not read the file, owners and modes kept, and nothing left over after the next run.

Needs root (fixtures belong to other users; other users are played with setpriv) and strace.
Usage: crash_check.py --cli ORVANE_CLI --savelist SAVELIST [--only NAME] [--verbose]
"""

import argparse
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

FIND = b"lantern"
# Shorter than the find text, so that a rewrite in place cut short shows as new text followed
# by the old tail; free of the find text, so that the next run finds nothing in a new file.
REPLACE = b"lamp"

# The calls at which a run is killed: every call that changes a file or a folder, and those
# that separate such steps (a flush, a close, a lock) so that each state between them is seen.
KILL_CLASSES = [
    "openat", "open", "creat", "write", "writev", "pwrite64", "pwritev", "pwritev2",
    "fsync", "fdatasync", "syncfs", "sync_file_range", "link", "linkat", "symlink", "symlinkat",
    "rename", "renameat", "renameat2", "unlink", "unlinkat", "rmdir", "mkdir", "mkdirat",
    "ftruncate", "truncate", "fallocate", "fchown", "fchownat", "chown", "lchown",
    "fchmod", "fchmodat", "chmod", "utimensat", "copy_file_range", "sendfile", "ioctl",
    "flock", "fcntl", "close",
]

ROOT = (0, 0, [])
RUNNER = (2002, 2002, [3000])  # a member of group 3000, not the owner of the shared files
# Users whose reading rights a copy must not widen: the owner, members of the file's group, a
# stranger, and members of the runner's own groups (a copy that keeps the mode but not the group).
PROBES = [(2001, [2001, 3000]), (2002, [2002, 3000]), (2003, [2003, 3000]), (2004, [2004]),
          (2005, [2005, 2002]), (2006, [2006, 0])]


def text(lines, hit_every, seed, crlf=False):
    """Deterministic lines of words; every `hit_every`-th line holds the find text."""
    words = [b"harbour", b"signal", b"copper", b"meadow", b"quartz", b"ember", b"willow", b"orbit"]
    out = []
    state = seed
    for i in range(lines):
        line = []
        for _ in range(6 + i % 5):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            line.append(words[state % len(words)])
        if hit_every and i % hit_every == 0:
            line.insert(2 + i % 3, FIND)
        out.append(b" ".join(line) + (b"\r\n" if crlf else b"\n"))
    return b"".join(out)


@dataclass
class FileSetup:
    name: str
    content: bytes
    owner: tuple = (0, 0)
    mode: int = 0o644
    listed: bool = True
    links: list = field(default_factory=list)  # further names of the same file, not listed
    inplace: bool = False  # a rename cannot keep it: rewritten in place under a safety copy
    prior_backup: bytes = None  # a .BAK left by an earlier run


@dataclass
class Scenario:
    name: str
    files: list
    runner: tuple = ROOT
    backup: bool = False
    folder_owner: tuple = (0, 0)
    folder_mode: int = 0o755
    kind: str = "replace"  # or "savelist"; "load" opens a plain list, which scrambles it
    entries_new: list = None  # list scenarios: the entries saved
    entries_old: list = None
    kills: list = None  # the call classes killed at, when not all of KILL_CLASSES


def replace_files(with_links):
    common = [
        FileSetup("notes.txt", text(12, 5, 1), prior_backup=b"an older backup\n"),
        FileSetup("secret.cfg", b"password=lantern-9f2c\n" + text(160, 40, 2, crlf=True), mode=0o600),
        FileSetup("big.log", text(30000, 2500, 3), owner=(0, 3000), mode=0o640),
        FileSetup("plain.txt", text(60, 0, 4)),
        FileSetup("Read Me", text(3, 1, 5, crlf=True)),
    ]
    if with_links:
        common = [common[0], common[3],
                  FileSetup("linked.txt", b"key=lantern\n" + text(400, 90, 6), mode=0o640, owner=(0, 3000),
                       links=["linked-too.txt"], inplace=True)]
    return common


def user_files():
    return [
        FileSetup("shared.txt", text(40, 7, 7), owner=(2001, 3000), mode=0o664, inplace=True),
        FileSetup("private.txt", b"token=lantern-77\n" + text(300, 50, 8), owner=(2001, 3000), mode=0o660,
             inplace=True, prior_backup=b"older private backup\n"),
        FileSetup("own.txt", text(20, 4, 9), owner=(2002, 2002), mode=0o600),
        FileSetup("plain.txt", text(30, 0, 10), owner=(2002, 2002)),
    ]


def foreign_files():
    """Files of user 2001 the runner may write through group 3000."""
    return [
        FileSetup("shared.txt", b"password=lantern\n" + text(40, 7, 11), owner=(2001, 3000), mode=0o664, inplace=True),
        FileSetup("private.txt", text(300, 50, 12), owner=(2001, 3000), mode=0o660, inplace=True),
        FileSetup("plain.txt", text(30, 0, 13), owner=(2001, 3000), mode=0o664),
    ]


def many_files(count):
    """Enough files for several batches of saves, flushed and renamed beside the next batch's
    work; every third one without the find text."""
    return [FileSetup("f%03d.txt" % i, text(4, 2 if i % 3 else 0, 100 + i)) for i in range(count)]


def list_entries(count, tag):
    return [("/srv/data/%s/report-%04d.txt" % (tag, i)).encode() for i in range(count)]


SCENARIOS = [
    Scenario("rename", replace_files(False)),
    Scenario("rename-backup", replace_files(False), backup=True),
    # Killed at each flush and each rename only: the steps whose order keeps many files whole.
    Scenario("rename-many", many_files(140), kills=["syncfs", "fsync", "renameat2"]),
    Scenario("inplace-link", replace_files(True)),
    Scenario("inplace-link-backup", replace_files(True), backup=True),
    Scenario("inplace-user", user_files(), runner=RUNNER, folder_owner=(2002, 2002)),
    Scenario("inplace-user-backup", user_files(), runner=RUNNER, folder_owner=(2002, 2002), backup=True),
    # A folder the runner may read but not write: no new file can take a name there. Others may
    # not enter it, so the world-readable bits of shared.txt expose nothing until copied out.
    Scenario("inplace-closed-folder", foreign_files(), runner=RUNNER, folder_owner=(2001, 3000), folder_mode=0o750),
    # A sticky folder: the runner may not replace another owner's file, only rewrite it.
    Scenario("inplace-sticky", foreign_files(), runner=RUNNER, folder_mode=0o1777),
    Scenario("list-save", [FileSetup("work.orl", b"", owner=(0, 3000), mode=0o440)], kind="savelist",
             entries_old=list_entries(40, "old"), entries_new=list_entries(300, "new")),
    Scenario("list-save-user", [FileSetup("team.orl", b"", owner=(2001, 3000), mode=0o660, inplace=True)],
             kind="savelist", runner=RUNNER, folder_owner=(2002, 2002),
             entries_old=list_entries(40, "old"), entries_new=list_entries(300, "new")),
    Scenario("list-load", [FileSetup("plain.orl", b"", owner=(0, 3000), mode=0o640)], kind="load",
             entries_old=list_entries(200, "plain")),
]


def backup_name_for(name):
    # The extension runs from the last "." of the file's own name.
    dot = name.rfind(".")
    return (name[:dot] if dot >= 0 else name) + ".BAK"


def can_read(path, uid, groups):
    """Whether the user could open `path` for reading, by the permission bits along the way."""
    def allowed(st, bit):
        if st.st_uid == uid:
            return bool(st.st_mode & (bit << 6))
        if st.st_gid in groups:
            return bool(st.st_mode & (bit << 3))
        return bool(st.st_mode & bit)

    try:
        parts = os.path.abspath(path).split("/")
        for i in range(1, len(parts)):
            folder = "/".join(parts[:i]) or "/"
            if not allowed(os.stat(folder), 1):
                return False
        return allowed(os.lstat(path), 4)
    except OSError:
        return False


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


class Fixture:
    def __init__(self, base, sc):
        self.sc = sc
        self.root = os.path.join(base, sc.name)
        self.folder = os.path.join(self.root, "work")
        self.home = os.path.join(self.root, "home")
        self.tmp = os.path.join(self.root, "tmp")
        self.runtime = os.path.join(self.root, "run")

    def build(self, old_contents):
        shutil.rmtree(self.root, ignore_errors=True)
        os.makedirs(self.folder)
        os.chmod(self.root, 0o755)
        os.chown(self.folder, *self.sc.folder_owner)
        os.chmod(self.folder, self.sc.folder_mode)
        uid, gid, _ = self.sc.runner
        # The runner's private folders, and a sticky temporary folder like /tmp.
        for d, owner, mode in ((self.home, (uid, gid), 0o700), (self.runtime, (uid, gid), 0o700),
                               (self.tmp, (0, 0), 0o1777)):
            os.mkdir(d)
            os.chown(d, *owner)
            os.chmod(d, mode)
        if self.sc.entries_new is not None:
            entries = os.path.join(self.root, "entries")
            with open(entries, "wb") as f:
                f.write(b"".join(e + b"\n" for e in self.sc.entries_new))
            os.chmod(entries, 0o644)
        for s in self.sc.files:
            path = self.path(s.name)
            with open(path, "wb") as f:
                f.write(old_contents[s.name])
            os.chown(path, *s.owner)
            os.chmod(path, s.mode)
            os.utime(path, ns=(1_600_000_000_000_000_000, 1_600_000_000_000_000_000))
            for link in s.links:
                os.link(path, self.path(link))
            if s.prior_backup is not None:
                bak = self.path(backup_name_for(s.name))
                with open(bak, "wb") as f:
                    f.write(s.prior_backup)
                os.chown(bak, *s.owner)
                os.chmod(bak, s.mode)

    def path(self, name):
        return os.path.join(self.folder, name)

    def env(self):
        return {
            "PATH": "/usr/bin:/bin",
            "HOME": self.home,
            "TMPDIR": self.tmp,
            "XDG_RUNTIME_DIR": self.runtime,
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "ORVANE_SETTINGS_FILE": os.path.join(self.home, "orvane.ini"),
            "QT_QPA_PLATFORM": "offscreen",
        }

    def command(self, args):
        uid, gid, groups = self.sc.runner
        if uid == 0:
            return args
        return ["setpriv", "--reuid=%d" % uid, "--regid=%d" % gid,
                "--groups=%s" % ",".join(map(str, groups)), "--"] + args

    def snapshot(self):
        """Every entry under the places a run may leave files: path -> inode."""
        seen = {}
        for top in (self.folder, self.home, self.tmp, self.runtime):
            for dirpath, dirnames, filenames in os.walk(top):
                for n in dirnames + filenames:
                    p = os.path.join(dirpath, n)
                    try:
                        seen[p] = os.lstat(p).st_ino
                    except OSError:
                        pass
        return seen


def system_tmp():
    try:
        return set(os.listdir("/tmp"))
    except OSError:
        return set()


class Checker:
    def __init__(self, args, base):
        self.args = args
        self.base = base
        self.kills = 0
        self.checked = 0
        self.bytes_lost = 0
        self.failures = {}  # kind -> [examples]
        self.tmp_before = system_tmp()

    def lose(self, content):
        if self.count_loss:
            self.bytes_lost += len(content)

    def fail(self, kind, detail):
        self.failures.setdefault(kind, []).append(detail)

    # -- running ---------------------------------------------------------------------------

    def argv(self, fx):
        sc = fx.sc
        if sc.kind == "replace":
            args = [self.args.cli, "replace"] + (["-b"] if sc.backup else []) + [FIND.decode(), REPLACE.decode()]
            names = [s.name for s in sc.files if s.listed]
            # One entry as an absolute path, the others as a user in the folder types them.
            return args + [fx.path(names[0])] + names[1:]
        if sc.kind == "savelist":
            return [self.args.savelist, "save", fx.path(sc.files[0].name), os.path.join(fx.root, "entries")]
        return [self.args.savelist, "load", fx.path(sc.files[0].name)]

    def run(self, fx, strace_args=None):
        cmd = fx.command(self.argv(fx))
        if strace_args is not None:
            cmd = ["strace", "-f"] + strace_args + ["--"] + cmd
        return subprocess.run(cmd, cwd=fx.folder, env=fx.env(), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=120)

    def kill_points(self, fx, trace_path):
        """Per call class, the first invocation worth killing at: those before the run first
        touches our folders (loading libraries) change nothing of ours."""
        markers = [fx.root] + ['"%s"' % s.name for s in fx.sc.files] + ['"."']
        counts = {}
        start = {}
        main = None
        marked = False
        with open(trace_path, errors="replace") as f:
            for line in f:
                m = re.match(r"(\d+)\s+(?:<\.\.\. )?([a-z0-9_]+)\(", line)
                if not m or "resumed>" in line[:80]:
                    continue
                pid, call = int(m.group(1)), m.group(2)
                main = pid if main is None else main
                if not marked and call != "execve" and any(k in line for k in markers):
                    marked = True
                    start = {c: n + 1 for c, n in counts.items()}
                if pid == main:
                    counts[call] = counts.get(call, 0) + 1
        classes = fx.sc.kills or KILL_CLASSES
        after = {c: counts.get(c, 0) - (start.get(c, 1) - 1) for c in classes}
        return {c: start.get(c, 1) for c in classes if after[c] > 0}, after

    # -- what must hold ----------------------------------------------------------------------

    def new_files(self, fx, before):
        """Files the run made or replaced, in our folders and in the system's /tmp."""
        made = []
        for p, ino in fx.snapshot().items():
            if before.get(p) != ino and not os.path.isdir(p):
                made.append(p)
        for n in system_tmp() - self.tmp_before:
            p = os.path.join("/tmp", n)
            try:
                st = os.lstat(p)
            except OSError:
                continue
            if n.startswith(".orvane") or (stat.S_ISREG(st.st_mode) and st.st_size <= self.largest
                                            and self.owner_of(read(p) or b"") is not None):
                made.append(p)
        return made

    def owner_of(self, content):
        """The listed file whose old or new content this is, or a prefix of."""
        if not content:
            return None
        for name, pair in self.contents.items():
            for c in pair:
                if c and c.startswith(content):
                    return name
        return None

    def check_copies(self, fx, made, where):
        """No new file lets anyone read what they could not read before."""
        for p in made:
            try:
                st = os.lstat(p)
            except OSError:
                continue
            if stat.S_ISLNK(st.st_mode):
                continue
            name = self.owner_of(read(p) or b"")
            if name is None:
                continue
            original = self.original_paths[name]
            for uid, groups in PROBES:
                if can_read(p, uid, groups) and not self.readable_before[name].get(uid, False):
                    self.fail("copy readable by others",
                              "%s: %s (%o %d:%d) readable by uid %d, who could not read %s"
                              % (where, p, st.st_mode & 0o7777, st.st_uid, st.st_gid, uid, original))
                    break

    def attrs_ok(self, setup, st, runner_uid, backup=False):
        if (st.st_mode & 0o7777) != setup.mode or st.st_gid != setup.owner[1]:
            return False
        if st.st_uid == setup.owner[0]:
            return True
        # A backup made by a user who may not give files away is theirs.
        return backup and runner_uid != 0 and st.st_uid == runner_uid

    def whole_old_copies(self, fx, made, old):
        """Per listed file, the other files that hold its whole old content."""
        candidates = set(made) | {fx.path(backup_name_for(s.name)) for s in fx.sc.files}
        copies = {}
        for p in candidates:
            content = read(p)
            for name in old:
                if content == old[name] and p != fx.path(name):
                    copies.setdefault(name, []).append(p)
        return copies

    def check_state(self, fx, old, new, made, where, after_next=False, mixed_before=(), count_loss=True):
        """Checks the listed files and their backups; returns those left mixed under a whole
        safety copy (allowed only right after a kill, and only on the in-place route). A loss
        seen right after a kill is counted there, not again after the next run."""
        sc = fx.sc
        self.count_loss = count_loss
        mixed = set()
        copies = self.whole_old_copies(fx, made, old)
        for s in sc.files:
            if not s.listed:
                continue
            self.checked += 1
            p = fx.path(s.name)
            try:
                st = os.lstat(p)
            except OSError:
                self.fail("file missing from its name", "%s: %s" % (where, s.name))
                self.lose(old[s.name])
                continue
            content = read(p) if stat.S_ISREG(st.st_mode) else None
            if content is None:
                self.fail("file no longer a plain file", "%s: %s" % (where, s.name))
            elif not self.attrs_ok(s, st, sc.runner[0]):
                self.fail("owner, group or mode changed", "%s: %s is %o %d:%d, was %o %d:%d"
                          % (where, s.name, st.st_mode & 0o7777, st.st_uid, st.st_gid, s.mode, *s.owner))
            for link in s.links:
                try:
                    if os.lstat(fx.path(link)).st_ino != st.st_ino:
                        self.fail("hard link cut", "%s: %s no longer shares %s" % (where, link, s.name))
                except OSError:
                    self.fail("hard link cut", "%s: %s is gone" % (where, link))

            if s.name in mixed_before:
                # Whatever the next run made of it, the whole old content must still be kept.
                if not any(read(c) == old[s.name] for c in self.mixed_copies[s.name]):
                    self.fail("safety copy lost", "%s: the only whole old copy of %s is gone" % (where, s.name))
                    self.bytes_lost += len(old[s.name])
                continue
            if content not in (old[s.name], new[s.name]):
                if s.inplace and not after_next and copies.get(s.name):
                    mixed.add(s.name)
                    self.mixed_copies[s.name] = copies[s.name]
                    continue
                self.fail("file cut or mixed", "%s: %s holds %d bytes, neither the %d old nor the %d new%s"
                          % (where, s.name, len(content or b""), len(old[s.name]), len(new[s.name]),
                             "" if s.inplace else " (rename route)"))
                self.lose(old[s.name])
                continue
            if after_next and content != new[s.name]:
                self.fail("final content wrong", "%s: %s does not hold the new content" % (where, s.name))
            if after_next and new[s.name] == old[s.name] and st.st_mtime_ns != 1_600_000_000_000_000_000:
                self.fail("unchanged file touched", "%s: %s has a new modification time" % (where, s.name))
            if sc.backup and new[s.name] != old[s.name]:
                self.check_backup(fx, s, old, content == new[s.name], where)
        return mixed

    def check_backup(self, fx, s, old, file_is_new, where):
        """Once the file holds its new content the .BAK holds the whole old one; before that
        it holds the old content, the earlier backup, or nothing."""
        self.checked += 1
        bak = fx.path(backup_name_for(s.name))
        try:
            st = os.lstat(bak)
        except OSError:
            st = None
        content = read(bak) if st is not None and stat.S_ISREG(st.st_mode) else None
        if content == old[s.name]:
            if not self.attrs_ok(s, st, fx.sc.runner[0], backup=True):
                self.fail("backup owner, group or mode wrong", "%s: %s is %o %d:%d, the file was %o %d:%d"
                          % (where, os.path.basename(bak), st.st_mode & 0o7777, st.st_uid, st.st_gid,
                             s.mode, *s.owner))
        elif file_is_new:
            self.fail("backup missing or cut", "%s: %s holds the new content, %s holds %s"
                      % (where, s.name, os.path.basename(bak),
                         "nothing" if content is None else "%d bytes, not the %d old ones" % (len(content), len(old[s.name]))))
            self.lose(old[s.name])
        elif st is not None and content != s.prior_backup:
            self.fail("backup cut or wrong", "%s: %s holds %d bytes, neither the earlier backup nor the old file"
                      % (where, os.path.basename(bak), len(content or b"")))

    def check_leftovers(self, fx, before, where):
        # Files that take new content may do so as new files under their own names.
        expected = {fx.path(n) for s in fx.sc.files for n in [s.name] + s.links}
        if fx.sc.backup:
            expected |= {fx.path(backup_name_for(s.name)) for s in fx.sc.files}
        kept = {c for copies in self.mixed_copies.values() for c in copies} if self.still_mixed else set()
        journal = fx.home + "/.local/state/orvane/undo"
        for p in self.new_files(fx, before):
            if p in expected or p in kept:
                continue
            if self.still_mixed and p.startswith(fx.home + "/"):
                continue  # the record that points at a kept safety copy
            if p.startswith(journal + "/"):
                # The undo journal keeps the previous content on purpose, for its owner alone.
                mode = os.lstat(journal).st_mode & 0o777
                if mode != 0o700:
                    self.fail("undo journal open to others", "%s: %s is %o" % (where, journal, mode))
                continue
            try:
                size = os.lstat(p).st_size
            except OSError:
                continue
            self.fail("leftover after the next run", "%s: %s (%d bytes)" % (where, p, size))

    # -- one scenario ----------------------------------------------------------------------

    def scenario(self, sc):
        fx = Fixture(self.base, sc)
        old, new = self.contents_for(fx)
        self.contents = {n: (old[n], new[n]) for n in old}
        self.largest = max(len(c) for pair in self.contents.values() for c in pair)
        self.original_paths = {n: fx.path(n) for n in old}

        # The unkilled run: its trace gives the kill points; its result must be right too.
        fx.build(old)
        self.readable_before = {n: {uid: can_read(fx.path(n), uid, g) for uid, g in PROBES} for n in old}
        before = fx.snapshot()
        trace = os.path.join(self.base, sc.name + ".trace")
        done = self.run(fx, ["-o", trace])
        if done.returncode != 0:
            self.fail("unkilled run failed", "%s: exit %d: %s%s" % (sc.name, done.returncode,
                      done.stderr.decode(errors="replace")[-300:], self.failure_lines(done.stdout)))
        self.mixed_copies = {}
        self.still_mixed = False
        self.check_state(fx, old, new, self.new_files(fx, before), sc.name + " unkilled", after_next=True)
        self.check_copies(fx, self.new_files(fx, before), sc.name + " unkilled")
        self.check_leftovers(fx, before, sc.name + " unkilled")
        points, after = self.kill_points(fx, trace)
        os.unlink(trace)
        if not points:
            self.fail("nothing to kill", "%s: the trace shows no call of ours" % sc.name)
        if self.args.verbose:
            print("  %s: calls after start: %s" % (sc.name, {c: n for c, n in after.items() if n}))

        kills_here = 0
        for call, first in points.items():
            n = first
            while n < first + 20000:
                fx.build(old)
                before = fx.snapshot()
                killed = self.run(fx, ["-o", "/dev/null", "-e", "trace=" + call,
                                       "-e", "inject=%s:signal=SIGKILL:when=%d" % (call, n)])
                if killed.returncode != -9:
                    break
                kills_here += 1
                where = "%s killed at %s #%d" % (sc.name, call, n)
                self.mixed_copies = {}
                made = self.new_files(fx, before)
                mixed = self.check_state(fx, old, new, made, where)
                self.check_copies(fx, made, where)
                nxt = self.run(fx)
                report = nxt.stdout + nxt.stderr
                for name in mixed:
                    named = any(c.encode() in report or os.path.basename(c).encode() in report
                                for c in self.mixed_copies[name])
                    if not named:
                        self.fail("safety copy not named by the next run",
                                  "%s: %s was left mixed, its old content is in %s" % (where, name,
                                                                                      self.mixed_copies[name]))
                if not mixed and nxt.returncode not in (0, 1):
                    self.fail("next run failed", "%s: exit %d%s" % (where, nxt.returncode,
                                                                    self.failure_lines(nxt.stdout)))
                self.still_mixed = bool(mixed)
                where_next = where + ", then the next run"
                self.check_state(fx, old, new, self.new_files(fx, before), where_next, after_next=True,
                                 mixed_before=mixed, count_loss=False)
                self.check_copies(fx, self.new_files(fx, before), where_next)
                self.check_leftovers(fx, before, where_next)
                n += 1
        self.kills += kills_here
        shutil.rmtree(fx.root, ignore_errors=True)
        return kills_here

    @staticmethod
    def failure_lines(stdout):
        lines = [l for l in stdout.decode(errors="replace").splitlines() if "-=" in l]
        return (" [" + "; ".join(lines[:3]) + "]") if lines else ""

    def contents_for(self, fx):
        sc = fx.sc
        old = {s.name: s.content for s in sc.files}
        if sc.kind == "replace":
            new = {n: c.replace(FIND, REPLACE) for n, c in old.items()}
            assert any(new[n] != old[n] for n in old) and any(new[n] == old[n] for n in old)
            return old, new
        # A list's bytes come from the program itself: saved unkilled from the old entries and
        # then from the new ones (the scramble: the plain list, then the scrambled one).
        name = sc.files[0].name
        fx.build(old)
        entries = os.path.join(fx.root, "entries")

        def save(lines):
            with open(entries, "wb") as f:
                f.write(b"".join(l + b"\n" for l in lines))
            os.chmod(entries, 0o644)
            done = subprocess.run([self.args.savelist, "save", fx.path(name), entries], env=fx.env(),
                                  stderr=subprocess.PIPE)
            if done.returncode != 0:
                raise SystemExit("savelist failed: " + done.stderr.decode(errors="replace"))
            return read(fx.path(name))

        if sc.kind == "savelist":
            old[name] = save(sc.entries_old)
            new = {name: save(sc.entries_new)}
            self.check_list_reads(fx, name, len(sc.entries_new))
        else:
            plain = b"ORL File Format\r\n" + b"".join(e + b"\r\n" for e in sc.entries_old)
            with open(fx.path(name), "wb") as f:
                f.write(plain)
            subprocess.run([self.args.savelist, "load", fx.path(name)], env=fx.env(), check=True)
            old[name], new = plain, {name: read(fx.path(name))}
            self.check_list_reads(fx, name, len(sc.entries_old))
        assert old[name] != new[name]
        return old, new

    def check_list_reads(self, fx, name, count):
        done = subprocess.run([self.args.cli, "find", "-l", fx.path(name), "nothing-here"], env=fx.env(),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if ("File(s) : %d" % count).encode() not in done.stdout:
            raise SystemExit("the saved list does not read back: " + done.stderr.decode(errors="replace"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--savelist", required=True)
    parser.add_argument("--only", action="append")
    parser.add_argument("--verbose", action="store_true")
    # Flushes cost most of the time on a disk; a kill tests the same states on a RAM disk.
    parser.add_argument("--base", default="/dev/shm" if os.access("/dev/shm", os.W_OK) else None,
                        help="folder for the fixtures (default /dev/shm)")
    args = parser.parse_args()
    args.cli, args.savelist = os.path.abspath(args.cli), os.path.abspath(args.savelist)
    if os.geteuid() != 0:
        print("crash_check: needs root to play other users")
        return 77
    base = tempfile.mkdtemp(prefix="orvane-crash-", dir=args.base)
    os.chmod(base, 0o755)
    checker = Checker(args, base)
    started = time.monotonic()
    try:
        for sc in SCENARIOS:
            if args.only and sc.name not in args.only:
                continue
            t = time.monotonic()
            before = sum(len(v) for v in checker.failures.values())
            kills = checker.scenario(sc)
            found = sum(len(v) for v in checker.failures.values()) - before
            print("%-22s %4d kills  %5.1f s  %d faults" % (sc.name, kills, time.monotonic() - t, found))
            sys.stdout.flush()
    finally:
        shutil.rmtree(base, ignore_errors=True)
    print()
    print("kills tried: %d, files checked: %d, bytes lost: %d, time: %.0f s"
          % (checker.kills, checker.checked, checker.bytes_lost, time.monotonic() - started))
    for kind, examples in sorted(checker.failures.items(), key=lambda kv: -len(kv[1])):
        print("FAIL %s (%d times), e.g.:" % (kind, len(examples)))
        # The first case in each scenario, and whether the unkilled run shows it too.
        shown = set()
        for e in examples:
            scenario = e.split(" ", 1)[0].rstrip(":")
            if scenario not in shown:
                shown.add(scenario)
                print("    " + e)
    return 1 if checker.failures else 0


if __name__ == "__main__":
    sys.exit(main())
