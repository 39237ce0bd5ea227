"""tools/release as a maintainer runs it, and its files as a user checks them.

    release_test.py <check> <cmake> <source dir> <work dir> <version>

The check `make` is the fixture of all the others. It makes a throw-away
OpenPGP key (the repository tests' own kind) and a throw-away CA that
issues a code-signing certificate, under <work dir>/keys, and runs the
source's tools/release with them into <work dir>/signed, from HEAD of the
checkout, keeping its trees in <work dir>/trees. From the Windows tree kept
it packs the ZIP and the MSI again without the hook that signs its programs, into
<work dir>/unsigned: what a release without keys carries (the reproducible
test builds that again). The gpg agent it started is ended before it
returns.

The others read those folders, each as a user checks a download:
  checksums        sha256sum -c passes, and fails for a file with one byte changed
  openpgp          gpgv and gpg --verify take SHA256SUMS.asc, and refuse a changed SHA256SUMS
  authenticode     osslsigncode verify -CAfile takes the MSI and each program in the ZIP and
                   the MSI; the signature is all that signing added (the unsigned ZIP), and
                   signing again gives the same bytes
  static_tarballs  each unpacked into an empty root, where its programs, the ARM ones through
                   qemu-user-static, answer the transcripts (root, for chroot)
  rpm              rpmlint reports nothing; no library required; the signature is good;
                   packed again without the key, the same header and payload
  rpm_root         each installed by rpm into an empty root, the transcripts run there, and
                   `rpm -e` leaves the root as it was (root)
  source_tarball   tools/release's source tarball made from the unpacked source tarball,
                   outside any git checkout, is the release's, byte for byte, and its
                   members are sorted, owned by root, dated SOURCE_DATE_EPOCH, 0755 or 0644
  provenance       the build record's subject is SHA256SUMS (jq, sha256sum -c), and its
                   packages are this machine's, as dpkg and the apt lists give them
  keyless          a run without each key says in one line what it leaves unsigned
  apt_repository   apt-get update takes the release's apt repository with its keyring, gives
                   its .deb, and refuses a changed InRelease
  rpm_repository   dnf and zypper install konsola from the release's RPM repository with its
                   checks on, and dnf refuses a changed repomd.xml (root)
  token            with the software token's key (make signs Authenticode with it where
                   SoftHSM2 is here), a wrong PIN or no token stops the release in one line

A check that lacks a tool says "skipped: " and which, and so do all when
`make` could not run.
"""

import base64
import glob
import gzip
import hashlib
import importlib.machinery
import io
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import threading
import time
import types
import urllib.parse
import zipfile

SOURCE = sys.argv[3] if len(sys.argv) > 3 else "."
# The package roots tests' helpers: roots, mount namespaces, binfmt handlers,
# the transcripts in a root; and throw-away OpenPGP keys, from tests/lib.
sys.path.insert(0, os.path.join(SOURCE, "tests", "packages"))
import changelog  # noqa: E402
import dnf_repository_test as dnf_test  # noqa: E402
import zypper_repository_test as zypper_test  # noqa: E402
import made as release_record  # noqa: E402
from keys import Keys, end_agents  # noqa: E402
import package_roots_test as roots  # noqa: E402
import report  # noqa: E402

PACKAGE = "konsola"
# Each architecture by its Debian name (the .deb's, and the package roots
# tests'), rpm's and the static tarball's.
ARCHITECTURES = (("amd64", "x86_64", "x86_64"), ("arm64", "aarch64", "aarch64"),
                 ("armhf", "armv7hl", "armv7"))
# The keys and certificates of the release, as the environment names them.
KEY_VARIABLES = ("GNUPGHOME", "KONSOLA_SIGNING_KEY", "KONSOLA_AUTHENTICODE_CERT",
                 "KONSOLA_AUTHENTICODE_KEY", "KONSOLA_AUTHENTICODE_PKCS12",
                 "KONSOLA_AUTHENTICODE_PASSWORD_FILE", "KONSOLA_AUTHENTICODE_TIMESTAMP_URL")
# Only the .deb carries these: Debian's copyright and changelog, and
# lintian's overrides. The RPM carries its licence instead, the static
# tarball LICENSE and the READMEs.
DEBIAN_ONLY = ("usr/share/doc/", "usr/share/lintian/")
RPM_LICENCE = f"usr/share/licenses/{PACKAGE}/LICENSE"
# Where the rpm database of the empty roots lies, as on Fedora.
RPM_DATABASE = "usr/lib/sysimage/rpm"
# Where the signed run says its files are published, which the winget and
# Scoop manifests name (manifests_test.py).
DOWNLOAD_URL = "https://example.org/konsola/download"
# And where it says its repositories are (tools/repositories).
REPOSITORY_URL = "https://example.org/konsola"


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, check=False, **options)


# Each Windows tree of the release, by its preset, and the end of its
# downloads' names.
WINDOWS = (("windows", "win64"), ("windows-arm64", "win-arm64"))


def expected_files(version):
    names = {f"{PACKAGE}-{version}.tar.gz", f"{PACKAGE}-{version}.spdx.json",
             f"{PACKAGE}-{version}.provenance.json", "SHA256SUMS"}
    names |= {f"{PACKAGE}-{version}-{suffix}.{kind}" for _, suffix in WINDOWS
              for kind in ("zip", "msi")}
    for deb_arch, rpm_arch, tarball_arch in ARCHITECTURES:
        names |= {f"{PACKAGE}_{version}_{deb_arch}.deb", f"{PACKAGE}-{version}-1.{rpm_arch}.rpm",
                  f"{PACKAGE}-{version}-linux-{tarball_arch}.tar.gz"}
    return names


def glibc_source(folder):
    """The names of Debian's source package of glibc in `folder`: its .dsc
    and each file the .dsc lists (tools/libc)."""
    names = set()
    for name in os.listdir(folder):
        if re.fullmatch(r"glibc_[^/]+\.dsc", name):
            names.add(name)
            with open(os.path.join(folder, name)) as dsc:
                listed = re.search(r"^Checksums-Sha256:\n((?: .*\n)+)", dsc.read(), re.M)
            names |= {line.split()[2] for line in listed.group(1).splitlines()} if listed \
                else set()
    return names


def read(path):
    with open(path, "rb") as file:
        return file.read()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(data)


def changed(data):
    """`data` with its middle byte changed."""
    data = bytearray(data)
    data[len(data) // 2] ^= 0x01
    return bytes(data)


def changed_copy(path, copy):
    """A copy of `path` with its middle byte changed."""
    write(copy, changed(read(path)))
    return copy


def missing(tools):
    return [tool for tool in tools if not shutil.which(tool)]


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


# --- make: the keys and the run --------------------------------------------

def code_signing(keys):
    """A throw-away CA, and the code-signing certificate it issued, PEM."""
    ca_key, ca = os.path.join(keys, "ca.key"), os.path.join(keys, "ca.pem")
    key, request = os.path.join(keys, "code.key"), os.path.join(keys, "code.csr")
    cert, extensions = os.path.join(keys, "code.pem"), os.path.join(keys, "code.ext")
    with open(extensions, "w") as file:
        file.write("basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                   "extendedKeyUsage=codeSigning\n")
    for command in (
            ["openssl", "req", "-x509", "-newkey", "rsa:3072", "-nodes", "-keyout", ca_key,
             "-out", ca, "-days", "3650", "-subj", "/CN=konsola release test CA",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign"],
            ["openssl", "req", "-newkey", "rsa:3072", "-nodes", "-keyout", key, "-out", request,
             "-subj", "/CN=konsola release test signer"],
            ["openssl", "x509", "-req", "-in", request, "-CA", ca, "-CAkey", ca_key,
             "-CAcreateserial", "-out", cert, "-days", "3650", "-extfile", extensions]):
        subprocess.run(command, check=True, capture_output=True)
    return {"KONSOLA_AUTHENTICODE_CERT": cert, "KONSOLA_AUTHENTICODE_KEY": key}, ca


# The software token the release signs Authenticode with, where SoftHSM2,
# opensc's pkcs11-tool, libp11's engine and p11-kit are here: the code-signing
# key imported from its file, so that it cannot leave the token (sensitive,
# not extractable) and the signatures can be compared with the file's.
TOKEN_TOOLS = (("softhsm2-util", "softhsm2"), ("pkcs11-tool", "opensc"),
               ("gnupg-pkcs11-scd", "gnupg-pkcs11-scd"))
TOKEN_LABEL = "konsola-release"
TOKEN_KEY = f"pkcs11:token={TOKEN_LABEL};object=code;type=private"
TOKEN_CERT = f"pkcs11:token={TOKEN_LABEL};object=code;type=cert"
SOFTHSM_MODULE = "/usr/lib/softhsm/libsofthsm2.so"


def token_lacks():
    lacking = [f"{tool} (Debian package {package})" for tool, package in TOKEN_TOOLS
               if not shutil.which(tool)]
    if not os.path.exists(SOFTHSM_MODULE):
        lacking.append(f"{SOFTHSM_MODULE} (Debian package softhsm2)")
    return lacking


def software_token(keys, files):
    """A SoftHSM2 token in `keys`, holding the code-signing key and its
    certificate, and a file of its PIN: the environment that signs with it."""
    folder = fresh(os.path.join(keys, "softhsm"))
    os.makedirs(os.path.join(folder, "tokens"))
    conf = os.path.join(folder, "softhsm2.conf")
    with open(conf, "w") as out:
        out.write(f"directories.tokendir = {os.path.join(folder, 'tokens')}\n"
                  "objectstore.backend = file\nlog.level = ERROR\n")
    pin = "pin-" + os.urandom(8).hex()
    pin_file = os.path.join(folder, "pin")
    write(pin_file, pin.encode())
    env = dict(os.environ, SOFTHSM2_CONF=conf)
    der = os.path.join(folder, "code.der")
    subprocess.run(["openssl", "x509", "-in", files["KONSOLA_AUTHENTICODE_CERT"], "-outform",
                    "der", "-out", der], check=True, capture_output=True)
    # The PIN on these command lines sets the token up; the release reads
    # it from its file alone.
    for command in (
            ["softhsm2-util", "--init-token", "--free", "--label", TOKEN_LABEL, "--pin", pin,
             "--so-pin", pin + "-so"],
            ["softhsm2-util", "--import", files["KONSOLA_AUTHENTICODE_KEY"], "--token",
             TOKEN_LABEL, "--label", "code", "--id", "01", "--pin", pin],
            ["pkcs11-tool", "--module", SOFTHSM_MODULE, "--token-label", TOKEN_LABEL, "--login",
             "--pin", pin, "--write-object", der, "--type", "cert", "--id", "01", "--label",
             "code"]):
        subprocess.run(command, env=env, check=True, capture_output=True)
    return {"SOFTHSM2_CONF": conf, "KONSOLA_AUTHENTICODE_KEY": TOKEN_KEY,
            "KONSOLA_AUTHENTICODE_CERT": TOKEN_CERT,
            "KONSOLA_AUTHENTICODE_PASSWORD_FILE": pin_file}, pin


def token_openpgp(keys, token):
    """An OpenPGP key on the token's key, in a GnuPG home whose agent
    reaches the token through gnupg-pkcs11-scd: the key the card reports
    (SCD LEARN), made an OpenPGP key with Key-Grip, its self-signature made
    on the token with the PIN from its file."""
    home = keys.home("release")
    with open(os.path.join(home, "gpg-agent.conf"), "w") as out:
        out.write(f"scdaemon-program {shutil.which('gnupg-pkcs11-scd')}\n"
                  "allow-loopback-pinentry\n")
    with open(os.path.join(home, "gnupg-pkcs11-scd.conf"), "w") as out:
        out.write(f"providers softhsm\nprovider-softhsm-library {SOFTHSM_MODULE}\n")
    env = dict(os.environ, GNUPGHOME=home, SOFTHSM2_CONF=token["SOFTHSM2_CONF"])
    learnt = run(["gpg-connect-agent", "SCD LEARN --force", "/bye"], env=env).stdout
    grip = re.search(r"^S KEYPAIRINFO ([0-9A-F]{40}) ", learnt, re.M)
    if not grip:
        raise RuntimeError(f"gnupg-pkcs11-scd reports no key on the token:\n{learnt}")
    # The agent's stub of the key on the token, which the key's making needs.
    run(["gpg", "--batch", "--card-status"], env=env)
    parameters = os.path.join(home, "key-parameters")
    with open(parameters, "w") as out:
        out.write(f"Key-Type: RSA\nKey-Grip: {grip.group(1)}\nKey-Usage: sign\n"
                  "Name-Real: konsola release test key\nName-Email: release@example.org\n"
                  "Expire-Date: 0\n%commit\n")
    pin = token["KONSOLA_AUTHENTICODE_PASSWORD_FILE"]
    subprocess.run(["gpg", "--batch", "--pinentry-mode", "loopback", "--passphrase-file", pin,
                    "--generate-key", parameters], env=env, check=True, capture_output=True)
    listed = run(["gpg", "--batch", "--with-colons", "--list-secret-keys"], env=env).stdout
    fingerprint = next(line.split(":")[9] for line in listed.splitlines()
                       if line.startswith("fpr:"))
    # The agent that learnt the key ends; the release's own starts anew.
    subprocess.run(["gpgconf", "--kill", "all"], env=env, check=False, capture_output=True)
    token_daemons(home)
    return {"GNUPGHOME": home, "KONSOLA_SIGNING_KEY": fingerprint,
            "KONSOLA_SIGNING_PIN_FILE": pin}


def token_daemons(home):
    """Ends, by their ids, the gnupg-pkcs11-scd daemons that the agent of
    the GnuPG home `home` started, which outlive their agent for a while:
    those of this home alone, not another test's of the same token."""
    mark = f"GNUPGHOME={home}".encode()
    for pid in os.listdir("/proc"):
        try:
            with open(f"/proc/{pid}/comm") as comm, open(f"/proc/{pid}/environ", "rb") as environ:
                if comm.read().strip().startswith("gnupg-pkcs11") and \
                        mark in environ.read().split(b"\0"):
                    os.kill(int(pid), 15)
        except (OSError, ValueError):
            pass


class CommandLines:
    """Every process's command line, read while a block runs: those that
    hold `secret` (a PIN, which none may show)."""

    def __init__(self, secret):
        self.secret, self.found, self.done = secret.encode(), set(), threading.Event()

    def __enter__(self):
        self.thread = threading.Thread(target=self.watch, daemon=True)
        self.thread.start()
        return self

    def watch(self):
        while not self.done.wait(0.02):
            for pid in os.listdir("/proc"):
                try:
                    with open(f"/proc/{pid}/cmdline", "rb") as line:
                        if self.secret in line.read():
                            self.found.add(pid)
                except (OSError, ValueError):
                    pass

    def __exit__(self, *_):
        self.done.set()
        self.thread.join()


def keyless_environment(work):
    env = {name: value for name, value in os.environ.items() if name not in KEY_VARIABLES}
    env["TMPDIR"] = fresh(os.path.join(work, "tmp"))
    # glibc's packages and source, and the Windows ARM64 toolchain, kept for
    # the next run.
    env["KONSOLA_LIBC_CACHE"] = os.path.join(work, "libc")
    env["KONSOLA_MINGW_ARM64_CACHE"] = os.path.join(work, "toolchains")
    return env


def release(tool, folder, env):
    shutil.rmtree(folder, ignore_errors=True)
    started = time.monotonic()
    done = run([tool, folder], env=env)
    print(f"$ {tool} {folder}\n{done.stdout}{done.stderr}", end="")
    print(f"(status {done.returncode}, {time.monotonic() - started:.0f} s)")
    return done


def make(cmake, source, work, version):
    made = os.path.join(work, "made.json")
    needs = [f"{tool} (Debian package {package})"
             for tool, package in (("gpg", "gnupg"), ("gpgconf", "gnupg"), ("openssl", "openssl"))
             if not shutil.which(tool)]
    keys_folder = fresh(os.path.join(work, "keys"))
    authenticode, ca = code_signing(keys_folder) if not needs else ({}, None)
    tool = os.path.join(source, "tools", "release")
    token, pin = ({}, None) if needs or token_lacks() else \
        software_token(keys_folder, authenticode)
    if not token:
        print(f"signed from key files: no token, for want of {', '.join(token_lacks())}")
    with Keys(keys_folder) as keys:
        openpgp = {} if needs else token_openpgp(keys, token) if token else keys.make("release")
        signed_env = dict(keyless_environment(work), **openpgp, **authenticode,
                          KONSOLA_REPOSITORY_URL=REPOSITORY_URL,
                          KONSOLA_DOWNLOAD_URL=DOWNLOAD_URL)
        needs += run([tool, "--needs"], env=signed_env).stdout.splitlines()
        if needs:
            return not_made(work, "tools/release and its checks need " + ", ".join(needs))
        for armour, name in ((["--armor"], "public.asc"), ([], "public.gpg")):
            exported = subprocess.run(["gpg", "--export", *armour, openpgp["KONSOLA_SIGNING_KEY"]],
                                      env=signed_env, capture_output=True, check=True).stdout
            write(os.path.join(keys_folder, name), exported)
        signed = os.path.join(work, "signed")
        # The signed run's trees are kept for the tests of what it built.
        trees = os.path.join(work, "trees")
        with CommandLines(pin or os.urandom(16).hex()) as lines:
            done = release(tool, signed, dict(signed_env, **token, KONSOLA_RELEASE_TREES=trees))
        if token:
            token_daemons(openpgp["GNUPGHOME"])
    problems = []
    if lines.found:
        problems.append(f"the token's PIN was on the command line of {len(lines.found)} "
                        "process(es) of the release")
    if pin and pin in done.stdout + done.stderr:
        problems.append("the release's output holds the token's PIN")
    if done.returncode != 0:
        return 1
    if unsigned_lines(done.stdout):
        problems.append("the release with keys says something is unsigned")
    expected = expected_files(version)
    # With the key, the repositories beside the files (tools/repositories,
    # which the packages.upgrade.* tests try with apt and dnf), and with the
    # address the manifests (tools/manifests, manifests_test.py).
    names = expected | {"SHA256SUMS.asc", "apt", "rpm", "arch", "winget", "scoop"} | \
        glibc_source(signed)
    if set(os.listdir(signed)) != names or not glibc_source(signed):
        problems.append(f"{signed} holds {sorted(os.listdir(signed))}, not {sorted(names)}")
    tree = os.path.join(trees, f"{PACKAGE}-{version}")
    epoch = changelog.epoch(source)
    unsigned = unsigned_windows(tree, os.path.join(work, "unsigned"), work, epoch)
    for problem in problems:
        print("FAIL:", problem)
    if problems:
        return 1
    with open(made, "w") as file:
        json.dump({"version": version, "signed": signed, "unsigned": unsigned,
                   "keys": keys_folder, "ca": ca, "key": openpgp["KONSOLA_SIGNING_KEY"],
                   "authenticode": authenticode, "token": token, "signing": openpgp,
                   "tool": tool,
                   "download_url": DOWNLOAD_URL,
                   "trees": os.path.join(tree, "build"),
                   "epoch": epoch}, file)
    return 0


def unsigned_windows(tree, folder, work, epoch):
    """The Windows ZIPs and MSIs packed from the release's own Windows trees
    as the release packs them, but without the hook that signs each program:
    what a release without keys carries, which the checks of the signatures
    and of the builds again compare with."""
    fresh(folder)
    env = dict(keyless_environment(work), SOURCE_DATE_EPOCH=str(epoch))
    env.pop("KONSOLA_SIGN_PROGRAM", None)
    for preset, _ in WINDOWS:
        binary = os.path.join(tree, "build", preset)
        pack = fresh(folder + ".pack")
        done = run(["cpack", "--config", os.path.join(binary, "CPackConfig.cmake"), "-G",
                    "ZIP;External", "-B", pack], cwd=tree, env=env)
        packed = sorted(name for name in os.listdir(pack) if name.endswith((".zip", ".msi")))
        if done.returncode != 0 or [name[-4:] for name in packed] != [".msi", ".zip"]:
            raise RuntimeError(f"cpack -G ZIP;External in {binary}: status {done.returncode}, "
                               f"made {packed}\n{done.stdout}{done.stderr}")
        for name in packed:
            shutil.move(os.path.join(pack, name), os.path.join(folder, name))
        shutil.rmtree(pack)
    return folder


def copy_made(source, work, version, origin):
    """The release another tree's release.make made, in `origin`, copied
    here and checked with this machine's tools: a root of another Debian
    release reads the files its users would download. Its trees are not
    copied: the tests of what they built build their own here."""
    try:
        with open(os.path.join(origin, "made.json")) as file:
            made = json.load(file)
    except OSError as error:
        return not_made(work, f"KONSOLA_RELEASE_FROM names no release: {error}")
    if made["version"] != version:
        print(f"FAIL: {origin} holds release {made['version']}, this source is {version}")
        return 1
    for name in ("signed", "unsigned", "keys"):
        shutil.rmtree(os.path.join(work, name), ignore_errors=True)
        shutil.copytree(os.path.join(origin, name), os.path.join(work, name), symlinks=True)
    # Its paths name the folder it was made in.
    old = os.path.dirname(made["signed"]) + os.sep

    def moved(value):
        if isinstance(value, dict):
            return {key: moved(item) for key, item in value.items()}
        if isinstance(value, str) and value.startswith(old):
            return os.path.join(work, value[len(old):])
        return value
    made = dict(moved(made), tool=os.path.join(source, "tools", "release"), trees=None)
    with open(os.path.join(work, "made.json"), "w") as file:
        json.dump(made, file)
    print(f"the release of {origin}, copied")
    return 0


def unsigned_lines(output):
    return [line for line in output.splitlines() if line.startswith("tools/release: unsigned")]


def not_made(work, reason):
    with open(os.path.join(work, "not-made"), "w") as file:
        file.write(reason)
    print(f"skipped: {reason}")
    return 0


# --- checksums -------------------------------------------------------------

def check_checksums(made, work):
    if missing(["sha256sum"]):
        print("skipped: no sha256sum (Debian package coreutils)")
        return []
    problems = []
    signed = made["signed"]
    with open(os.path.join(signed, "SHA256SUMS")) as file:
        lines = file.read().splitlines()
    names = [line[66:] for line in lines]
    wanted = sorted(expected_files(made["version"]) - {"SHA256SUMS"} | glibc_source(signed))
    if names != wanted or any(line[64:66] != "  " for line in lines):
        problems.append(f"SHA256SUMS names {names}, not {wanted}, one a line after two spaces")
    done = run(["sha256sum", "-c", "SHA256SUMS"], cwd=signed)
    if done.returncode != 0 or done.stdout.splitlines() != [f"{name}: OK" for name in wanted]:
        problems.append(f"sha256sum -c SHA256SUMS: status {done.returncode}\n{done.stdout}")
    # As a user checks the one file downloaded beside SHA256SUMS.
    for name in wanted:
        folder = fresh(os.path.join(work, "checksums", name))
        shutil.copy(os.path.join(signed, "SHA256SUMS"), folder)
        shutil.copy(os.path.join(signed, name), folder)
        done = run(["sha256sum", "-c", "--ignore-missing", "SHA256SUMS"], cwd=folder)
        if done.returncode != 0 or done.stdout != f"{name}: OK\n":
            problems.append(f"sha256sum -c --ignore-missing with {name}: {done.stdout}")
        changed_copy(os.path.join(signed, name), os.path.join(folder, name))
        done = run(["sha256sum", "-c", "--ignore-missing", "SHA256SUMS"], cwd=folder)
        if done.returncode == 0 or f"{name}: FAILED" not in done.stdout:
            problems.append(f"sha256sum -c took {name} with a byte changed: {done.stdout}")
    print(f"sha256sum: {len(wanted)} files checked, and each with a byte changed")
    return problems


# --- openpgp ---------------------------------------------------------------

def signature_packet(armoured):
    """The version, type, public key and hash algorithms of the first
    packet of an armoured OpenPGP signature, and its bytes."""
    text = armoured.decode()
    if not text.startswith("-----BEGIN PGP SIGNATURE-----\n"):
        raise ValueError("not an armoured signature")
    body = text.split("\n\n", 1)[1].split("\n=", 1)[0]
    data = base64.b64decode("".join(body.split()))
    tag = data[0]
    if tag & 0x40:  # a new-format packet header
        kind, at = tag & 0x3F, 2 if data[1] < 192 else 3
    else:
        kind, at = (tag >> 2) & 0x0F, 1 + (1, 2, 4)[tag & 0x03]
    if kind != 2:
        raise ValueError(f"the first packet is of type {kind}, not a signature")
    version, sig_type, public_key, digest = data[at:at + 4]
    return version, sig_type, public_key, digest


def check_openpgp(made, work):
    lacking = missing(["gpgv", "gpg", "gpgconf"])
    if lacking:
        print(f"skipped: no {', '.join(lacking)} (Debian packages gpgv and gnupg)")
        return []
    problems = []
    signed = made["signed"]
    sums, signature = os.path.join(signed, "SHA256SUMS"), os.path.join(signed, "SHA256SUMS.asc")
    keyring = os.path.join(made["keys"], "public.gpg")
    done = run(["gpgv", "--keyring", keyring, signature, sums])
    if done.returncode != 0 or "Good signature" not in done.stderr:
        problems.append(f"gpgv SHA256SUMS.asc SHA256SUMS: status {done.returncode}\n{done.stderr}")
    changed = changed_copy(sums, os.path.join(work, "openpgp", "SHA256SUMS"))
    done = run(["gpgv", "--keyring", keyring, signature, changed])
    if done.returncode == 0 or "BAD signature" not in done.stderr:
        problems.append(f"gpgv took a changed SHA256SUMS: status {done.returncode}\n{done.stderr}")
    version, sig_type, _, digest = signature_packet(read(signature))
    # A signature of a binary document, v4, with SHA-256, -384 or -512.
    if version != 4 or sig_type != 0 or digest not in (8, 9, 10):
        problems.append(f"SHA256SUMS.asc: signature version {version}, type {sig_type}, "
                        f"hash algorithm {digest}; wanted 4, 0 and SHA-256 or better")
    # The README's command, with the project's key imported.
    with Keys(os.path.join(work, "openpgp")) as keys:
        env = dict(os.environ, GNUPGHOME=keys.home("user"))
        run(["gpg", "--batch", "--import", os.path.join(made["keys"], "public.asc")], env=env)
        done = run(["gpg", "--batch", "--verify", "SHA256SUMS.asc", "SHA256SUMS"], env=env,
                    cwd=signed)
        if done.returncode != 0 or "Good signature" not in done.stderr:
            problems.append(f"gpg --verify SHA256SUMS.asc SHA256SUMS: {done.stderr}")
    print("gpgv and gpg --verify: SHA256SUMS.asc checked, and refused for a changed SHA256SUMS")
    return problems


# --- authenticode ----------------------------------------------------------

def zip_entries(path):
    """Each member by its name: its time, attributes, compression and bytes."""
    with zipfile.ZipFile(path) as archive:
        return {entry.filename: (entry.date_time, entry.external_attr, entry.compress_type,
                                 archive.read(entry)) for entry in archive.infolist()}


def programs_in(entries):
    """The programs among a ZIP's entries (zip_entries), by their names."""
    return {os.path.basename(name): entry[3] for name, entry in entries.items()
            if name.endswith(".exe")}


def programs_in_msi(path, folder):
    fresh(folder)
    done = run(["msiextract", "-C", folder, path])
    if done.returncode != 0:
        raise RuntimeError(f"msiextract {path}: {done.stdout}{done.stderr}")
    found = {}
    for top, _, files in os.walk(folder):
        for name in files:
            if name.endswith(".exe"):
                found[name] = read(os.path.join(top, name))
    return found


def verified(path, ca, epoch):
    """osslsigncode verify's complaint about `path`, or None: the chain to
    `ca`, SHA-256, and the signing time `epoch` as OpenSSL prints it."""
    done = run(["osslsigncode", "verify", "-CAfile", ca, "-in", path])
    signed = time.gmtime(epoch)
    when = f"Signing time: {time.strftime('%b', signed)} {signed.tm_mday:2d} " \
           f"{time.strftime('%H:%M:%S %Y', signed)} GMT"
    if done.returncode != 0 or not done.stdout.rstrip().endswith("Succeeded") or \
            not re.search(r"^Message digest algorithm *: SHA256$", done.stdout, re.M) or \
            when not in done.stdout:
        return f"osslsigncode verify -CAfile of {path}, wanted SHA256 and \"{when}\": " \
               f"status {done.returncode}\n{done.stdout}{done.stderr}"
    return None


def signature_of(path, scratch):
    """The PKCS#7 signature embedded in `path`, or None. The signature is
    written into `scratch`, never beside `path`, and removed: osslsigncode
    2.5 (Debian 12) leaves an empty file where it finds none, which beside a
    release's file would be one file more in the release."""
    out = os.path.join(scratch, os.path.basename(path) + ".p7")
    done = run(["osslsigncode", "extract-signature", "-in", path, "-out", out])
    signature = read(out) if done.returncode == 0 and os.path.exists(out) else None
    if os.path.exists(out):
        os.remove(out)
    return signature or None


def check_authenticode(made, work):
    lacking = missing(["osslsigncode", "msiextract", "openssl"])
    if lacking:
        print(f"skipped: no {', '.join(lacking)} (Debian packages osslsigncode, msitools and "
              "openssl)")
        return []
    problems = []
    for _, suffix in WINDOWS:
        problems += check_authenticode_of(made, fresh(os.path.join(work, "authenticode", suffix)),
                                          work, suffix)
    return problems


def check_authenticode_of(made, scratch, work, suffix):
    """The Windows downloads of `suffix`, signed as check_authenticode says."""
    problems = []
    version, ca = made["version"], made["ca"]
    signed_msi = os.path.join(made["signed"], f"{PACKAGE}-{version}-{suffix}.msi")
    zip_name = f"{PACKAGE}-{version}-{suffix}.zip"
    signed_entries, unsigned_entries = (zip_entries(os.path.join(made[kind], zip_name))
                                        for kind in ("signed", "unsigned"))
    signed, unsigned = programs_in(signed_entries), programs_in(unsigned_entries)
    in_msi = programs_in_msi(signed_msi, os.path.join(scratch, "msi"))
    if sorted(signed) != ["morvik.exe", "pellan.exe"] or sorted(in_msi) != sorted(signed):
        problems.append(f"the ZIP holds {sorted(signed)}, the MSI {sorted(in_msi)}")
    problems.append(verified(signed_msi, ca, made["epoch"]))
    # Signing changes the programs alone: every other member of the ZIP, and
    # how each is stored, is the unsigned ZIP's.
    def stored(entries, name):
        entry = entries.get(name, ())
        return entry[:3] if name.endswith(".exe") else entry
    differing = sorted(name for name in set(signed_entries) | set(unsigned_entries)
                       if stored(signed_entries, name) != stored(unsigned_entries, name))
    if differing:
        problems.append(f"the signed ZIP differs from the unsigned one in {differing}")
    env = dict(keyless_environment(work), SOURCE_DATE_EPOCH=str(made["epoch"]))
    key = made["authenticode"]
    pkcs12 = os.path.join(scratch, "code.p12")
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", key["KONSOLA_AUTHENTICODE_KEY"],
                    "-in", key["KONSOLA_AUTHENTICODE_CERT"], "-out", pkcs12, "-passout", "pass:"],
                   check=True, capture_output=True)
    for name, program in sorted(signed.items()):
        zipped = write_returning(os.path.join(scratch, "zip", name), program)
        problems.append(verified(zipped, ca, made["epoch"]))
        problems.append(verified(write_returning(os.path.join(scratch, "from-msi", name),
                                                 in_msi.get(name, b"")), ca, made["epoch"]))
        if in_msi.get(name) != program:
            problems.append(f"{name} in the MSI is not the ZIP's")
        if not verified(changed_copy(zipped, os.path.join(scratch, "changed", name)), ca,
                        made["epoch"]):
            problems.append(f"osslsigncode verify took {name} with a byte changed")
        # The signature is all that signing added.
        stripped = os.path.join(scratch, "stripped", name)
        os.makedirs(os.path.dirname(stripped), exist_ok=True)
        run(["osslsigncode", "remove-signature", "-in", zipped, "-out", stripped])
        if not os.path.exists(stripped) or \
                without_checksum(read(stripped)) != without_checksum(unsigned.get(name, b"")):
            problems.append(f"{name} with its signature removed is not the unsigned {name}")
        if signature_of(write_returning(os.path.join(scratch, "unsigned", name),
                                        unsigned.get(name, b"")), scratch) is not None:
            problems.append(f"{name} of the unsigned ZIP is signed")
        # Signed again, from PEM files and from PKCS#12, the same bytes.
        for kind, keys in (("pem", key), ("pkcs12", {"KONSOLA_AUTHENTICODE_PKCS12": pkcs12})):
            again = write_returning(os.path.join(scratch, kind, name), unsigned.get(name, b""))
            done = run([made["tool"], "--sign-program", again], env=dict(env, **keys))
            if done.returncode != 0 or read(again) != program:
                problems.append(f"{name} signed again ({kind}) is not the release's: "
                                f"status {done.returncode} {done.stderr}")
    print(f"osslsigncode verify: the {suffix} MSI and each program of its ZIP and MSI")
    return [problem for problem in problems if problem]


def without_checksum(program):
    """A Windows program with its header's CheckSum cleared: osslsigncode
    sets it as it signs and as it removes a signature, and lld, which links
    the ARM64 programs, leaves it 0, as Windows allows of a program."""
    if len(program) < 0x40:
        return program
    at = struct.unpack_from("<I", program, 0x3C)[0] + 24 + 64
    return program[:at] + b"\0\0\0\0" + program[at + 4:]


def write_returning(path, data):
    write(path, data)
    return path


# --- static tarballs -------------------------------------------------------

def deb_files(deb, folder):
    """The .deb's regular files, unpacked into `folder`: {path: bytes}."""
    fresh(folder)
    subprocess.run(["dpkg-deb", "-x", deb, folder], check=True)
    files = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            files[os.path.relpath(path, folder)] = read(path)
    return files


def foreign_reason(deb_arch):
    """Why the programs of `deb_arch` cannot run here, or None."""
    if deb_arch == "amd64":
        return None
    return roots.binfmt_handler(deb_arch)


def root_reason(work, tools):
    # A user's PATH lacks /usr/sbin, where chroot lies: not being root is
    # the reason then, not a missing chroot.
    if os.geteuid() != 0:
        return roots.amd64_root_reason(work, "the releases")
    lacking = missing(tools)
    if lacking:
        return f"no {', '.join(lacking)}"
    return roots.amd64_root_reason(work, "the releases")


def check_static_tarballs(made, work):
    reason = root_reason(work, ["chroot", "tar", "dpkg-deb"])
    if reason:
        print(f"skipped: {reason}")
        return []
    reasons = [foreign_reason(deb_arch) for deb_arch, _, _ in ARCHITECTURES]
    if any(reasons):
        print(f"skipped: {'; '.join(reason for reason in reasons if reason)}")
        return []
    problems = []
    version, epoch = made["version"], made["epoch"]
    args = {"cmake": sys.argv[2], "source": SOURCE}
    for deb_arch, _, arch in ARCHITECTURES:
        top = f"{PACKAGE}-{version}-linux-{arch}"
        tarball = os.path.join(made["signed"], top + ".tar.gz")
        problems += tarball_form(tarball, top, epoch)
        # The .deb's files, but for Debian's own, and the licence and README.
        wanted = {f"{top}/{path[4:]}": data for path, data in deb_files(
            os.path.join(made["signed"], f"{PACKAGE}_{version}_{deb_arch}.deb"),
            os.path.join(work, "deb", deb_arch)).items() if not path.startswith(DEBIAN_ONLY)}
        wanted[f"{top}/LICENSE"] = read(os.path.join(SOURCE, "LICENSE"))
        for readme in ("README.md", "README.pl.md"):
            wanted[f"{top}/{readme}"] = read(os.path.join(SOURCE, readme))
        # And the notices of what the programs embed, which release.notices
        # checks.
        wanted.update({path: data for path, data in tar_files(tarball).items()
                       if path.startswith(f"{top}/licenses/")})
        with dnf_test.EmptyRoot(os.path.join(work, "root-" + arch)) as root:
            # As a user unpacks it, into a folder with nothing else.
            subprocess.run(["tar", "-xzf", tarball, "-C", root.path], check=True)
            found = {}
            for folder, _, names in os.walk(root.at(top)):
                for name in names:
                    path = os.path.join(folder, name)
                    found[os.path.relpath(path, root.path)] = read(path)
            if found != wanted:
                differ = sorted(path for path in set(found) | set(wanted)
                                if found.get(path) != wanted.get(path))
                problems.append(f"{top}.tar.gz: these files differ from the .deb's and the "
                                f"source's: {differ}")
            dnf_test.stand_ins(root, morvik=f"{top}/bin/morvik")
            problems += roots.transcripts(root, args, os.path.join(work, "transcripts-" + arch),
                                          programs=f"/{top}/bin")
    return problems


def tar_files(tarball):
    with tarfile.open(tarball) as archive:
        return {member.name: archive.extractfile(member).read()
                for member in archive.getmembers() if member.isfile()}


def tarball_form(tarball, top, epoch):
    """The tarball's own form: gzip with no name or time, one folder, the
    names sorted as GNU tar's --sort=name sorts them (each folder's names,
    byte by byte, before the next folder's), owned by root, dated `epoch`,
    modes 0755 and 0644."""
    problems = []
    data = read(tarball)
    if data[3] & 0x08 or data[4:8] != b"\0\0\0\0":
        problems.append(f"{tarball}: its gzip header carries a name or a time")
    with tarfile.open(fileobj=gzip.GzipFile(fileobj=io.BytesIO(data))) as archive:
        members = archive.getmembers()
    names = [member.name for member in members]
    if names != sorted(names, key=lambda name: name.encode().split(b"/")) or names[0] != top or \
            any(not name.startswith(top + "/") for name in names[1:]):
        problems.append(f"{tarball}: names not one folder {top}/ in sorted order: {names}")
    for member in members:
        mode = 0o755 if member.isdir() or member.mode & 0o100 else 0o644
        if (member.uid, member.gid, member.uname, member.gname, member.mtime, member.mode) != \
                (0, 0, "", "", epoch, mode):
            problems.append(f"{tarball}: {member.name} has owner {member.uid}/{member.gid} "
                            f"({member.uname}/{member.gname}), time {member.mtime}, mode "
                            f"{oct(member.mode)}")
    return problems


# --- rpm -------------------------------------------------------------------

def rpm_query(path, query, env=None):
    done = run(["rpm", "-qp", *query, path], env=env)
    if done.returncode != 0:
        raise RuntimeError(f"rpm -qp {' '.join(query)} {path}: {done.stderr}")
    return done.stdout


def check_rpm(made, work):
    lacking = missing(["rpm", "rpmkeys", "rpmlint", "dpkg-deb"])
    if lacking:
        print(f"skipped: no {', '.join(lacking)} (Debian packages rpm, rpmlint and dpkg-dev)")
        return []
    problems = []
    version = made["version"]
    # rpm reads its macros from the home folder, and there its database,
    # which holds the project's key, as a user's system holds it.
    home = fresh(os.path.join(work, "rpm", "home"))
    with open(os.path.join(home, ".rpmmacros"), "w") as macros:
        macros.write(f"%_dbpath {os.path.join(home, 'rpmdb')}\n")
    env = dict(os.environ, HOME=home)
    subprocess.run(["rpmkeys", "--import", os.path.join(made["keys"], "public.asc")], env=env,
                   check=True)
    key_id = made["key"][-16:].lower()
    config = os.path.join(SOURCE, "packaging", "rpm", "rpmlint.toml")
    for deb_arch, arch, _ in ARCHITECTURES:
        rpm = os.path.join(made["signed"], f"{PACKAGE}-{version}-1.{arch}.rpm")
        done = run(["rpmlint", "-c", config, rpm], env=env)
        reported = [line for line in done.stdout.splitlines() if line.startswith(PACKAGE + ".")]
        if done.returncode != 0 or reported or " 0 errors, 0 warnings" not in done.stdout:
            problems.append(f"rpmlint {os.path.basename(rpm)}: status {done.returncode}\n"
                            f"{done.stdout}{done.stderr}")
        required = rpm_query(rpm, ["--requires"]).splitlines()
        if any(not requirement.startswith("rpmlib(") for requirement in required):
            problems.append(f"{os.path.basename(rpm)} requires more than rpm's own features: "
                            f"{required}")
        done = run(["rpmkeys", "--checksig", rpm], env=env)
        if done.returncode != 0 or not done.stdout.rstrip().endswith("digests signatures OK"):
            problems.append(f"rpmkeys --checksig {rpm}: {done.stdout}{done.stderr}")
        signature = rpm_query(rpm, ["--qf", "%{RSAHEADER:pgpsig}"])
        if not signature.startswith("RSA/SHA256, ") or not signature.endswith(key_id):
            problems.append(f"{os.path.basename(rpm)}'s signature: {signature}, wanted "
                            f"RSA/SHA256 by {key_id}")
        changed = changed_copy(rpm, os.path.join(work, "rpm", "changed", os.path.basename(rpm)))
        if run(["rpmkeys", "--checksig", changed], env=env).returncode == 0:
            problems.append(f"rpmkeys --checksig took {os.path.basename(rpm)} with a byte changed")
        # The .deb's files, with the licence in place of Debian's documents.
        files = {line for line in rpm_query(rpm, ["--qf", "[%{FILEMODES:perms} %{FILENAMES}\n]"])
                 .splitlines() if not line.startswith("d")}
        deb = os.path.join(made["signed"], f"{PACKAGE}_{version}_{deb_arch}.deb")
        listed = run(["dpkg-deb", "--contents", deb]).stdout.splitlines()
        wanted = {f"{line.split()[0]} {line.split()[-1][1:]}" for line in listed
                  if not line.startswith("d") and
                  not line.split()[-1][2:].startswith(DEBIAN_ONLY)}
        wanted.add(f"-rw-r--r-- /{RPM_LICENCE}")
        if files != wanted:
            problems.append(f"{os.path.basename(rpm)} holds {sorted(files)}, not the .deb's "
                            f"{sorted(wanted)}")
    problems += unsigned_rpms(made, work)
    print("rpmlint, rpm -qp --requires and rpmkeys --checksig: each RPM")
    return problems


def unsigned_rpms(made, work):
    """Each RPM packed again without the key, from the release's kept tree:
    its header and payload are the signed one's, and the signed one's
    signature header put onto it, as a rebuild does, gives the signed
    RPM's bytes."""
    if not made.get("trees"):
        print("the RPMs without the key: not packed, the release's trees are not here")
        return []
    tool = tool_module(made["tool"])
    problems = []
    for preset, (_, arch, _) in zip(("release", "release-arm64", "release-armhf"),
                                    ARCHITECTURES):
        name = f"{PACKAGE}-{made['version']}-1.{arch}.rpm"
        binary = os.path.join(made["trees"], preset)
        out = fresh(os.path.join(work, "unsigned-rpm", preset))
        done = run(["cpack", "--config", os.path.join(binary, "CPackConfig.cmake"), "-G", "RPM",
                    "-B", out], cwd=os.path.dirname(made["trees"]),
                   env=dict(keyless_environment(work), SOURCE_DATE_EPOCH=str(made["epoch"])))
        unsigned = os.path.join(out, name)
        if done.returncode != 0 or not os.path.exists(unsigned):
            problems.append(f"cpack -G RPM in {binary}: status {done.returncode}\n"
                            f"{done.stdout}{done.stderr}")
            continue
        signed = os.path.join(made["signed"], name)
        query = ["--qf", "%{SHA256HEADER} %{PAYLOADDIGEST}"]
        if rpm_query(unsigned, query) != rpm_query(signed, query):
            problems.append(f"{name}'s header and payload without the key are not the signed "
                            f"one's: {rpm_query(unsigned, query)} against "
                            f"{rpm_query(signed, query)}")
        if rpm_query(unsigned, ["--qf", "%{RSAHEADER}"]) != "(none)":
            problems.append(f"{name} packed without the key carries a signature")
        tool.Published(made["signed"]).rpm_signature(unsigned)
        if read(unsigned) != read(signed):
            problems.append(f"{name} without the key, given the signed one's signature header, "
                            "is not the signed RPM")
    print("each RPM without the key: the signed one's header and payload")
    return problems


def tool_module(path):
    loader = importlib.machinery.SourceFileLoader("release_tool", path)
    module = types.ModuleType(loader.name)
    module.__file__ = loader.path
    loader.exec_module(module)
    return module


def check_rpm_root(made, work):
    reason = root_reason(work, ["rpm", "chroot", "dpkg-deb"])
    if reason:
        print(f"skipped: {reason}")
        return []
    reasons = [foreign_reason(deb_arch) for deb_arch, _, _ in ARCHITECTURES]
    if any(reasons):
        print(f"skipped: {'; '.join(reason for reason in reasons if reason)}")
        return []
    problems = []
    version = made["version"]
    args = {"cmake": sys.argv[2], "source": SOURCE}
    for deb_arch, arch, tarball_arch in ARCHITECTURES:
        rpm = os.path.join(made["signed"], f"{PACKAGE}-{version}-1.{arch}.rpm")
        deb = deb_files(os.path.join(made["signed"], f"{PACKAGE}_{version}_{deb_arch}.deb"),
                        os.path.join(work, "deb", deb_arch))
        paths = [path[1:] for path in rpm_query(rpm, ["--list"]).splitlines()]
        with dnf_test.EmptyRoot(os.path.join(work, "rpm-root-" + arch)) as root:
            command = ["rpm", "--root", root.path, "--dbpath", "/" + RPM_DATABASE]
            subprocess.run(command + ["--initdb"], check=True)
            subprocess.run(command + ["--import", os.path.join(made["keys"], "public.asc")],
                           check=True)
            # The folders a system has, which the RPM puts files into but
            # leaves to the system's own packages.
            for path in paths:
                parent = os.path.dirname(path)
                while parent and parent not in paths:
                    os.makedirs(root.at(parent), exist_ok=True)
                    parent = os.path.dirname(parent)
            morvik = os.path.join(work, "rpm", arch, "morvik")
            with tarfile.open(os.path.join(made["signed"],
                                           f"{PACKAGE}-{version}-linux-{tarball_arch}.tar.gz")) \
                    as archive:
                write(morvik, archive.extractfile(
                    f"{PACKAGE}-{version}-linux-{tarball_arch}/bin/morvik").read())
            os.chmod(morvik, 0o755)
            quiet = root.at(os.path.join(roots.CHECK, "quiet"))
            os.makedirs(quiet)
            for name in roots.QUIET:
                shutil.copy(morvik, os.path.join(quiet, name))
            before = database_left_out(roots.listing(root))
            foreign = ["--ignorearch"] if deb_arch != "amd64" else []
            # As dnf installs it with gpgcheck: only with a good signature.
            done = run(command + ["-i", "--define", "_pkgverify_level signature", *foreign, rpm])
            if done.returncode != 0:
                problems.append(f"rpm -i {os.path.basename(rpm)}: {done.stdout}{done.stderr}")
                continue
            after = database_left_out(roots.listing(root))
            if sorted(set(after) - set(before)) != sorted(paths):
                problems.append(f"rpm -i {os.path.basename(rpm)} added "
                                f"{sorted(set(after) - set(before))}, not {sorted(paths)}")
            for path in paths:
                if os.path.isfile(root.at(path)):
                    wanted = read(os.path.join(SOURCE, "LICENSE")) if path == RPM_LICENCE \
                        else deb.get(path)
                    if read(root.at(path)) != wanted:
                        problems.append(f"/{path} installed from {os.path.basename(rpm)} is not "
                                        "the .deb's")
            problems += roots.transcripts(root, args, os.path.join(work, "rpm", arch))
            done = run(command + ["-e", PACKAGE])
            if done.returncode != 0:
                problems.append(f"rpm -e {PACKAGE}: {done.stdout}{done.stderr}")
            problems += roots.left_behind(before, database_left_out(roots.listing(root)))
        print(f"{os.path.basename(rpm)}: installed, run and removed in an empty root")
    return problems


def database_left_out(listing):
    return {path: what for path, what in listing.items()
            if path != RPM_DATABASE and not path.startswith(RPM_DATABASE + "/")}


# --- the source tarball ----------------------------------------------------

def check_source_tarball(made, work):
    """The tarball made again, as a rebuild from it makes it, by the
    release's own tool in the unpacked tree (and a folder that the tree's
    runs leave there, which is left out)."""
    name = f"{PACKAGE}-{made['version']}.tar.gz"
    scratch = fresh(os.path.join(work, "source_tarball"))
    subprocess.run(["tar", "--extract", "--file", os.path.join(made["signed"], name),
                    "--directory", scratch], check=True)
    tree = os.path.join(scratch, name[:-len(".tar.gz")])
    os.makedirs(os.path.join(tree, "build", "libc"))
    tool = tool_module(os.path.join(tree, "tools", "release"))
    out = fresh(os.path.join(scratch, "out"))
    again = tool.source_tarball(tree, made["version"], made["epoch"], out, [])
    problems = tarball_form(again, name[:-len(".tar.gz")], made["epoch"])
    if read(again) != read(os.path.join(made["signed"], name)):
        problems.append(f"{name} made again from the unpacked tarball is not the release's: "
                        f"{tar_listing(again)} against "
                        f"{tar_listing(os.path.join(made['signed'], name))}")
    print(f"{name}: the same made again from the unpacked tarball, its members as a release's")
    return problems


def tar_listing(path):
    with tarfile.open(path) as archive:
        return [(m.name, m.mode, m.mtime, m.uid, m.gid, m.uname, m.gname)
                for m in archive.getmembers()][:5]


# --- a run without keys ----------------------------------------------------

# The line a run without some key says first, of what it leaves unsigned.
UNSIGNED_OPENPGP = ("SHA256SUMS, the RPMs and the pacman packages, and no apt, RPM or pacman "
                    "repository (no KONSOLA_SIGNING_KEY)")
UNSIGNED_AUTHENTICODE = ("the Windows programs and the MSI (no KONSOLA_AUTHENTICODE_CERT and "
                         "KONSOLA_AUTHENTICODE_KEY)")


def check_keyless(made, work):
    """What tools/release says of what it leaves unsigned, with each key
    missing, in the one line it says before it builds. Each run is stopped
    there, at no cost, by a glibc folder that holds nothing
    (KONSOLA_LIBC_FROM), and must write nothing."""
    empty = fresh(os.path.join(work, "no-libc"))
    problems = []
    with Keys(fresh(os.path.join(work, "keys"))) as keys:
        openpgp = dict(keys.make("keyless"), KONSOLA_REPOSITORY_URL=REPOSITORY_URL)
        cases = (("no key", {}, [UNSIGNED_OPENPGP, UNSIGNED_AUTHENTICODE]),
                 ("the OpenPGP key alone", openpgp, [UNSIGNED_AUTHENTICODE]),
                 ("the Authenticode key alone", made["authenticode"], [UNSIGNED_OPENPGP]))
        for what, keys_given, unsigned in cases:
            out = os.path.join(work, "out")
            shutil.rmtree(out, ignore_errors=True)
            env = dict(keyless_environment(work), **keys_given, KONSOLA_LIBC_FROM=empty)
            done = run([made["tool"], out], env=env)
            said = unsigned_lines(done.stdout)
            wanted = ["tools/release: unsigned: " + "; ".join(unsigned)]
            if said != wanted or done.returncode != 1 or os.path.exists(out):
                problems.append(f"tools/release with {what}: said {said}, not {wanted}; status "
                                f"{done.returncode}, {'wrote' if os.path.exists(out) else 'no'} "
                                f"{out}\n{done.stdout}{done.stderr}")
    print("tools/release without each key: the line of what it leaves unsigned")
    return problems


# --- a key on a token ------------------------------------------------------

def check_token(made, work):
    """tools/release with the token's key and a wrong PIN, and with the
    token not there, the URI matching no key: each stops in one line that
    says so, before anything is made, with status 1."""
    token = made.get("token")
    if not token:
        print("skipped: the release was signed from the key file, not a token: "
              f"{', '.join(token_lacks()) or 'made elsewhere'}")
        return []
    wrong_pin = write_returning(os.path.join(work, "wrong-pin"), b"0000")
    empty = fresh(os.path.join(work, "no-token"))
    no_token = os.path.join(work, "no-token.conf")
    with open(no_token, "w") as out:
        out.write(f"directories.tokendir = {empty}\nobjectstore.backend = file\n")
    authenticode = (f"tools/release: osslsigncode cannot sign with the Authenticode key "
                    f"{token['KONSOLA_AUTHENTICODE_KEY']} and certificate "
                    f"{token['KONSOLA_AUTHENTICODE_CERT']}: ")
    openpgp = f"tools/release: gpg cannot sign with KONSOLA_SIGNING_KEY {made['key']}: "
    # Each case: what changes, and the line that must say so. The OpenPGP
    # ones give Authenticode its right PIN, so that its probe passes first.
    cases = (("a wrong PIN", {"KONSOLA_AUTHENTICODE_PASSWORD_FILE": wrong_pin},
              authenticode + "PIN incorrect"),
             ("no token", {"SOFTHSM2_CONF": no_token}, authenticode + "object not found"),
             ("a wrong OpenPGP PIN", {"KONSOLA_SIGNING_PIN_FILE": wrong_pin},
              openpgp + "signing failed: Bad PIN"))
    problems = []
    with Keys(fresh(os.path.join(work, "keys"))) as keys:
        # The release key's home, copied: its agent is this check's own.
        home = keys.home("release")
        shutil.copytree(made["signing"]["GNUPGHOME"], home, dirs_exist_ok=True,
                        ignore=shutil.ignore_patterns("S.*"))
        for what, changed, wanted in cases:
            out = os.path.join(work, "out")
            shutil.rmtree(out, ignore_errors=True)
            env = keyless_environment(work)
            for given in (made["signing"], token, changed):
                env.update(given)
            env.update(GNUPGHOME=home, KONSOLA_REPOSITORY_URL=REPOSITORY_URL)
            done = run([made["tool"], out], env=env)
            subprocess.run(["gpgconf", "--kill", "all"], env=env, capture_output=True)
            token_daemons(home)
            said = done.stderr.strip().splitlines()
            if done.returncode != 1 or len(said) != 1 or not said[0].startswith(wanted) or \
                    os.path.exists(out):
                problems.append(f"tools/release with {what}: status {done.returncode}, said "
                                f"{said}, wanted one line {wanted!r}, and nothing made")
            else:
                print(f"{what}: {said[0]}")
    return problems


# --- the apt repository, as apt reads it -------------------------------------

def apt_get(folder, *command):
    """apt-get with a configuration of its own in `folder`, whose one source
    is the release's apt repository, signed by the key of its own keyring."""
    options = []
    for name, value in (("Dir::Etc::SourceList", "sources.list"), ("Dir::Etc::SourceParts", "-"),
                        ("Dir::State::Lists", "lists"), ("Dir::Cache", "cache"),
                        ("Dir::State::status", "status")):
        options += ["-o", f"{name}={os.path.join(folder, value) if value != '-' else value}"]
    options += ["-o", "Debug::NoLocking=1", "-o", "APT::Sandbox::User=" +
                ("root" if os.geteuid() == 0 else os.environ.get("USER", "nobody"))]
    return run(["apt-get", *options, *command], cwd=folder)


def check_apt_repository(made, work):
    """The release's apt repository, as apt takes it: `apt-get update` with
    its keyring alone checks InRelease, and `apt-get download` gives the
    release's .deb; a repository whose InRelease has one byte changed is
    refused."""
    if not shutil.which("apt-get"):
        print("skipped: no apt-get (Debian package apt)")
        return []
    problems = []
    deb = f"{PACKAGE}_{made['version']}_amd64.deb"
    for what in ("genuine", "changed"):
        repository = os.path.join(work, what)
        shutil.rmtree(repository, ignore_errors=True)
        shutil.copytree(os.path.join(made["signed"], "apt"), repository)
        if what == "changed":
            path = os.path.join(repository, "dists", "stable", "InRelease")
            data = read(path)
            write(path, data.replace(b"Suite: stable", b"Suite: stablE", 1))
        folder = fresh(os.path.join(work, what + "-apt"))
        for sub in ("lists/partial", "cache/archives/partial"):
            os.makedirs(os.path.join(folder, sub))
        write(os.path.join(folder, "status"), b"")
        keyring = os.path.join(repository, f"{PACKAGE}-archive-keyring.gpg")
        write(os.path.join(folder, "sources.list"),
              f"deb [arch=amd64 signed-by={keyring}] file://{repository} stable main\n".encode())
        update = apt_get(folder, "update")
        if what == "changed":
            # apt's own words, with gpgv (Debian 12: BADSIG) and sqv (13: "Message
            # has been manipulated") alike.
            if update.returncode == 0 or "is not signed" not in update.stdout + update.stderr:
                problems.append(f"apt-get update took an InRelease changed after signing:\n"
                                f"{update.stdout}{update.stderr}")
            continue
        download = apt_get(folder, "download", "konsola:amd64")
        fetched = os.path.join(folder, deb)
        if update.returncode != 0 or "W:" in update.stderr or download.returncode != 0 or \
                not os.path.exists(fetched) or read(fetched) != read(
                    os.path.join(made["signed"], deb)):
            problems.append(f"apt-get update and download from the release's repository: "
                            f"status {update.returncode}, {download.returncode}\n"
                            f"{update.stdout}{update.stderr}{download.stderr}")
    print("apt: the release's repository updated and its .deb downloaded; a changed InRelease "
          "refused")
    return problems


# --- the RPM repository, as dnf reads it -------------------------------------

def check_rpm_repository(made, work):
    """dnf and zypper install konsola from the release's own RPM repository,
    signed by the release's key, with its .repo file's package and
    repository checks (gpgcheck, repo_gpgcheck), each into an empty root;
    dnf refuses it first with repomd.xml changed after signing (root, for
    the roots' mounts). The repository is served from a folder, its .repo
    file naming that folder in the place of the release's address."""
    reason = root_reason(work, ["dnf", "zypper", "rpm"])
    if reason:
        print(f"skipped: {reason}")
        return []
    # dnf's librepo makes root's /run/user/0 for gpg's sockets even with
    # --installroot: in this namespace it lies in memory (dnf's own test).
    if os.path.isdir(dnf_test.USER_RUNTIME):
        roots.mount("tmpfs", dnf_test.USER_RUNTIME, "tmpfs", 0, "mode=0755")
    address = os.path.join(work, "published")
    served = os.path.join(work, "served")
    shutil.rmtree(served, ignore_errors=True)
    shutil.copytree(os.path.join(made["signed"], "rpm"), served)
    repo_file = os.path.join(served, f"{PACKAGE}.repo")
    write(repo_file, read(repo_file).replace(REPOSITORY_URL.encode(),
                                             b"file://" + address.encode()))
    repos = fresh(os.path.join(work, "repos"))
    shutil.copy(repo_file, repos)
    shutil.rmtree(os.path.join(work, "cache"), ignore_errors=True)
    problems = []
    try:
        with dnf_test.EmptyRoot(os.path.join(work, "root")) as root:
            dnf_test.publish(dnf_test.forged(served, os.path.join(work, "forged")), address)
            status, output = dnf_test.dnf(work, root, "install", "konsola")
            if status == 0 or "GPG signature verification error" not in output or \
                    dnf_test.installed(work, root):
                problems.append(f"dnf took the release's repository with repomd.xml changed: "
                                f"status {status}\n{output}")
            dnf_test.publish(served, address)
            status, output = dnf_test.dnf(work, root, "--refresh", "install", "konsola")
            if dnf_test.installed(work, root) != made["version"]:
                problems.append(f"dnf install konsola from the release's repository gave "
                                f"{dnf_test.installed(work, root)!r}: status {status}\n{output}")
        with dnf_test.EmptyRoot(os.path.join(work, "zypper-root")) as root:
            for command in (["addrepo", f"file://{address}/rpm/{PACKAGE}.repo"],
                            ["--gpg-auto-import-keys", "refresh"], ["install", PACKAGE]):
                status, output = zypper_test.zypper(work, root, *command)
                if status != 0:
                    break
            if dnf_test.installed(work, root) != made["version"]:
                problems.append(f"zypper {' '.join(command)}, from the release's repository: "
                                f"status {status}, konsola {dnf_test.installed(work, root)!r}\n"
                                f"{output}")
    finally:
        end_agents(work)
    print("dnf and zypper: konsola installed from the release's repository, checks on; a "
          "changed repomd.xml refused")
    return problems


# --- the build record ------------------------------------------------------

STATEMENT = "https://in-toto.io/Statement/v1"
PREDICATE = "https://slsa.dev/provenance/v1"
# Commands of the release whose packages the record must name.
RECORDED_TOOLS = {"cmake": "cmake", "wixl": "wixl", "makepkg": "makepkg",
                  "x86_64-w64-mingw32-g++-posix": "g++-mingw-w64-x86-64-posix"}


def check_provenance(made, work):
    """The build record as an auditor reads it: jq gives sha256sum -c the
    list of its subject, which must be every other file SHA256SUMS lists;
    the source, version and time are the release's; each package is named
    at the version installed here, with the SHA-256 the apt lists give, or
    said to be served by none; and no folder of the build is in it."""
    lacking = missing(["jq", "sha256sum", "dpkg-query", "apt-cache"])
    if lacking:
        print(f"skipped: no {', '.join(lacking)} (Debian packages jq, coreutils, dpkg, apt)")
        return []
    if made.get("trees") is None:
        print("skipped: the release was copied from another tree, whose packages it names")
        return []
    signed, version = made["signed"], made["version"]
    name = f"{PACKAGE}-{version}.provenance.json"
    path = os.path.join(signed, name)
    with open(path) as file:
        record = json.load(file)
    problems = []
    with open(os.path.join(signed, "SHA256SUMS")) as sums:
        listed = [line for line in sums.read().splitlines() if not line.endswith(f"  {name}")]
    subject = run(["jq", "-r", r'.subject[] | "\(.digest.sha256)  \(.name)"', path]).stdout
    if subject.splitlines() != listed:
        problems.append(f"{name}'s subject is not SHA256SUMS but for the record:\n{subject}")
    checked = subprocess.run(["sha256sum", "-c", "--strict", "-"], input=subject, text=True,
                             capture_output=True, cwd=signed, check=False)
    if checked.returncode != 0:
        problems.append(f"sha256sum -c of the subject: {checked.stdout}{checked.stderr}")
    if (record.get("_type"), record.get("predicateType")) != (STATEMENT, PREDICATE):
        problems.append(f"{name} is no in-toto Statement v1 of SLSA Provenance v1")
    definition = record.get("predicate", {}).get("buildDefinition", {})
    external = definition.get("externalParameters", {})
    tarball = f"{PACKAGE}-{version}.tar.gz"
    wanted = {"name": tarball, "digest": {"sha256": sha256_of(os.path.join(signed, tarball))}}
    if external.get("source") != wanted or external.get("version") != version or \
            external.get("sourceDateEpoch") != made["epoch"]:
        problems.append(f"{name}'s external parameters {external}")
    dsc = next(name for name in glibc_source(made["signed"]) if name.endswith(".dsc"))
    with open(os.path.join(made["signed"], dsc)) as text:
        glibc = re.search(r"^Version: (\S+)$", text.read(), re.M).group(1)
    problems += dependency_problems(definition.get("resolvedDependencies", []), glibc)
    problems += built_problems(definition.get("resolvedDependencies", []),
                               os.path.join(os.path.dirname(made["signed"]), "toolchains"))
    text = read(path).decode()
    problems += [f"{name} holds the folder {folder}" for folder in (work, SOURCE, made["signed"])
                 if folder in text]
    if not problems:
        print(f"{name}: its subject is SHA256SUMS, and its "
              f"{len(definition['resolvedDependencies'])} packages are this machine's")
    return problems


def sha256_of(path):
    return hashlib.sha256(read(path)).hexdigest()


# The annotation of glibc's packages, which the release fetches, not installs.
EMBEDDED = "fetched by tools/libc: the C library the Linux programs embed"


# The annotation of the source packages the Windows ARM64 runtime is built from.
BUILT = "built by tools/mingw-arm64: the runtime the Windows ARM64 programs embed"


def built_problems(dependencies, toolchains):
    """The source packages of the Windows ARM64 toolchain: mingw-w64 and
    LLVM's, each .dsc by the SHA-256 of the one the release built from, in
    its cache `toolchains`."""
    built = [entry for entry in dependencies
             if entry.get("annotations", {}).get("source") == BUILT]
    fetched = {os.path.basename(path): sha256_of(path)
               for path in glob.glob(os.path.join(toolchains, "source", "*", "*.dsc"))}
    names = sorted(re.sub(r"_.*", "", entry["name"]) for entry in built)
    problems = []
    if len(names) != 2 or names[0] != "llvm-toolchain-" + names[0].rsplit("-", 1)[-1] or \
            names[1] != "mingw-w64":
        problems.append(f"the record's Windows ARM64 sources are {names}, not LLVM's and "
                        "mingw-w64")
    if not fetched:
        # A release made elsewhere (KONSOLA_RELEASE_FROM) comes without them.
        print(f"the Windows ARM64 sources are not compared: none fetched in {toolchains}")
        return problems
    for entry in built:
        if fetched.get(entry["name"]) != entry.get("digest", {}).get("sha256"):
            problems.append(f"{entry['name']}: the record's SHA-256 "
                            f"{entry.get('digest', {}).get('sha256')}, the fetched one's "
                            f"{fetched.get(entry['name'])}")
    return problems


def dependency_problems(dependencies, glibc):
    """Each package at the version dpkg has installed, with the .deb's
    SHA-256 of the apt lists; the tools' packages among them; sorted; and
    glibc's .debs, of version `glibc`, for each architecture."""
    problems = []
    embedded = {(entry["name"], entry["uri"].split("arch=")[-1]): entry for entry in dependencies
                if entry.get("annotations", {}).get("source") == EMBEDDED}
    wanted = {(name, arch) for name in ("libc6-dev", "libc6") for arch, _, _ in ARCHITECTURES}
    if set(embedded) - {("linux-libc-dev", arch) for arch in ("all", "amd64", "arm64", "armhf")} \
            != wanted or any(not entry.get("digest", {}).get("sha256") or
                             f"@{urllib.parse.quote(glibc, safe='')}?" not in entry["uri"]
                             for (name, _), entry in embedded.items() if name != "linux-libc-dev"):
        problems.append(f"glibc's .debs in the record are {sorted(embedded)}, not libc6-dev and "
                        f"libc6 {glibc} of each architecture with their SHA-256 and "
                        "linux-libc-dev")
    dependencies = [entry for entry in dependencies
                    if entry.get("annotations", {}).get("source") not in (EMBEDDED, BUILT)]
    installed = dict(line.split("\t") for line in run(
        ["dpkg-query", "-W", "-f", "${Package}:${Architecture}\t${Version}\n"]).stdout.splitlines())
    named = []
    for entry in dependencies:
        found = re.fullmatch(r"pkg:deb/debian/([^@]+)@([^?]+)\?arch=(\S+)", entry.get("uri", ""))
        if not found:
            if entry.get("annotations", {}).get("source") != "no Debian package holds it":
                problems.append(f"a dependency of no package URL: {entry}")
            continue
        package, version, arch = found.groups()
        version = urllib.parse.unquote(version)
        named.append((package, version, arch, entry))
        if installed.get(f"{package}:{arch}") != version:
            problems.append(f"{package}:{arch} {version}: installed here is "
                            f"{installed.get(f'{package}:{arch}')}")
    # The apt lists' SHA-256 of each, asked of apt-cache at once.
    shown = run(["apt-cache", "show", "--no-all-versions"] + [
        f"{package}:{arch}={version}" if arch != "all" else f"{package}={version}"
        for package, version, arch, _ in named]).stdout
    served = {}
    for block in shown.split("\n\n"):
        fields = dict(re.findall(r"^([A-Za-z0-9-]+): (.*)$", block, re.M))
        if "SHA256" in fields:
            served[(fields["Package"], fields["Version"], fields["Architecture"])] = \
                fields["SHA256"]
    for package, version, arch, entry in named:
        said = entry.get("digest", {}).get("sha256")
        if served.get((package, version, arch)) != said:
            problems.append(f"{package} {version}: the record's SHA-256 {said}, the apt lists' "
                            f"{served.get((package, version, arch))}")
        if not said and entry.get("annotations", {}).get("source") is None:
            problems.append(f"{package} {version}: no SHA-256, and no word of where it came from")
    names = [package for package, _, _, _ in named]
    uris = [entry.get("uri", entry.get("name")) for entry in dependencies if "uri" in entry]
    if uris != sorted(uris):
        problems.append("the record's packages are not sorted")
    problems += [f"the record names no {package}, the package of {tool}"
                 for tool, package in RECORDED_TOOLS.items() if package not in names]
    return problems


CHECKS = {"checksums": check_checksums, "openpgp": check_openpgp,
          "authenticode": check_authenticode, "static_tarballs": check_static_tarballs,
          "rpm": check_rpm, "rpm_root": check_rpm_root, "source_tarball": check_source_tarball,
          "provenance": check_provenance, "keyless": check_keyless, "token": check_token,
          "apt_repository": check_apt_repository, "rpm_repository": check_rpm_repository}


def main():
    check, cmake, source, work, version = sys.argv[1:6]
    os.makedirs(work, exist_ok=True)
    if check == "make":
        for old in ("made.json", "not-made"):
            if os.path.exists(os.path.join(work, old)):
                os.remove(os.path.join(work, old))
        if os.environ.get("KONSOLA_RELEASE_FROM"):
            return copy_made(source, work, version, os.environ["KONSOLA_RELEASE_FROM"])
        return make(cmake, source, work, version)
    made = release_record.record(work)
    if not made:
        return 0
    problems = CHECKS[check](made, os.path.join(work, "check-" + check))
    return report.finish(problems)


if __name__ == "__main__":
    sys.exit(main())
