"""What packaging/changelog says, read here on its own rather than through
the build: its entries' versions and UTC dates, and the reverse-DNS ID prefix
from its latest maintainer's address (konsola@example.org: org.example)."""

import datetime
import email.utils
import os
import re


def _text(source):
    with open(os.path.join(source, "packaging/changelog")) as changelog:
        return changelog.read()


def releases(source):
    """(version, YYYY-MM-DD in UTC) of every entry, latest first."""
    text = _text(source)
    versions = re.findall(r"^konsola \(([^)]+)\)", text, re.M)
    times = [email.utils.parsedate_to_datetime(time)
             for time in re.findall(r"^ -- .+ <[^>]+>  (.+)$", text, re.M)]
    assert len(versions) == len(times), (versions, times)
    return [(version, time.astimezone(datetime.timezone.utc).date().isoformat())
            for version, time in zip(versions, times)]


def maintainer_domain(source):
    return re.search(r"^ -- .+ <[^@>]+@([^>]+)>  ", _text(source), re.M).group(1)


def id_prefix(source):
    return ".".join(reversed(maintainer_domain(source).split(".")))
