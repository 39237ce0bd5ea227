"""The SBOM comes from the link: a small program linked once alone and once
with one more static library (GoogleTest's libgtest.a, of the test
packages) gets, through the link record (cmake/build/link_record.py) and
tools/sbom, an SBOM that names that library's Debian package, statically
linked, with its version and licence, beside the same libraries as alone; and linked once more in Estonian and French, where the
linker writes its map's headings in French, it names the same.

    sbom_link_test.py <c++> <link_record.py> <tools/sbom> <work>
"""

import json
import os
import shutil
import subprocess
import sys

import report

WITH_GTEST = ("#include <gtest/gtest.h>\n"
              "int main(int argc, char **argv) {\n"
              "  testing::InitGoogleTest(&argc, argv);\n"
              "  return 0;\n"
              "}\n")
SOURCES = {"alone": "int main() { return 0; }\n", "with_gtest": WITH_GTEST,
           "with_gtest_in_french": WITH_GTEST}
# The language of the linker's messages and map (the reproducible builds'
# second locale, with French for the messages Estonian lacks).
FRENCH = {"LC_ALL": "et_EE.UTF-8", "LANGUAGE": "fr"}


def run(*command, **options):
    done = subprocess.run(command, capture_output=True, text=True, check=False, **options)
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)}: status {done.returncode}\n{done.stdout}{done.stderr}")
    return done.stdout


def sbom_of(name, compiler, record_script, sbom_tool, work):
    """The SBOM of a release folder holding one archive of the program."""
    folder = os.path.join(work, name)
    os.makedirs(os.path.join(folder, "release"))
    source = os.path.join(folder, "program.cpp")
    with open(source, "w") as out:
        out.write(SOURCES[name])
    link = [compiler, source, "-o", os.path.join(folder, "program"),
            f"-Wl,-Map={os.path.join(folder, 'program.map')}", "-pthread"]
    if name.startswith("with_gtest"):
        link[-1:-1] = ["-Wl,-Bstatic", "-lgtest", "-Wl,-Bdynamic"]
    run(*link, env=dict(os.environ, **FRENCH) if name.endswith("french") else None)
    run(sys.executable, record_script, "--out", os.path.join(folder, "links"),
        "--licence", "MIT", "--project", "fixture", "--version", "1", "--homepage",
        "https://example.org/fixture", "--target", "test",
        f"program={os.path.join(folder, 'program.map')}")
    with open(os.path.join(folder, "release", "fixture.tar.gz"), "wb") as out:
        out.write(b"stand-in\n")
    run(sys.executable, sbom_tool, os.path.join(folder, "release"), "0",
        os.path.join(folder, "links", "links.json") + "=fixture.tar.gz")
    with open(os.path.join(folder, "release", "fixture-1.spdx.json")) as sbom:
        return json.load(sbom)


def linked(sbom):
    """Each library the program is linked with, by name: (how, version,
    licence)."""
    by_id = {package["SPDXID"]: package for package in sbom["packages"]}
    found = {}
    for relation in sbom["relationships"]:
        if relation["relationshipType"] in ("STATIC_LINK", "DYNAMIC_LINK"):
            library = by_id[relation["relatedSpdxElement"]]
            found[library["name"]] = (relation["relationshipType"], library["versionInfo"],
                                      library["licenseConcluded"])
    return found


def main():
    compiler, record_script, sbom_tool, work = sys.argv[1:5]
    library = run(compiler, "-print-file-name=libgtest.a").strip()
    if not os.path.isabs(library):
        print("skipped: no libgtest.a (Debian package libgtest-dev)")
        return 0
    if not shutil.which("dpkg-query"):
        print("skipped: no dpkg-query: the libraries' packages are unknown")
        return 0
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    alone, with_gtest, in_french = (linked(sbom_of(name, compiler, record_script, sbom_tool,
                                                   work)) for name in SOURCES)
    version = run("dpkg-query", "-W", "-f", "${Version}",
                  run("dpkg", "-S", os.path.realpath(library)).split(":")[0])
    problems = []
    if in_french != with_gtest:
        problems.append(f"linked in French {in_french}, in English {with_gtest}")
    gtest = with_gtest.pop("libgtest-dev", None)
    if gtest is None or gtest[:2] != ("STATIC_LINK", version) or gtest[2] == "NOASSERTION":
        problems.append(f"the SBOM names libgtest-dev as {gtest}, wanted STATIC_LINK of "
                        f"{version} with its licence")
    if "libgtest-dev" in alone or with_gtest != alone or not alone:
        problems.append(f"linked alone {alone}; with libgtest.a, besides it, {with_gtest}")
    return report.finish(problems)


if __name__ == "__main__":
    sys.exit(main())
