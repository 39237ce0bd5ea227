"""What release.make made: the record it leaves in its folder, which the
checks of the release read."""

import json
import os


def record(work):
    """The record in `work` (made.json), or None after saying why the check
    is skipped: the reason release.make left (not-made), where it made no
    release."""
    path = os.path.join(work, "made.json")
    if os.path.exists(path):
        with open(path) as file:
            return json.load(file)
    reason = os.path.join(work, "not-made")
    if os.path.exists(reason):
        with open(reason) as file:
            print(f"skipped: {file.read()}")
    else:
        print("skipped: release.make made no release (see its output)")
    return None
