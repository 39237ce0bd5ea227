"""The documents of the Windows download as a Windows user opens them: the
ZIP and the MSI, made as `cpack` makes them in this tree, are unpacked
(the MSI by msiextract, in the folders Windows Installer makes), and in each,
every relative link of every HTML document names a file of that same
download, and an anchor (#...) an id of the page it points to; no link
leaves the download's folder. Each page says its language: lang="pl" in
pomoc\\ and for the README, lang="en" in help\\. LICENSE.txt is there.

    help_test.py <cpack> <CPackConfig.cmake> <work> <package name>

It first reads a small tree of its own under <work>, where it must find
exactly the faults planted there.
"""

import html.parser
import os
import shutil
import subprocess
import sys
import urllib.parse
import zipfile

# The language each document must say it is in, by its folder.
LANGUAGE_OF_FOLDER = {"": "pl", "pomoc": "pl", "help": "en"}
# Each archive's folder of the install, where its documents lie.
REQUIRED = ("README.html", "LICENSE.txt", "pomoc/index.html", "help/index.html")


class Page(html.parser.HTMLParser):
    """A page's links, ids and language."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.links, self.ids, self.language = [], set(), None

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        if tag == "html":
            self.language = attributes.get("lang")
        for name in ("id", "name") if tag == "a" else ("id",):
            if attributes.get(name):
                self.ids.add(attributes[name])
        for name in ("href", "src"):
            if attributes.get(name) is not None:
                self.links.append(attributes[name])


def read_page(path):
    page = Page()
    with open(path, encoding="utf-8") as file:
        page.feed(file.read())
    return page


def problems_of(root):
    """Every broken link, and every page of the wrong language, of the
    documents under `root`, by their paths there."""
    problems = []
    pages = {}
    for folder, folders, files in os.walk(root):
        folders.sort()
        for name in sorted(files):
            if name.endswith(".html"):
                path = os.path.join(folder, name)
                pages[os.path.relpath(path, root)] = read_page(path)
    for required in REQUIRED:
        if not os.path.isfile(os.path.join(root, required)):
            problems.append(f"{required}: not in the download")
    for name, page in sorted(pages.items()):
        folder = os.path.dirname(name)
        wanted = LANGUAGE_OF_FOLDER.get(folder)
        if page.language != wanted:
            problems.append(f"{name}: lang={page.language!r}, not {wanted!r}")
        for link in page.links:
            parts = urllib.parse.urlsplit(link)
            if parts.scheme or parts.netloc:
                continue
            where = f"{name}: {link}"
            target = os.path.normpath(os.path.join(folder, urllib.parse.unquote(parts.path)))
            if not parts.path:
                target = name
            if target == os.pardir or target.startswith(os.pardir + os.sep):
                problems.append(f"{where}: points out of the download")
            elif not os.path.isfile(os.path.join(root, target)):
                problems.append(f"{where}: no such file in the download")
            elif parts.fragment and target in pages and parts.fragment not in pages[target].ids:
                problems.append(f"{where}: no id {parts.fragment} there")
    return problems, len(pages)


# A download with one link of each kind, and what must be said of it.
FIXTURE = {
    "README.html": '<html lang="pl"><a href="pomoc/index.html#top">a</a> '
                   '<a href="LICENSE">b</a> <a href="https://example.org/konsola">c</a>'
                   '<a href="#here">d</a><p id="here"></p></html>',
    "LICENSE.txt": "",
    "pomoc/index.html": '<html lang="pl"><h1 id="top"></h1><a href="../README.html#gone">e</a>'
                        '<a href="../../outside.html">f</a></html>',
    "help/index.html": '<html><a href="../pomoc/index.html">g</a></html>',
}
FIXTURE_PROBLEMS = ["README.html: LICENSE: no such file in the download",
                    "help/index.html: lang=None, not 'en'",
                    "pomoc/index.html: ../README.html#gone: no id gone there",
                    "pomoc/index.html: ../../outside.html: points out of the download"]


def check_fixture(work):
    tree = os.path.join(work, "fixture")
    shutil.rmtree(tree, ignore_errors=True)
    for name, text in FIXTURE.items():
        os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
        with open(os.path.join(tree, name), "w", encoding="utf-8") as file:
            file.write(text)
    found, _ = problems_of(tree)
    if found != FIXTURE_PROBLEMS:
        print("the checker misreads its fixture:", *found, sep="\n  ")
        return False
    return True


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=False)


def made(cpack, config, work, generator, name):
    """The file `name` that cpack's `generator` makes in `work`."""
    folder = os.path.dirname(os.path.join(work, name))
    done = run(cpack, "-G", generator, "--config", config, "-B", folder)
    path = os.path.join(work, name)
    if done.returncode != 0 or not os.path.exists(path):
        raise SystemExit(f"cpack made no {os.path.basename(name)}:\n{done.stdout}{done.stderr}")
    return path


def unpacked_zip(cpack, config, work, package):
    archive = made(cpack, config, work, "ZIP", os.path.join("zip", package + ".zip"))
    root = os.path.join(work, "zip", "unpacked")
    with zipfile.ZipFile(archive) as opened:
        opened.extractall(root)
    return os.path.join(root, package)


def unpacked_msi(cpack, config, work, package):
    installer = made(cpack, config, work, "External", os.path.join("msi", package + ".msi"))
    root = os.path.join(work, "msi", "unpacked")
    extracted = run("msiextract", "-C", root, installer)
    if extracted.returncode != 0:
        raise SystemExit(f"msiextract {installer}: {extracted.stderr}")
    # msiextract lays out the install folder by its own name.
    return os.path.join(root, "konsola")


def main():
    cpack, config, work, package = sys.argv[1:5]
    work = os.path.abspath(work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    if not check_fixture(work):
        return 1
    failed = False
    for what, unpack in (("ZIP", unpacked_zip), ("MSI", unpacked_msi)):
        root = unpack(cpack, config, work, package)
        problems, count = problems_of(root)
        for problem in problems:
            print(f"{what}: {problem}")
        print(f"{what}: {count} pages read, {len(problems)} problems")
        failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
