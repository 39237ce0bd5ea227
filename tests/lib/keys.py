"""Throw-away OpenPGP keys for the tests that sign: the release's, the
repositories'."""

import os
import shutil
import subprocess
import tempfile

# The longest name of a socket gpg-agent makes, and the longest path of a
# socket it will listen on: libassuan wants the path and its NUL to be
# shorter than sun_path's 108 bytes, one less than the kernel takes (a
# path of 107 fails with "No agent running").
LONGEST_SOCKET = "S.gpg-agent.browser"
SOCKET_PATH_MAX = 106


class Keys:
    """Throw-away signing keys, each in a GnuPG home of its own under
    `work`, and no agent left running when the block ends.

    Where /run/user/<uid> is missing, as in a chroot or a container, the
    agent's sockets lie in the home itself, and under a deep build folder (a
    package build's nested tree) their paths pass what a socket's path may
    hold: gpg then fails with "No agent running". Such a home is a folder of
    its own under the temporary folder instead, removed when the block ends."""

    def __init__(self, work):
        self.work, self.homes, self.elsewhere = work, [], []

    def __enter__(self):
        return self

    def home(self, name):
        """A new, empty GnuPG home called `name`."""
        home = os.path.join(self.work, "gnupg-" + name)
        shutil.rmtree(home, ignore_errors=True)
        os.makedirs(home, mode=0o700)
        sockets = subprocess.run(["gpgconf", "--list-dirs", "socketdir"],
                                 env=dict(os.environ, GNUPGHOME=home), check=True,
                                 capture_output=True, text=True).stdout.strip()
        if len(os.path.join(sockets, LONGEST_SOCKET)) > SOCKET_PATH_MAX:
            os.rmdir(home)
            home = tempfile.mkdtemp(prefix=f"konsola-gnupg-{name}-")
            self.elsewhere.append(home)
        self.homes.append(home)
        return home

    def make(self, name):
        home = self.home(name)
        env = dict(os.environ, GNUPGHOME=home)
        made = subprocess.run(["gpg", "--batch", "--quiet", "--passphrase", "", "--quick-gen-key",
                               f"konsola {name} test key <{name}@example.org>", "rsa3072",
                               "sign", "never"], env=env, capture_output=True, text=True)
        if made.returncode != 0:
            raise RuntimeError(f"gpg --quick-gen-key in {home}: status {made.returncode}\n"
                               f"{made.stderr}")
        listed = subprocess.run(["gpg", "--batch", "--with-colons", "--list-secret-keys"],
                                env=env, check=True, capture_output=True, text=True).stdout
        fingerprint = next(line.split(":")[9] for line in listed.splitlines()
                           if line.startswith("fpr:"))
        return {"GNUPGHOME": home, "KONSOLA_SIGNING_KEY": fingerprint}

    def __exit__(self, *_):
        for home in self.homes:
            subprocess.run(["gpgconf", "--kill", "all"], env=dict(os.environ, GNUPGHOME=home),
                           check=False, capture_output=True)
        for home in self.elsewhere:
            shutil.rmtree(home, ignore_errors=True)


# What marks a folder as a GnuPG home.
KEYRINGS = ("pubring.kbx", "pubring.gpg", "trustdb.gpg")


def end_agents(folder):
    """Ends the agent of every GnuPG home under `folder`: those that the
    package tools make for themselves (dnf's in its cache, zypper's in its
    temporary folder) start one that nothing else ends. No link is
    followed."""
    ended = []
    for home, _, files in os.walk(folder):
        if any(name in files for name in KEYRINGS):
            subprocess.run(["gpgconf", "--homedir", home, "--kill", "all"], check=False,
                           capture_output=True)
            ended.append(home)
    return ended
