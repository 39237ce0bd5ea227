"""What packaging/changelog says, as dpkg-parsechangelog reads it (Debian
package dpkg-dev): its entries' versions, times and UTC dates, its latest
maintainer, and the reverse-DNS ID prefix from the maintainer's address
(konsola@example.org: org.example). Read here on its own rather than through
the build, so that the tests compare the build with the changelog."""

import datetime
import os
import re
import subprocess


def path(source):
    return os.path.join(source, "packaging", "changelog")


def entries(source):
    """Every entry, latest first, as a dict of dpkg-parsechangelog's fields
    (Version, Maintainer, Date, Timestamp, ...)."""
    text = subprocess.run(["dpkg-parsechangelog", "-l", path(source), "--all",
                           "--format", "rfc822"],
                          capture_output=True, text=True, check=True).stdout
    found = []
    for stanza in text.strip().split("\n\n"):
        fields = dict(re.findall(r"^([A-Za-z-]+): ?(.*)$", stanza, re.M))
        found.append(fields)
    return found


def latest(source):
    return entries(source)[0]


def epoch(source):
    """The latest entry's time in seconds since 1970: SOURCE_DATE_EPOCH."""
    return int(latest(source)["Timestamp"])


def releases(source):
    """(version, YYYY-MM-DD in UTC) of every entry, latest first."""
    return [(entry["Version"], datetime.datetime.fromtimestamp(
                int(entry["Timestamp"]), datetime.timezone.utc).date().isoformat())
            for entry in entries(source)]


def maintainer_domain(source):
    return re.search(r"<[^@>]+@([^>]+)>$", latest(source)["Maintainer"]).group(1)


def id_prefix(source):
    return ".".join(reversed(maintainer_domain(source).split(".")))
