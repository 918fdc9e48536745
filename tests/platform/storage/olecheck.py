"""Lists a compound file with olefile and checks its directory trees.

Prints one line per stream: path (storages joined by "/"), size and MD5 of the
bytes olefile reads. Exits 1, telling why on stderr, when a storage's children
are not a binary search tree in the format's name order or break the red-black
rules, or when the root entry's modified time (which every commit of ours
writes) is not a date between 2000 and a day from now, or it has a creation
time.
"""
import datetime
import hashlib
import sys

import olefile

NOSTREAM = 0xFFFFFFFF


def key(name):
    return (len(name.encode("utf-16-le")) // 2, name.upper())


def check_tree(entries, sid, problems, where):
    """Returns (black height, in-order keys) of the sibling tree at sid."""
    if sid == NOSTREAM:
        return 1, []
    e = entries[sid]
    lh, lk = check_tree(entries, e.sid_left, problems, where)
    rh, rk = check_tree(entries, e.sid_right, problems, where)
    if lh != rh:
        problems.append(f"{where}: black heights differ at {e.name!r}")
    red = e.color == 0
    for child in (e.sid_left, e.sid_right):
        if red and child != NOSTREAM and entries[child].color == 0:
            problems.append(f"{where}: red {e.name!r} has a red child")
    return lh + (0 if red else 1), lk + [key(e.name)] + rk


def check_root_times(root, problems):
    if root.createTime != 0:
        problems.append(f"root entry: a creation time {root.createTime:#x}")
    if root.modifyTime == 0:
        problems.append("root entry: no modified time")
        return
    try:
        when = root.getmtime()
    except (OverflowError, ValueError):
        problems.append(f"root entry: modified time {root.modifyTime:#x} is no date")
        return
    now = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
    latest = now + datetime.timedelta(days=1)
    if not datetime.datetime(2000, 1, 1) <= when <= latest:
        problems.append(f"root entry: modified time {when.isoformat()} is out of range")


def main(path):
    ole = olefile.OleFileIO(path)
    entries = ole.direntries
    problems = []
    check_root_times(ole.root, problems)
    for e in entries:
        if e is None or e.entry_type not in (olefile.STGTY_STORAGE, olefile.STGTY_ROOT):
            continue
        _, keys = check_tree(entries, e.sid_child, problems, e.name)
        if keys != sorted(keys) or len(set(keys)) != len(keys):
            problems.append(f"{e.name!r}: children out of order")
        if e.sid_child != NOSTREAM and entries[e.sid_child].color == 0:
            problems.append(f"{e.name!r}: red root of the children")
    for parts in ole.listdir(streams=True, storages=False):
        data = ole.openstream(parts).read()
        print(f"{'/'.join(parts)}\t{len(data)}\t{hashlib.md5(data).hexdigest()}")
    for p in problems:
        print("PROBLEM", p, file=sys.stderr)
    sys.exit(1 if problems else 0)


main(sys.argv[1])
