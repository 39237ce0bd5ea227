"""The builder's compiler flags, as tools/builder-flags names them."""

import os

_LIST = os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "..", "tools",
                     "builder-flags")
with open(_LIST) as _names:
    NAMES = tuple(line.strip() for line in _names if line.strip() and not line.startswith("#"))


def without(env=None):
    """`env` (by default this process's) without the builder's flags."""
    return {name: value for name, value in (os.environ if env is None else env).items()
            if name not in NAMES}
