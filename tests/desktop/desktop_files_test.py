"""What a Linux desktop reads about the programs, as `cmake --install` puts it
into a prefix of its own: the desktop entries, the icons and the AppStream
metainfo.

    desktop_files_test.py fields <cmake> <build dir> <source dir> <work dir>
        every key of each entry and every element of each metainfo, against
        the texts below and the changelog, and what they name: the program
        in bin, the icon in the hicolor theme, the entry the metainfo launches
    desktop_files_test.py desktop-file-validate ...
    desktop_files_test.py appstreamcli ...
        the platforms' own checkers, which must report nothing at any level
"""

import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import changelog

# Each entry's keys, Comment[pl] the version resource's description; ID stands
# for the program's reverse-DNS ID.
ENTRIES = {
    "morvik": {
        "Type": "Application",
        "Version": "1.4",
        "Name": "morvik",
        "Name[pl]": "morvik",
        "GenericName": "Calculator",
        "GenericName[pl]": "Kalkulator",
        "Comment": "Console calculator: two-number operations, the largest number, "
                   "areas of figures",
        "Comment[pl]": "Kalkulator konsolowy: działania na dwóch liczbach, największa liczba, "
                       "pola figur",
        "Keywords": "calculator;arithmetic;largest number;area;geometry;console;",
        "Keywords[pl]": "kalkulator;działania;największa liczba;pole;geometria;konsola;",
        "Exec": "morvik",
        "Icon": "ID",
        "Terminal": "true",
        "Categories": "Utility;Calculator;ConsoleOnly;",
    },
    "pellan": {
        "Type": "Application",
        "Version": "1.4",
        "Name": "pellan",
        "Name[pl]": "pellan",
        "GenericName": "System Tool Launcher",
        "GenericName[pl]": "Menu programów systemowych",
        "Comment": "Console menu that starts the system's own programs",
        "Comment[pl]": "Konsolowe menu uruchamiające programy systemowe",
        "Keywords": "launcher;task manager;control panel;terminal;file manager;console;",
        "Keywords[pl]": "menedżer zadań;panel sterowania;terminal;menedżer plików;konsola;",
        "Exec": "pellan",
        "Icon": "ID",
        "Terminal": "true",
        "Categories": "System;ConsoleOnly;",
    },
}
# Each metainfo's description: its paragraphs in English ("") and in Polish.
DESCRIPTIONS = {
    "morvik": {
        "": ["morvik is a calculator for the console that talks Polish through numbered menus "
             "and reads whole numbers typed on standard input, several on one line if you like.",
             "It multiplies, divides, adds and subtracts two numbers, finds the largest of a "
             "count of numbers, and computes the area of six plane figures in centimetres, "
             "metres or millimetres."],
        "pl": ["morvik to kalkulator konsolowy, który rozmawia po polsku przez numerowane menu i "
               "czyta liczby całkowite wpisane na standardowe wejście, także kilka w jednym "
               "wierszu.",
               "Mnoży, dzieli, dodaje i odejmuje dwie liczby, znajduje największą z podanej "
               "ilości liczb i liczy pole sześciu figur płaskich w centymetrach, metrach albo "
               "milimetrach."],
    },
    "pellan": {
        "": ["pellan is a console menu in Polish that starts one of four system programs: the "
             "task manager, the system settings, a terminal or the file manager.",
             "On a Linux desktop it starts the desktop's own program for each of them, and it "
             "does not wait for the program it started."],
        "pl": ["pellan to konsolowe menu po polsku, które uruchamia jeden z czterech programów "
               "systemowych: menedżer zadań, ustawienia systemu, terminal albo menedżer plików.",
               "Na pulpicie Linuksa uruchamia program samego pulpitu i nie czeka, aż uruchomiony "
               "program się zakończy."],
    },
}
METAINFO_ELEMENTS = ["id", "metadata_license", "project_license", "name", "summary", "summary",
                     "description", "developer_name", "developer", "launchable", "url",
                     "provides",
                     "keywords", "content_rating", "releases"]
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"
SVG = "{http://www.w3.org/2000/svg}svg"


def install(cmake, build, prefix):
    installed = subprocess.run([cmake, "--install", build, "--prefix", prefix],
                               capture_output=True, text=True)
    assert installed.returncode == 0, f"cmake --install: {installed.stdout}{installed.stderr}"


def entry_keys(path):
    # A desktop entry is UTF-8, as freedesktop.org's format has it; a byte
    # that is not fails here.
    with open(path, "rb") as entry:
        lines = entry.read().decode("utf-8").splitlines()
    assert lines[0] == "[Desktop Entry]", f"{path} begins with {lines[0]!r}"
    keys = {}
    for line in lines[1:]:
        key, _, value = line.partition("=")
        assert key not in keys, f"{path}: {key} twice"
        keys[key] = value
    return keys


def by_language(elements):
    """The texts of `elements` as {language: [text...]}, English as ""."""
    found = {}
    for element in elements:
        found.setdefault(element.get(XML_LANG, ""), []).append(element.text)
    return found


def check_metainfo(path, program, identifier, entry, prefix, source):
    with open(path, "rb") as metainfo:
        data = metainfo.read()
    assert data.startswith(b'<?xml version="1.0" encoding="UTF-8"?>\n'), f"{path}: not UTF-8"
    data.decode("utf-8")
    root = ElementTree.parse(path).getroot()
    problems = []

    def expect(what, got, expected):
        if got != expected:
            problems.append(f"{path}: {what} is {got!r}, expected {expected!r}")

    expect("the root", (root.tag, root.attrib), ("component", {"type": "console-application"}))
    expect("the elements", [child.tag for child in root], METAINFO_ELEMENTS)
    expect("id", root.findtext("id"), identifier)
    expect("metadata_license", root.findtext("metadata_license"), "MIT")
    expect("project_license", root.findtext("project_license"), "MIT")
    expect("name", root.findtext("name"), program)
    expect("developer_name", root.findtext("developer_name"), "the konsola authors")
    developer = root.find("developer")
    expect("developer", (developer.attrib, [(child.tag, child.text) for child in developer]),
           ({"id": changelog.id_prefix(source)}, [("name", "the konsola authors")]))
    expect("summary", by_language(root.findall("summary")),
           {"": [entry["Comment"]], "pl": [entry["Comment[pl]"]]})
    launchable = root.find("launchable")
    expect("launchable", (launchable.attrib, launchable.text),
           ({"type": "desktop-id"}, identifier + ".desktop"))
    url = root.find("url")
    expect("url", (url.attrib, url.text),
           ({"type": "homepage"}, f"https://{changelog.maintainer_domain(source)}/konsola"))
    expect("provides", [(child.tag, child.text) for child in root.find("provides")],
           [("binary", program)])
    expect("content_rating", root.find("content_rating").attrib, {"type": "oars-1.1"})
    expect("keywords", by_language(root.find("keywords")),
           {"": entry["Keywords"].split(";")[:-1], "pl": entry["Keywords[pl]"].split(";")[:-1]})
    expect("releases", [(release.tag, release.attrib) for release in root.find("releases")],
           [("release", {"version": version, "date": date})
            for version, date in changelog.releases(source)])
    expect("description", by_language(root.find("description")), DESCRIPTIONS[program])
    # What it names is there: the entry it launches and the program it provides.
    if not os.path.isfile(os.path.join(prefix, "share/applications", launchable.text)):
        problems.append(f"{path}: launches {launchable.text}, which is not installed")
    if not os.access(os.path.join(prefix, "bin", program), os.X_OK):
        problems.append(f"{path}: provides {program}, which is not in bin")
    return problems


def fields(prefix, source):
    problems = []
    for program, expected in ENTRIES.items():
        identifier = f"{changelog.id_prefix(source)}.{program}"
        expected = {key: identifier if value == "ID" else value for key, value in expected.items()}
        path = os.path.join(prefix, "share/applications", identifier + ".desktop")
        entry = entry_keys(path)
        for key in sorted(set(entry) | set(expected)):
            if entry.get(key) != expected.get(key):
                problems.append(f"{path}: {key}={entry.get(key)!r}, expected {expected.get(key)!r}")
        if not os.access(os.path.join(prefix, "bin", entry["Exec"]), os.X_OK):
            problems.append(f"{path}: Exec={entry['Exec']} is not in {prefix}/bin")
        # A scalable icon of the hicolor theme, under the entry's own name.
        icon = os.path.join(prefix, "share/icons/hicolor/scalable/apps", entry["Icon"] + ".svg")
        svg = ElementTree.parse(icon).getroot()
        if svg.tag != SVG or svg.get("viewBox") != "0 0 16 16":
            problems.append(f"{icon}: not an SVG on the 16 px grid: {svg.tag} {svg.attrib}")
        problems += check_metainfo(
            os.path.join(prefix, "share/metainfo", identifier + ".metainfo.xml"),
            program, identifier, entry, prefix, source)
    return problems


def installed(prefix, folder, suffix):
    folder = os.path.join(prefix, "share", folder)
    return sorted(os.path.join(folder, name) for name in os.listdir(folder)
                  if name.endswith(suffix))


def desktop_file_validate(prefix, _source):
    """Silent, not even a hint, for every entry."""
    problems = []
    for entry in installed(prefix, "applications", ".desktop"):
        checked = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        print(f"desktop-file-validate {os.path.basename(entry)}: status {checked.returncode}, "
              f"said {checked.stdout + checked.stderr!r}")
        if checked.returncode != 0 or checked.stdout or checked.stderr:
            problems.append(f"desktop-file-validate {entry}: status {checked.returncode}\n"
                            f"{checked.stdout}{checked.stderr}")
    return problems


def validate(metainfo):
    """appstreamcli's status, its issues ("<E|W|I|P>: <component>:<line>: <tag>
    ..." lines) and its last line."""
    checked = subprocess.run(["appstreamcli", "validate", "--pedantic", "--no-net", "--no-color",
                              metainfo], capture_output=True, text=True)
    said = (checked.stdout + checked.stderr).strip()
    print(f"appstreamcli validate --pedantic --no-net {os.path.basename(metainfo)}: "
          f"status {checked.returncode}, said {said!r}")
    return checked.returncode, re.findall(r"^[EWIP]: .*$", said, re.M), said.splitlines()[-1:]


# A metainfo naming its developer only as AppStream 1.0 asks, for asking the
# validator whether it knows that form.
DEVELOPER_PROBE = """<?xml version="1.0" encoding="UTF-8"?>
<component type="console-application">
  <id>org.example.probe</id>
  <metadata_license>MIT</metadata_license>
  <project_license>MIT</project_license>
  <name>probe</name>
  <summary>A component that names its developer</summary>
  <description>
    <p>A component made up to ask the validator which of the two forms of naming a developer it
    knows: this one names its developer with an ID, as AppStream 1.0 asks.</p>
  </description>
  <developer id="org.example">
    <name>the probe authors</name>
  </developer>
  <provides>
    <binary>probe</binary>
  </provides>
  <content_rating type="oars-1.1"/>
</component>
"""


def appstreamcli(prefix, _source):
    """No issue at any level, pedantic ones included, but one: the metainfo
    names its developer in both of AppStream's forms (cmake/packaging/desktop.cmake),
    and each validator notes the one its release does not want, at level I.
    Which one the validator shows on a probe that has the new form alone: a
    validator before AppStream 1.0 calls it an unknown tag and is to say that
    of the new form, any later one is to call the old form deprecated."""
    probe = os.path.join(prefix, "developer-probe.metainfo.xml")
    with open(probe, "w") as file:
        file.write(DEVELOPER_PROBE)
    _, issues, _ = validate(probe)
    knows_developer = not any(issue.endswith(": unknown-tag developer") for issue in issues)
    problems = []
    for metainfo in installed(prefix, "metainfo", ".metainfo.xml"):
        with open(metainfo, encoding="utf-8") as file:
            lines = file.read().splitlines()
        element, note = ("<developer_name>", "developer-name-tag-deprecated") if knows_developer \
            else ("<developer ", "unknown-tag developer")
        line = next(number for number, text in enumerate(lines, 1) if element in text)
        component = os.path.basename(metainfo)[:-len(".metainfo.xml")]
        expected = [f"I: {component}:{line}: {note}"]
        status, issues, last = validate(metainfo)
        # The last line begins with a check mark, which the locale may not hold.
        if (status != 0 or issues != expected
                or not "".join(last).endswith("Validation was successful: infos: 1")):
            problems.append(f"appstreamcli validate {metainfo}: status {status}, issues "
                            f"{issues}, not {expected}; last line {last}")
    return problems


CHECKS = {"fields": fields, "desktop-file-validate": desktop_file_validate,
          "appstreamcli": appstreamcli}


def main():
    check, cmake, build, source, work = sys.argv[1:6]
    prefix = os.path.join(work, check)
    install(cmake, build, prefix)
    problems = CHECKS[check](prefix, source)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
