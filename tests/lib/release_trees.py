"""The build trees the release fixture (release.make, tests/release) kept.

The release builds each of its trees once; the tests of what a tree built
(the Windows programs under Wine, the cross-built packages) use the kept
tree, and build one of their own only where the fixture kept none: where it
was skipped, or copied another machine's release (KONSOLA_RELEASE_FROM).
"""

import json
import os


def kept_tree(release_work, preset):
    """The kept tree of the configure preset `preset`, or None."""
    try:
        with open(os.path.join(release_work, "made.json")) as file:
            trees = json.load(file).get("trees")
    except OSError:
        return None
    tree = os.path.join(trees, preset) if trees else None
    if tree and os.path.exists(os.path.join(tree, "CMakeCache.txt")):
        return tree
    return None
