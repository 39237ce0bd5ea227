"""The MSI installer as a Windows user meets it, under Wine in the fresh
prefix of the environment's WINEPREFIX: made as `cmake --workflow --preset
windows` makes it (`cpack -G External` on this build), installed with
`msiexec /i ... /qn`, it puts both programs, the README for Windows, the
licence and the help in Polish and English into Program Files\\konsola, a
Start menu folder konsola with a shortcut to each program and one, Pomoc,
to the Polish help, and an entry in Programs and Features; the installed morvik answers
a transcript; an earlier version is replaced, the same version is not
installed twice, a downgrade is refused; `msiexec /x ... /qn` removes it all.

    msi_test.py --cpack CPACK --config CPackConfig.cmake --work DIR
                --wine WINE --wineserver WINESERVER --wait-for-all WAIT_FOR_ALL.EXE
                --cmake CMAKE --source DIR
                --version X.Y.Z --icon morvik=ICO --icon pellan=ICO
                --description morvik=TEXT --description pellan=TEXT
"""

import argparse
import glob
import os
import re
import shutil
import struct
import subprocess
import sys

PROGRAMS = ("morvik", "pellan")
# The Start menu's help: its name, and the page it opens.
HELP_SHORTCUT = "Pomoc"
HELP_PAGE = r"pomoc\index.html"
HELP_DESCRIPTION = "Pomoc programów morvik i pellan"
# What the installer puts into Program Files\konsola, by its path there and
# where CPack staged it.
INSTALLED = {"morvik.exe": "bin/morvik.exe", "pellan.exe": "bin/pellan.exe"}
INSTALLED.update({name: name for name in (
    "README.html", "LICENSE.txt", "pomoc/index.html", "pomoc/morvik.html", "pomoc/pellan.html",
    "help/index.html", "help/morvik.html", "help/pellan.html")})
OLDER = "0.9.0"
# A per-machine shortcut serves every user, so it names the profile for the
# shell to expand; Wine's msiexec reads the Shortcut table's WKDir as a folder
# only and leaves a property's value out of the .lnk.
WORKING_DIRECTORIES = (None, "%USERPROFILE%")
# Keys of HKEY_LOCAL_MACHINE (HKLM), the 64-bit view, as system.reg names them.
UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
PRODUCTS = r"Software\Classes\Installer\Products"
SHORTCUTS_VALUE = r"Software\konsola"
# Windows Installer's own codes, as Wine's exit status keeps their low byte.
ERROR_INSTALL_FAILURE = 1603
ERROR_PRODUCT_VERSION = 1638
TRANSCRIPT = "bad_tokens_and_recovery"
# Windows' code page for Polish, the installer's language, and the message an
# earlier version's installer stops with over a later one.
CODEPAGE = 1250
DOWNGRADE_MESSAGE = "Zainstalowana jest już nowsza wersja [ProductName]."


def run(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, check=False, **options)


def status_of(code):
    return code & 0xFF


class Installer:
    """One MSI made by cpack, with its product code and its staged files."""

    def __init__(self, args, name, version=None):
        self.work = os.path.join(args.work, name)
        shutil.rmtree(self.work, ignore_errors=True)
        options = []
        self.version = version or args.version
        if version:
            options = ["-R", version, "-D", f"CPACK_PACKAGE_FILE_NAME=konsola-{version}-win64"]
        made = run(args.cpack, "-G", "External", "--config", args.config, "-B", self.work,
                   *options)
        self.path = os.path.join(self.work, f"konsola-{self.version}-win64.msi")
        if made.returncode != 0 or not os.path.exists(self.path):
            raise SystemExit(f"cpack made no {self.path}:\n{made.stdout}{made.stderr}")
        # CPack stages the files under the package's name.
        stages = glob.glob(os.path.join(self.work, "_CPack_Packages", "*", "External",
                                        f"konsola-{self.version}-win64"))
        if len(stages) != 1:
            raise SystemExit(f"not one staging folder in {self.work}: {stages}")
        self.stage = stages[0]
        self.properties = dict(table(self.path, "Property"))
        self.product_code = self.properties["ProductCode"]


def table(msi, name):
    """The rows of one table, as msiinfo exports them: three heading lines,
    then one tab-separated line a row, in UTF-8 whatever the locale."""
    exported = run("msiinfo", "export", msi, name, encoding="utf-8")
    if exported.returncode != 0:
        raise SystemExit(f"msiinfo export {msi} {name}: {exported.stderr}")
    return [line.split("\t") for line in exported.stdout.splitlines()[3:]]


def check_tables(installer, args):
    """What Wine cannot show: the shortcuts' working directory is the property
    USERHOME, the shell's %USERPROFILE%; the texts are the version resource's,
    and Polish ones read back letter for letter, from a database in the Polish
    code page."""
    problems = []
    # msiinfo exports _ForceCodepage as its heading lines and "<code page>\t_ForceCodepage".
    exported = run("msiinfo", "export", installer.path, "_ForceCodepage", encoding="utf-8")
    codepage = exported.stdout.splitlines()[2:3]
    if codepage != [f"{CODEPAGE}\t_ForceCodepage"]:
        problems.append(f"the database's code page is {exported.stdout!r}, not {CODEPAGE}")
    conditions = table(installer.path, "LaunchCondition")
    if conditions != [["NOT WIX_DOWNGRADE_DETECTED", DOWNGRADE_MESSAGE]]:
        problems.append(f"the LaunchCondition table is {conditions}, not the downgrade message")
    expected = {"ALLUSERS": "1", "ProductName": "konsola", "ProductVersion": args.version,
                "Manufacturer": "the konsola authors", "ARPPRODUCTICON": "pellan.ico",
                "ARPNOMODIFY": "1", "USERHOME": "%USERPROFILE%"}
    for name, value in expected.items():
        if installer.properties.get(name) != value:
            problems.append(f"Property {name} is {installer.properties.get(name)!r}, not {value!r}")
    shortcuts = {row[0]: row for row in table(installer.path, "Shortcut")}
    for program in PROGRAMS:
        # Shortcut, Directory_, Name, Component_, Target, Arguments,
        # Description, Hotkey, Icon_, IconIndex, ShowCmd, WkDir
        row = shortcuts.get(f"{program}.lnk", [])[:12]
        want = [f"{program}.lnk", "MENUFOLDER", program, "shortcuts",
                f"[INSTALLDIR]{program}.exe", "", args.descriptions[program], "",
                f"{program}.ico", "0", "", "USERHOME"]
        if row != want:
            problems.append(f"the Shortcut row of {program} is\n  {row}\nnot\n  {want}")
    # The help's shortcut opens the page itself, in whatever opens HTML.
    row = shortcuts.get("help.lnk", [])[:12]
    want = ["help.lnk", "MENUFOLDER", HELP_SHORTCUT, "shortcuts", f"[INSTALLDIR]{HELP_PAGE}", "",
            HELP_DESCRIPTION, "", "", "", "", ""]
    if row != want:
        problems.append(f"the Shortcut row of the help is\n  {row}\nnot\n  {want}")
    return problems


class Prefix:
    def __init__(self, args):
        self.args = args
        self.root = os.environ["WINEPREFIX"]
        self.drive_c = os.path.join(self.root, "drive_c")
        # Nothing here may reach the desktop of the machine the tests run on:
        # winemenubuilder would copy the shortcuts into its menus.
        overrides = os.environ.get("WINEDLLOVERRIDES", "")
        self.env = dict(os.environ, WINEDLLOVERRIDES=f"{overrides};winemenubuilder.exe=d")
        self.serving = False

    def start_server(self):
        """The prefix's server, kept running (-p) until end_server(), so that
        every program the test starts meets a server that runs. One that Wine
        starts ends as its last program ends, and a program starting in that
        moment is reset (it ends with 1 and `recvmsg: Connection reset by
        peer`). Wine's services start with the server's first program and
        keep its standard error: that one writes into a file, so that no
        pipe of a later one stays open; so does the server's own."""
        if self.serving:
            return
        os.makedirs(self.args.work, exist_ok=True)
        log = os.path.join(self.args.work, "wine-start.log")
        # With Wine's own errors, which a failed start then shows.
        env = dict(self.env, WINEDEBUG="-all,err+all")
        with open(log, "wb") as output:
            for command in ([self.args.wineserver, "-p"], [self.args.wine, "cmd", "/c", "exit"]):
                status = subprocess.run(command, env=env, stdout=output, stderr=output,
                                        check=False).returncode
                if status != 0:
                    break
        if status != 0:
            with open(log, encoding="utf-8", errors="replace") as output:
                raise SystemExit(f"Wine did not start: {' '.join(command)} ended with {status}:\n"
                                 f"{output.read()}")
        self.serving = True

    def end_server(self):
        """Ends the server and what it still runs, Wine's own services, and
        waits until it has ended, having written the registry out. Fails when
        no server runs, which is as good."""
        run(self.args.wineserver, "-k", env=self.env)
        run(self.args.wineserver, "-w", env=self.env)
        self.serving = False

    def wine(self, *command, **options):
        return run(self.args.wine, *command, env=self.env, **options)

    def msiexec(self, action, installer):
        # From the installer's folder, by its name, as a user runs it where it
        # was downloaded. Wine 8's msiexec takes a Unix path for one relative
        # to the current folder, and where the two together pass some 266
        # characters it overruns a buffer and crashes, as in a deep build
        # folder (a dh build's nested tree). wait_for_all.exe returns once
        # msiexec and everything it started have ended.
        self.start_server()
        return self.wine(self.args.wait_for_all, "msiexec", action,
                         os.path.basename(installer.path), "/qn",
                         cwd=os.path.dirname(installer.path))

    def registry(self):
        """HKEY_LOCAL_MACHINE as the prefix's system.reg holds it once the
        server has ended and written it out: each key, in lower case, with
        its values."""
        self.end_server()
        keys = {}
        values = None
        with open(os.path.join(self.root, "system.reg"), encoding="utf-8") as file:
            for line in file:
                section = re.match(r"\[(.*)\] \d+$", line)
                if section:
                    values = keys.setdefault(unescape(section[1]).lower(), {})
                    continue
                value = re.match(r'"((?:[^"\\]|\\.)*)"=(.*)$', line)
                if value and values is not None:
                    values[unescape(value[1])] = registry_value(value[2])
        return keys

    def menu_folders(self):
        """Every Start menu folder named konsola: the machine's, or, where
        Wine puts a per-machine install's, the user's."""
        wanted = os.path.join("Start Menu", "Programs", "konsola")
        return sorted(folder for folder, _, _ in os.walk(self.drive_c)
                      if folder.endswith(os.sep + wanted))

    def state(self, product_codes):
        """What the installer put into the prefix, as a user and Programs and
        Features see it."""
        install_dir = os.path.join(self.drive_c, "Program Files", "konsola")
        files = files_in(install_dir)
        menus = {}
        for folder in self.menu_folders():
            menus[os.path.relpath(folder, self.drive_c)] = {
                name: shortcut(data) if isinstance(data, bytes) else data
                for name, data in files_in(folder).items()}
        registry = self.registry()
        entries = {}
        for code in product_codes:
            entries[code] = {
                "uninstall": registry.get(f"{UNINSTALL}\\{code}".lower()),
                "product": registry.get(f"{PRODUCTS}\\{packed(code)}".lower()),
                "icons": self.cached_icons(code),
            }
        uninstall = UNINSTALL.lower() + "\\"
        return {"install_dir": os.path.isdir(install_dir), "files": files, "menus": menus,
                "uninstall": sorted(key[len(uninstall):].upper() for key in registry
                                    if key.startswith(uninstall)
                                    and "\\" not in key[len(uninstall):]),
                "entries": entries, "shortcuts_value": registry.get(SHORTCUTS_VALUE.lower())}

    def cached_icons(self, code):
        folder = os.path.join(self.drive_c, "windows", "Installer", code)
        if not os.path.isdir(folder):
            return None
        return files_in(folder)


def files_in(top):
    """The bytes of each file under `top`, by its path there; a link, to a
    file or a folder, as the text of its target, neither read nor entered.
    A prefix's users/<user>/Desktop, Documents and the like are links to the
    home folder, which may hold this build, and so this prefix, again."""
    files = {}
    for folder, folders, names in os.walk(top):
        for name in folders + names:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                files[os.path.relpath(path, top)] = f"a link to {os.readlink(path)}"
            elif name in names:
                with open(path, "rb") as file:
                    files[os.path.relpath(path, top)] = file.read()
    return dict(sorted(files.items()))


def unescape(text):
    return re.sub(r"\\(.)", r"\1", text)


def registry_value(text):
    """A value as Wine writes it: a string, str(2): an expandable one, or a
    dword; anything else as it is written."""
    found = re.match(r'(?:str\(2\):)?"(.*)"$', text)
    if found:
        return unescape(found[1])
    if text.startswith("dword:"):
        return int(text[6:], 16)
    return text


def packed(code):
    """A product code as Windows Installer's registry keys spell it: each of
    the first three groups reversed, each later byte's two digits swapped."""
    digits = code.strip("{}").replace("-", "")
    swapped = "".join(digits[i + 1] + digits[i] for i in range(16, 32, 2))
    return digits[7::-1] + digits[11:7:-1] + digits[15:11:-1] + swapped


def shortcut(data):
    """The fields of a .lnk file (the Shell Link Binary File Format) that a
    user meets: the target, the working directory, the icon, how the window
    is shown, the description."""
    flags = struct.unpack_from("<I", data, 0x14)[0]
    icon_index, show = struct.unpack_from("<iI", data, 0x38)
    fields = {"icon_index": icon_index, "show": show, "target": None}
    offset = 0x4C
    if flags & 0x1:  # HasLinkTargetIDList
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    if flags & 0x2:  # HasLinkInfo: the target's local path
        size, _, _, _, base = struct.unpack_from("<5I", data, offset)
        end = data.index(b"\0", offset + base)
        fields["target"] = data[offset + base:end].decode("cp1252")
        offset += size
    names = ("description", "relative_path", "working_directory", "arguments", "icon")
    wide = flags & 0x80
    for bit, name in enumerate(names):
        fields[name] = None
        if flags & (0x4 << bit):
            count = struct.unpack_from("<H", data, offset)[0]
            offset += 2
            size = count * 2 if wide else count
            text = data[offset:offset + size].decode("utf-16-le" if wide else "cp1252")
            fields[name] = text.rstrip("\0")
            offset += size
    return fields


def expected_state(installer, args):
    files = {}
    for name, staged in INSTALLED.items():
        with open(os.path.join(installer.stage, staged), "rb") as file:
            files[os.path.normpath(name)] = file.read()
    # The notices of what the programs embed, in licenses\ as staged.
    notices = os.path.join(installer.stage, "licenses")
    for name in sorted(os.listdir(notices)) if os.path.isdir(notices) else ():
        with open(os.path.join(notices, name), "rb") as file:
            files[os.path.join("licenses", name)] = file.read()
    code = installer.product_code
    icon_cache = f"C:\\windows\\Installer\\{code}\\"
    icons = {}
    for program in PROGRAMS:
        with open(args.icons[program], "rb") as file:
            icons[f"{program}.ico"] = file.read()
    return files, code, icon_cache, icons


def check_installed(state, installer, args, before):
    """The whole of what one installed version must leave."""
    problems = []
    files, code, icon_cache, icons = expected_state(installer, args)
    if state["files"] != files:
        problems.append(f"Program Files\\konsola holds {sorted(state['files'])}, "
                        f"not {sorted(files)} as staged")
    if len(state["menus"]) != 1:
        problems.append(f"not one Start menu folder konsola: {sorted(state['menus'])}")
    for folder, links in state["menus"].items():
        if sorted(links) != sorted([f"{program}.lnk" for program in PROGRAMS]
                                   + [f"{HELP_SHORTCUT}.lnk"]):
            problems.append(f"{folder} holds {sorted(links)}")
            continue
        help_link = links[f"{HELP_SHORTCUT}.lnk"]
        want = {"target": f"C:\\Program Files\\konsola\\{HELP_PAGE}",
                "description": HELP_DESCRIPTION, "arguments": None}
        got = {name: help_link[name] for name in want}
        if got != want:
            problems.append(f"{folder}\\{HELP_SHORTCUT}.lnk is\n  {got}\nnot\n  {want}")
        for program in PROGRAMS:
            link = links[f"{program}.lnk"]
            want = {"target": f"C:\\Program Files\\konsola\\{program}.exe",
                    "description": args.descriptions[program],
                    "icon": f"{icon_cache}{program}.ico", "icon_index": 0,
                    # SW_SHOWNORMAL: the console window as it opens.
                    "show": 1, "relative_path": None, "arguments": None}
            got = {name: link[name] for name in want}
            if got != want:
                problems.append(f"{folder}\\{program}.lnk is\n  {got}\nnot\n  {want}")
            if link["working_directory"] not in WORKING_DIRECTORIES:
                problems.append(f"{program}.lnk starts in {link['working_directory']!r}")
    if state["uninstall"] != sorted(before["uninstall"] + [code]):
        problems.append(f"Programs and Features lists {state['uninstall']}, "
                        f"not {before['uninstall']} and {code}")
    entry = state["entries"][code]
    uninstall = entry["uninstall"] or {}
    want = {"DisplayName": "konsola", "DisplayVersion": installer.version,
            "Publisher": "the konsola authors", "UninstallString": f"MsiExec.exe /X{code}",
            "WindowsInstaller": 1, "NoModify": 1}
    got = {name: uninstall.get(name) for name in want}
    if got != want:
        problems.append(f"the uninstall entry of {code} is\n  {got}\nnot\n  {want}")
    # Programs and Features takes an installer's icon from its product key.
    product_icon = (entry["product"] or {}).get("ProductIcon")
    if product_icon != f"{icon_cache}pellan.ico":
        problems.append(f"the product's icon is {product_icon!r}")
    if entry["icons"] != icons:
        problems.append(f"{icon_cache} holds {sorted(entry['icons'] or [])}, not the build's icons")
    if state["shortcuts_value"] != {"shortcuts": 1}:
        problems.append(f"{SHORTCUTS_VALUE} holds {state['shortcuts_value']}")
    return problems


def installed_part(state):
    """The state without where the installer was last started from, which
    Wine updates when it takes another build for the installed product."""
    entries = {}
    for code, entry in state["entries"].items():
        uninstall = entry["uninstall"] and dict(entry["uninstall"], InstallSource=None)
        entries[code] = dict(entry, uninstall=uninstall)
    return dict(state, entries=entries)


def check_removed(state, codes, before):
    problems = []
    if state["install_dir"] or state["files"]:
        problems.append(f"Program Files\\konsola is left, with {sorted(state['files'])}")
    if state["menus"]:
        problems.append(f"the Start menu folders are left: {sorted(state['menus'])}")
    if state["uninstall"] != before["uninstall"]:
        problems.append(f"Programs and Features lists {state['uninstall']}, "
                        f"not {before['uninstall']} as before")
    for code in codes:
        if any(state["entries"][code].values()):
            problems.append(f"the product {code} is left in the registry or the icon cache")
    if state["shortcuts_value"] is not None:
        problems.append(f"{SHORTCUTS_VALUE} is left")
    return problems


def registry_left(before, after, codes):
    """What the install left in HKLM: a key that was not there before and
    holds values, or any key or value naming the product, its codes or its
    files. Windows Installer's own empty keys stay, as on Windows; the rest
    of Wine's registry changes as it runs."""
    names = ["konsola"] + [code.strip("{}").lower() for code in codes]
    names += [packed(code).lower() for code in codes]
    problems = []
    for key, values in sorted(after.items()):
        if key not in before and values:
            problems.append(f"HKLM\\{key} is left: {values}")
        elif any(name in key for name in names):
            problems.append(f"HKLM\\{key} is left")
        for value, data in values.items():
            if any(name in f"{value}={data}".lower() for name in names):
                problems.append(f"HKLM\\{key} holds {value}={data!r}")
    return problems


def show(title, state):
    print(f"{title}:")
    print("  Program Files\\konsola:", *(state["files"] or ["(none)"]))
    for folder, links in state["menus"].items():
        print(f"  {folder}:")
        for name, link in links.items():
            print(f"    {name}: {link}")
    print(f"  HKLM\\{UNINSTALL}:", *(state["uninstall"] or ["(nothing)"]))
    for code, entry in state["entries"].items():
        if entry["uninstall"]:
            print(f"    {code}:", {name: entry["uninstall"][name] for name in
                                    ("DisplayName", "DisplayVersion", "Publisher",
                                     "UninstallString") if name in entry["uninstall"]})
        if entry["product"]:
            print(f"  HKLM\\{PRODUCTS}\\{packed(code)}:",
                  {"ProductName": entry["product"].get("ProductName"),
                   "ProductIcon": entry["product"].get("ProductIcon")})
        if entry["icons"]:
            print(f"  C:\\windows\\Installer\\{code}:", *entry["icons"])
    print(f"  HKLM\\{SHORTCUTS_VALUE}:", state["shortcuts_value"])


def run_transcript(prefix, args):
    program = os.path.join(prefix.drive_c, "Program Files", "konsola", "morvik.exe")
    prefix.start_server()
    ran = run(args.cmake, f"-DPROGRAM={program}",
              f"-DCASE={os.path.join(args.source, 'tests', 'transcripts', 'morvik', TRANSCRIPT)}",
              f"-DWORK={os.path.join(args.work, 'transcript')}", "-DWINDOWS_TEXT=ON",
              "-DIGNORE_FORM_FEEDS=ON", f"-DEMULATOR={args.wine}",
              "-P", os.path.join(args.source, "tests", "lib", "run_transcript.cmake"), env=prefix.env)
    if ran.returncode != 0:
        return [f"the installed morvik.exe fails {TRANSCRIPT}:\n{ran.stdout}{ran.stderr}"]
    print(f"the installed morvik.exe answers {TRANSCRIPT} as expected")
    return []


def expect_status(what, ran, codes):
    if status_of(ran.returncode) not in [status_of(code) for code in codes]:
        return [f"{what}: status {ran.returncode}, not {codes}\n{ran.stdout}{ran.stderr}"]
    return []


def steps(prefix, args):
    current = Installer(args, "current")
    # Another build of the same version: its own package code, the same product.
    rebuilt = Installer(args, "rebuilt")
    older = Installer(args, "older", OLDER)
    codes = [older.product_code, current.product_code]
    if rebuilt.product_code != current.product_code or older.product_code == current.product_code:
        return [f"product codes: {current.product_code}, rebuilt {rebuilt.product_code}, "
                f"{OLDER} {older.product_code}"]
    problems = check_tables(current, args)
    before = prefix.state(codes)
    before_registry = prefix.registry()

    ran = prefix.msiexec("/i", older)
    problems += expect_status(f"installing {OLDER}", ran, [0])
    state = prefix.state(codes)
    if state["uninstall"] != sorted(before["uninstall"] + [older.product_code]):
        problems.append(f"after installing {OLDER} Programs and Features lists "
                        f"{state['uninstall']}")

    # The later version replaces the earlier one.
    ran = prefix.msiexec("/i", current)
    problems += expect_status(f"installing {args.version} over {OLDER}", ran, [0])
    installed = prefix.state(codes)
    show(f"after msiexec /i konsola-{args.version}-win64.msi /qn (over {OLDER})", installed)
    problems += check_installed(installed, current, args, before)
    problems += run_transcript(prefix, args)

    # The same version again is the installed product: the same file runs in
    # maintenance and changes nothing; another build of it is turned away on
    # Windows (1638), taken for the installed product by Wine. An earlier
    # version is refused by the MajorUpgrade's launch condition.
    for what, installer, statuses in (("the same MSI again", current, [0]),
                                      ("another build of the same version", rebuilt,
                                       [0, ERROR_PRODUCT_VERSION]),
                                      (f"the earlier {OLDER}", older, [ERROR_INSTALL_FAILURE])):
        ran = prefix.msiexec("/i", installer)
        problems += expect_status(f"installing {what}", ran, statuses)
        if installed_part(prefix.state(codes)) != installed_part(installed):
            problems.append(f"installing {what} changed what was installed")
        else:
            print(f"installing {what}: status {ran.returncode}, nothing changed")

    ran = prefix.msiexec("/x", current)
    problems += expect_status("msiexec /x", ran, [0])
    removed = prefix.state(codes)
    show(f"after msiexec /x konsola-{args.version}-win64.msi /qn", removed)
    problems += check_removed(removed, codes, before)
    problems += registry_left(before_registry, prefix.registry(),
                              codes + [current.properties["UpgradeCode"]])
    return problems


def pair(text):
    name, _, value = text.partition("=")
    return name, value


def main():
    parser = argparse.ArgumentParser()
    for option in ("cpack", "config", "work", "wine", "wineserver", "wait-for-all", "cmake",
                   "source", "version"):
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--icon", type=pair, action="append", required=True)
    parser.add_argument("--description", type=pair, action="append", required=True)
    args = parser.parse_args()
    args.icons, args.descriptions = dict(args.icon), dict(args.description)
    prefix = Prefix(args)
    try:
        problems = steps(prefix, args)
    finally:
        # Nothing of the prefix outlives the test.
        prefix.end_server()
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
