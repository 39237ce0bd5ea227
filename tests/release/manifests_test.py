"""The winget and Scoop manifests of the release that release.make made,
checked as their repositories' own checks and their users' tools read them.

    manifests_test.py <schemas dir> <work dir>

<schemas dir> holds the official schemas: winget's four of ManifestVersion
1.28.0 and Scoop's. <work dir> is release.make's (release_test.py); the
manifests are those of its signed run, which was given an address.

Each manifest is validated with python3-jsonschema against its schema, and
its first line must name that schema. Beyond the schemas, as the release's
own files say:
  - the MSI's ProductCode and UpgradeCode, read with `msiinfo export Property`;
  - every hash, against SHA256SUMS and the file itself; every address, the
    file's name under the release's address;
  - every nested file of the ZIP installer and every `bin` of Scoop's, in the
    ZIP's own listing, with the command it is known by;
  - Scoop's checkver finds the version in SHA256SUMS, and its autoupdate,
    given this version, gives back this release's address, folder and hash.
The check is proved on planted faults: a manifest with another ProductCode,
ones naming a program that the ZIP lacks, and one that its schema refuses
must each fail.
"""
import copy
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import zipfile

import made as release_record
import report

PACKAGE = "konsola"
PROGRAMS = ("morvik", "pellan")
IDENTIFIER = f"{PACKAGE}.{PACKAGE}"
MANIFEST_VERSION = "1.28.0"
# Each winget manifest by its file name's end: its type, and its schema's file.
WINGET_FILES = {
    ".yaml": "version",
    ".installer.yaml": "installer",
    ".locale.en-US.yaml": "defaultLocale",
    ".locale.pl-PL.yaml": "locale",
}
SCOOP_SCHEMA = "scoop-schema.json"
# Each Windows of the release: winget's name of its architecture, Scoop's
# (None for the top level's, every other machine's), and the end of its
# files' names.
WINDOWS = (("x64", None, "win64"), ("arm64", "arm64", "win-arm64"))


def schema_file(kind):
    return f"manifest.{kind}.{MANIFEST_VERSION}.json"


def read(path):
    with open(path, "rb") as file:
        return file.read()


def msi_properties(msi):
    done = subprocess.run(["msiinfo", "export", msi, "Property"], capture_output=True,
                          text=True, check=True)
    return dict(row.split("\t", 1) for row in done.stdout.splitlines()[3:] if "\t" in row)


def scoop_regex(template, substitutions):
    """A Scoop hash or version pattern as Scoop reads it: its hash templates
    as patterns, and its variables as the literal texts they stand for."""
    pattern = template.replace("$sha256", "([a-fA-F0-9]{64})")
    for name, value in substitutions.items():
        pattern = pattern.replace(name, re.escape(value))
    return pattern


class Release:
    """What the manifests are checked against: the release's own files."""

    def __init__(self, made, suffix):
        self.folder, self.version = made["signed"], made["version"]
        self.address = made["download_url"]
        self.msi = f"{PACKAGE}-{self.version}-{suffix}.msi"
        self.zip = f"{PACKAGE}-{self.version}-{suffix}.zip"
        self.sums_text = read(os.path.join(self.folder, "SHA256SUMS")).decode()
        self.sums = {line[66:]: line[:64] for line in self.sums_text.splitlines()}
        self.properties = msi_properties(os.path.join(self.folder, self.msi))
        with zipfile.ZipFile(os.path.join(self.folder, self.zip)) as archive:
            self.listing = set(archive.namelist())

    def hash_problems(self, what, name, digest):
        """`digest` must be the file's, in SHA256SUMS and of its bytes."""
        problems = []
        actual = hashlib.sha256(read(os.path.join(self.folder, name))).hexdigest()
        if not isinstance(digest, str) or digest.lower() != self.sums.get(name) or \
                digest.lower() != actual:
            problems.append(f"{what}: hash {digest} of {name}, which SHA256SUMS gives as "
                            f"{self.sums.get(name)} and its bytes as {actual}")
        return problems


def validate(document, schema, what):
    import jsonschema
    validator = jsonschema.Draft7Validator(schema, format_checker=jsonschema.FormatChecker())
    return [f"{what}: {'/'.join(str(part) for part in error.absolute_path) or '(top)'}: "
            f"{error.message}" for error in validator.iter_errors(document)]


def winget_problems(manifests, releases, schemas):
    """`manifests`: each winget file's name, first line and loaded content;
    `releases`, the files of each Windows by winget's architecture."""
    problems = []
    release = releases["x64"]
    wanted = {IDENTIFIER + end: kind for end, kind in WINGET_FILES.items()}
    if sorted(manifests) != sorted(wanted):
        return [f"winget: the files {sorted(manifests)}, not {sorted(wanted)}"]
    by_kind = {}
    for name, (first_line, manifest) in sorted(manifests.items()):
        kind = wanted[name]
        by_kind[kind] = manifest
        schema = schemas[schema_file(kind)]
        if first_line != f"# yaml-language-server: $schema={schema['$id']}":
            problems.append(f"{name}: its first line is {first_line!r}, not of {schema['$id']}")
        problems += validate(manifest, schema, name)
        if not isinstance(manifest, dict):
            continue
        fields = {key: manifest.get(key) for key in ("PackageIdentifier", "PackageVersion",
                                                     "ManifestType", "ManifestVersion")}
        if fields != {"PackageIdentifier": IDENTIFIER, "PackageVersion": release.version,
                      "ManifestType": kind, "ManifestVersion": MANIFEST_VERSION}:
            problems.append(f"{name}: {fields}")
    if problems:
        return problems
    installer = by_kind["installer"]
    by_type = {(entry.get("Architecture"), entry.get("InstallerType")): entry
               for entry in installer["Installers"]}
    wanted = sorted((arch, kind) for arch in releases for kind in ("msi", "zip"))
    if sorted(by_type, key=str) != wanted or len(installer["Installers"]) != len(wanted):
        return problems + [f"installer: the installers {sorted(by_type, key=str)}, not the MSI "
                           f"and the ZIP of each of {sorted(releases)}"]
    for arch, files in sorted(releases.items()):
        problems += installer_problems(by_type[(arch, "msi")], by_type[(arch, "zip")], arch,
                                       files)
    default, polish = by_kind["defaultLocale"], by_kind["locale"]
    if (default.get("PackageLocale"), polish.get("PackageLocale")) != ("en-US", "pl-PL") or \
            by_kind["version"].get("DefaultLocale") != "en-US":
        problems.append("the locales are not en-US, the default, and pl-PL")
    for field in ("ShortDescription", "Description"):
        if default.get(field) == polish.get(field) or \
                not re.search("[ąćęłńóśźż]", polish.get(field) or ""):
            problems.append(f"locale.pl-PL: {field} is no Polish text of its own")
    return problems


def installer_problems(msi, archive, arch, release):
    """The MSI's and the ZIP's entries of the installer manifest for `arch`."""
    problems = []
    for entry, name in ((msi, release.msi), (archive, release.zip)):
        if entry.get("InstallerUrl") != f"{release.address}/{name}":
            problems.append(f"installer: {entry.get('InstallerUrl')}, not {name} at "
                            f"{release.address}")
        problems += release.hash_problems("installer", name, entry.get("InstallerSha256"))
        if entry.get("Architecture") != arch:
            problems.append(f"installer: {name} for {entry.get('Architecture')}, not {arch}")
    codes = {"ProductCode": msi.get("ProductCode"),
             "UpgradeCode": [item.get("UpgradeCode")
                             for item in msi.get("AppsAndFeaturesEntries") or []]}
    wanted_codes = {"ProductCode": release.properties.get("ProductCode"),
                    "UpgradeCode": [release.properties.get("UpgradeCode")]}
    if codes != wanted_codes:
        problems.append(f"installer: the MSI's codes {codes}, but msiinfo reads {wanted_codes}")
    # The MSI installs per machine (InstallScope="perMachine").
    if (msi.get("Scope"), msi.get("ElevationRequirement")) != ("machine", "elevationRequired"):
        problems.append(f"installer: the MSI's Scope {msi.get('Scope')} and "
                        f"ElevationRequirement {msi.get('ElevationRequirement')}")
    if archive.get("NestedInstallerType") != "portable":
        problems.append(f"installer: the ZIP's nested type {archive.get('NestedInstallerType')}")
    nested = {item.get("PortableCommandAlias"): item.get("RelativeFilePath")
              for item in archive.get("NestedInstallerFiles") or []}
    problems += program_problems("installer: NestedInstallerFiles", nested, "", release)
    return problems


def program_problems(what, programs, folder, release):
    """`programs`: each command's path, Windows' way, under `folder` of the
    ZIP: both programs, each its own name, each in the ZIP's listing."""
    problems = []
    if sorted(programs) != sorted(PROGRAMS):
        problems.append(f"{what}: the commands {sorted(programs, key=str)}, not {PROGRAMS}")
    for command, path in sorted(programs.items(), key=str):
        inside = folder + str(path).replace("\\", "/")
        if inside not in release.listing:
            problems.append(f"{what}: {path} is not in {release.zip}, which holds "
                            f"{sorted(release.listing)}")
        elif os.path.basename(inside) != f"{command}.exe":
            problems.append(f"{what}: {command} is {path}")
    return problems


def scoop_problems(manifest, releases, schema):
    problems = validate(manifest, schema, "scoop")
    if problems or not isinstance(manifest, dict):
        return problems
    # The top level is the x64 ZIP's; each other architecture's entry, and
    # its autoupdate's, name that one's ZIP in the same way.
    for arch, scoop, _ in WINDOWS:
        if scoop is None:
            problems += scoop_top_problems(manifest, releases[arch])
            continue
        entry = dict(manifest, **(manifest.get("architecture") or {}).get(scoop, {}))
        update = manifest.get("autoupdate") or {}
        entry["autoupdate"] = dict(update,
                                   **(update.get("architecture") or {}).get(scoop, {}))
        problems += [f"{problem} (architecture {scoop})"
                     for problem in scoop_top_problems(entry, releases[arch])]
    return problems


def scoop_top_problems(manifest, release):
    problems = []
    if manifest.get("version") != release.version:
        problems.append(f"scoop: version {manifest.get('version')}")
    if manifest.get("url") != f"{release.address}/{release.zip}":
        problems.append(f"scoop: url {manifest.get('url')}")
    problems += release.hash_problems("scoop", release.zip, manifest.get("hash"))
    folder = manifest.get("extract_dir")
    if not isinstance(folder, str) or \
            not any(name.startswith(f"{folder}/") for name in release.listing):
        problems.append(f"scoop: extract_dir {folder} is no folder of {release.zip}")
        folder = ""
    bins = manifest.get("bin")
    bins = [bins] if isinstance(bins, str) else bins or []
    problems += program_problems("scoop: bin", {os.path.basename(str(path).replace("\\", "/"))
                                                .removesuffix(".exe"): path for path in bins},
                                 folder + "/", release)
    # Scoop's checkver reads the version from SHA256SUMS at the address.
    checkver = manifest.get("checkver") or {}
    found = re.search(checkver.get("regex", "(?!)"), release.sums_text)
    if checkver.get("url") != f"{release.address}/SHA256SUMS" or \
            not found or found.group(1) != release.version:
        problems.append(f"scoop: checkver {checkver} finds {found and found.group(1)} in "
                        f"SHA256SUMS, not {release.version}")
    # Its autoupdate, given this very version, must give back this release.
    update = manifest.get("autoupdate") or {}

    def updated(text):
        return str(text).replace("$version", release.version)

    if updated(update.get("url")) != manifest.get("url") or \
            updated(update.get("extract_dir")) != folder:
        problems.append(f"scoop: autoupdate's url and extract_dir for {release.version} are "
                        f"{updated(update.get('url'))} and {updated(update.get('extract_dir'))}")
    hashing = update.get("hash") or {}
    url = updated(update.get("url"))
    base, basename = url.rsplit("/", 1)
    if str(hashing.get("url")).replace("$baseurl", base) != f"{release.address}/SHA256SUMS":
        problems.append(f"scoop: autoupdate's hash is read from {hashing.get('url')}")
    found = re.search(scoop_regex(hashing.get("regex", "(?!)"), {"$basename": basename}),
                      release.sums_text)
    if not found or found.group(1) != release.sums.get(release.zip):
        problems.append(f"scoop: autoupdate's hash regex finds {found and found.group(1)} in "
                        f"SHA256SUMS, not the ZIP's hash")
    return problems


def load_winget(folder):
    import yaml
    manifests = {}
    for name in sorted(os.listdir(folder)):
        text = read(os.path.join(folder, name)).decode()
        manifests[name] = (text.split("\n", 1)[0], yaml.safe_load(text))
    return manifests


def planted(winget, scoop, release):
    """Each planted fault by its name, with the manifests it is in."""
    faults = {}
    installer_name = IDENTIFIER + ".installer.yaml"

    def changed_installer(change):
        manifests = copy.deepcopy(winget)
        first_line, manifest = manifests[installer_name]
        for entry in manifest["Installers"]:
            change(entry)
        return manifests, scoop

    def product_code(entry):
        if entry.get("InstallerType") == "msi":
            entry["ProductCode"] = "{" + str(release.properties["UpgradeCode"]).strip("{}") + "}"

    def missing_program(entry):
        for item in entry.get("NestedInstallerFiles") or []:
            if item.get("PortableCommandAlias") == "pellan":
                item["RelativeFilePath"] = item["RelativeFilePath"].replace("pellan", "pellam")

    def unknown_scope(entry):
        entry["Scope"] = "everyone"

    faults["a Scope that winget's schema does not know"] = changed_installer(unknown_scope)
    faults["another ProductCode (the UpgradeCode) in the installer manifest"] = \
        changed_installer(product_code)
    faults["a nested file the ZIP lacks"] = changed_installer(missing_program)
    lacking = copy.deepcopy(scoop)
    lacking["bin"] = [path.replace("morvik", "morwik") for path in lacking["bin"]]
    faults["a Scoop bin the ZIP lacks"] = (winget, lacking)
    return faults


def main():
    schemas_folder, work = sys.argv[1:3]
    made = release_record.record(work)
    if not made:
        return 0
    names = [schema_file(kind) for kind in WINGET_FILES.values()] + [SCOOP_SCHEMA]
    lacking = [name for name in names if not os.path.exists(os.path.join(schemas_folder, name))]
    if lacking:
        # The source carries them: one missing is a fault of the tree.
        print(f"no {', '.join(lacking)} in {schemas_folder}", file=sys.stderr)
        return 1
    try:
        import jsonschema  # noqa: F401
        import yaml  # noqa: F401
    except ImportError as error:
        print(f"skipped: {error} (Debian packages python3-jsonschema and python3-yaml)")
        return 0
    if not shutil.which("msiinfo"):
        print("skipped: no msiinfo (Debian package msitools)")
        return 0
    schemas = {}
    for name in names:
        with open(os.path.join(schemas_folder, name)) as file:
            schemas[name] = json.load(file)
    releases = {arch: Release(made, suffix) for arch, _, suffix in WINDOWS}
    release = releases["x64"]
    version = made["version"]
    winget_folder = os.path.join(release.folder, "winget", "manifests", PACKAGE[0], PACKAGE,
                                 PACKAGE, version)
    scoop_path = os.path.join(release.folder, "scoop", f"{PACKAGE}.json")
    problems = []
    for path in (winget_folder, scoop_path):
        if not os.path.exists(path):
            problems.append(f"the release has no {os.path.relpath(path, release.folder)}")
    if problems:
        for problem in problems:
            print("FAIL:", problem)
        return 1
    winget = load_winget(winget_folder)
    with open(scoop_path, encoding="utf-8") as file:
        scoop = json.load(file)

    def check(winget, scoop):
        return winget_problems(winget, releases, schemas) + \
            scoop_problems(scoop, releases, schemas[SCOOP_SCHEMA])

    problems = check(winget, scoop)
    print(f"winget ({', '.join(sorted(winget))}) and scoop/{PACKAGE}.json: "
          f"{len(problems)} problems")
    for fault, (bad_winget, bad_scoop) in planted(winget, scoop, release).items():
        found = check(bad_winget, bad_scoop)
        print(f"planted, {fault}: " + ("; ".join(found) if found else "passed"))
        if not found:
            problems.append(f"the check took the manifests with {fault}")
    return report.finish(problems)


if __name__ == "__main__":
    sys.exit(main())
