"""The signed RPM repository as an openSUSE user meets it with zypper, in
empty roots (zypper --root), with docs/updates.md's commands: the repository
added by the release's konsola.repo, and by its bare address; `zypper
refresh` trusts the key it finds (konsola.repo's gpgkey, or
repodata/repomd.xml.key beside the index), `zypper lr` shows the index's
and the packages' signatures checked and the refresh on, and `zypper install
konsola` installs V, whose programs answer the transcripts. Then, published
in V's place: a repomd.xml changed after signing, and the next version with
its package's signature stripped (its index signed again), are each refused
by `zypper update`; the genuine next version is brought by `zypper update`
alone; `zypper removerepo` and `zypper remove` leave nothing of konsola.

    zypper_repository_test.py <cmake> <cpack> <source dir> <dev build dir>
                              <work dir> <version> <linking>

The packages are the dnf test's (dnf_repository_test.packages), the
repositories made by tools/repositories with a throw-away key, published at
a local path. zypper runs with --non-interactive, which gives each question
its default answer as a user pressing Enter would, and, where a user trusts
the key it shows, --gpg-auto-import-keys in that answer's place.
"""
import os
import re
import shutil
import subprocess
import sys

import dnf_repository_test as dnf_test
import package_roots_test as roots
import repository_test as apt_test
from keys import end_agents
import report

TOOLS = ("zypper", "rpm", "rpmsign", "createrepo_c", "gpg", "gpgconf")
ALIAS = "konsola"
# The ways docs/updates.md adds the repository: by the release's .repo file, and
# by the bare address, asking for the .repo file's checks and refresh.
ROUTES = {
    "repo_file": lambda url: ["addrepo", f"{url}/rpm/konsola.repo"],
    "address": lambda url: ["addrepo", "--refresh", "--gpgcheck-strict", f"{url}/rpm", ALIAS],
}
# What zypper says of a .repo file it misreads, and dnf of an option it does
# not know, where a user would see it.
COMPLAINTS = re.compile(r"warning|unknown|ignor", re.IGNORECASE)


def zypper(work, root, *command):
    done = roots.run(["zypper", "--root", root.path, "--non-interactive", *command],
                     env=dnf_test.tool_environment(work))
    return done.returncode, done.stdout + done.stderr


def stripped(genuine, folder, key):
    """The genuine repository with its package's signature removed, and its
    index made again and signed with the key, as a mirror that stripped
    the signature would serve it."""
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(genuine, folder)
    env = dict(roots.SYSTEM_ENVIRONMENT, GNUPGHOME=key["GNUPGHOME"])
    for name in os.listdir(folder):
        if name.endswith(".rpm"):
            subprocess.run(["rpmsign", "--delsign", os.path.join(folder, name)], env=env,
                           check=True, capture_output=True)
    shutil.rmtree(os.path.join(folder, "repodata"))
    subprocess.run(["createrepo_c", "--quiet", "--no-database", folder], check=True,
                   capture_output=True)
    repomd = os.path.join(folder, "repodata", "repomd.xml")
    subprocess.run(["gpg", "--batch", "--armor", "--detach-sign", "--local-user",
                    key["KONSOLA_SIGNING_KEY"], "--output", repomd + ".asc", repomd],
                   env=env, check=True, capture_output=True)
    shutil.copy(os.path.join(genuine, "repodata", "repomd.xml.key"), repomd + ".key")
    return folder


def checks_shown(work, root):
    """`zypper lr`'s line of the repository: both signatures checked, as
    (rp), and the refresh on."""
    _, output = zypper(work, root, "lr")
    for line in output.splitlines():
        cells = [cell.strip() for cell in line.split("|")]
        if len(cells) >= 6 and cells[1] == ALIAS:
            if cells[4] == "(rp) Yes" and cells[5] == "Yes":
                return None
            return f"zypper lr shows GPG Check {cells[4]!r} and Refresh {cells[5]!r}, not " \
                   f"'(rp) Yes' and 'Yes':\n{output}"
    return f"zypper lr lists no {ALIAS}:\n{output}"


def under_usr(root):
    """The files the root holds under /usr, but rpm's database. The folders
    are left out: on a system its own packages own them, and rpm leaves the
    ones it made for konsola in a root that lacks them."""
    return {path: what for path, what in roots.listing(root).items()
            if path.startswith("usr/") and not path.startswith(dnf_test.RPM_DATABASE)
            and not what[0].startswith("d")}


def route_problems(args, work, route, repositories, url, address):
    old, changed, unsigned, new = repositories
    version, following = args["version"], apt_test.next_version(args["version"])
    problems = []
    with dnf_test.EmptyRoot(os.path.join(work, "root-" + route)) as root:
        dnf_test.publish(old, address)
        status, output = zypper(work, root, *ROUTES[route](url))
        said = [line for line in output.splitlines() if COMPLAINTS.search(line)]
        if status != 0 or said:
            return [f"zypper {' '.join(ROUTES[route](url))}: status {status}, {said}\n{output}"]
        status, output = zypper(work, root, "--gpg-auto-import-keys", "refresh")
        if status != 0:
            return [f"zypper refresh, trusting the key: status {status}\n{output}"]
        problem = checks_shown(work, root)
        if problem:
            problems.append(problem)
        before = under_usr(root)
        status, output = zypper(work, root, "install", ALIAS)
        if dnf_test.installed(work, root) != version:
            return problems + [f"zypper install {ALIAS} gave {dnf_test.installed(work, root)!r}, "
                               f"not {version}: status {status}\n{output}"]
        dnf_test.stand_ins(root)
        problems += roots.transcripts(root, args, os.path.join(work, "transcripts-" + route))
        for what, repository, refusal in (
                ("a repomd.xml changed after signing", changed, "Signature verification failed"),
                ("a package whose signature was stripped", unsigned, "is not signed")):
            dnf_test.publish(repository, address)
            status, output = zypper(work, root, "update")
            if status == 0 or refusal not in output or dnf_test.installed(work, root) != version:
                problems.append(f"zypper update took {what}: status {status}, konsola "
                                f"{dnf_test.installed(work, root)!r}\n{output}")
        dnf_test.publish(new, address)
        status, output = zypper(work, root, "update")
        if dnf_test.installed(work, root) != following:
            return problems + [f"zypper update gave {dnf_test.installed(work, root)!r}, not "
                               f"{following}: status {status}\n{output}"]
        problems += roots.transcripts(root, args, os.path.join(work, "transcripts-" + route))
        for command in (["removerepo", ALIAS], ["remove", ALIAS]):
            status, output = zypper(work, root, *command)
            # Debian's zypper 1.14 in a root where konsola was the only
            # package: rpm removes it, and then rpmdb2solv fails to index the
            # database, which holds no package but the key.
            if command[0] == "remove" and status == 8 and \
                    "Failed to cache rpm database" in output:
                continue
            if status != 0:
                problems.append(f"zypper {' '.join(command)}: status {status}\n{output}")
        problems += roots.left_behind(before, under_usr(root))
        _, listed = zypper(work, root, "lr")
        if dnf_test.installed(work, root) is not None or ALIAS in listed:
            problems.append(f"after zypper removerepo and remove: konsola "
                            f"{dnf_test.installed(work, root)!r}, repositories:\n{listed}")
    print(f"zypper, the repository added by its {route.replace('_', ' ')}: {version} installed, "
          f"{following} brought by zypper update, both removed: "
          f"{'failed' if problems else 'passed'}")
    return problems


def main():
    cmake, cpack, source, dev, work_root, version, linking = sys.argv[1:8]
    args = {"cmake": cmake, "cpack": cpack, "source": source, "dev": dev, "work": work_root,
            "version": version}
    work = os.path.join(work_root, "upgrade-zypper")
    reason = dnf_test.skip_reason(TOOLS, "zypper", linking, work_root)
    if reason:
        print(f"skipped: {reason}")
        return 0
    os.makedirs(work, exist_ok=True)
    old_rpm, new_rpm, problem = dnf_test.packages(args, work)
    if problem:
        print(problem)
        return 1
    address = os.path.join(work, "published")
    url = "file://" + address
    with apt_test.Keys(work) as keys:
        key = keys.make("release")
        old = apt_test.repository(args, os.path.join(work, "old"), old_rpm, key, url, "rpm")
        new = apt_test.repository(args, os.path.join(work, "new"), new_rpm, key, url, "rpm")
        unsigned = stripped(new, os.path.join(work, "stripped"), key)
    changed = dnf_test.forged(new, os.path.join(work, "forged"))
    problems = []
    for route in ROUTES:
        problems += route_problems(args, work, route, (old, changed, unsigned, new), url,
                                   address)
    return report.finish(problems)


if __name__ == "__main__":
    try:
        STATUS = main()
    finally:
        # The agents of the keyrings zypper made for itself, which nothing else ends.
        end_agents(os.path.join(sys.argv[5], "upgrade-zypper"))
    sys.exit(STATUS)
