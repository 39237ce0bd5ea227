"""What /proc tells of the processes a test watches."""

import collections
import os

Process = collections.namedtuple("Process", "pid name state parent session")


def process(pid):
    """The process `pid` as /proc/<pid>/stat gives it; None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            text = stat.read()
    except OSError:
        return None
    # The name is in parentheses and may hold any byte, ")" too.
    name, fields = text[text.index("(") + 1:text.rindex(")")], text[text.rindex(")") + 1:].split()
    return Process(int(pid), name, fields[0], int(fields[1]), int(fields[3]))


def processes():
    """Every process there is now."""
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            found = process(entry)
            if found is not None:
                yield found


def children(pid):
    return [found for found in processes() if found.parent == pid]


def descendants(pid):
    """Every process below `pid`, the children's children too."""
    by_parent = collections.defaultdict(list)
    for found in processes():
        by_parent[found.parent].append(found)
    found, todo = [], [pid]
    while todo:
        below = by_parent[todo.pop()]
        found += below
        todo += [child.pid for child in below]
    return found
