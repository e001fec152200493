#!/usr/bin/env python3
"""Writes the release's software bill of materials, an SPDX 2.3 JSON document: both
packages and the Notice.exe in each, with their hashes; the components linked statically
into each Notice.exe, with the Debian package that provided each and its licence; and the
Debian release and packages of the toolchain that built them.

    python3 tools/make_sbom.py --name Notice-1.1.0 --version 1.1.0 --commit SHA \\
        --build Notice-1.1.0-win64.zip app/Notice.map build-tools [--build ...] \\
        --output Notice-1.1.0.spdx.json

Each --build names a package as shipped, the linker's map of its Notice.exe and the list of
compilers that built it (build-tools, written by CMake). The components come from the map
just as the package's THIRD-PARTY-NOTICES.txt does (tools/third_party.py), and their
versions from dpkg. The same commit and toolchain give the same bytes: the document is
dated from the commit (SOURCE_DATE_EPOCH when set, else the last commit's time), and its
namespace is made from the commit and the packages' hashes, never at random. Standard
library only.
"""

import argparse
import hashlib
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
import uuid
import zipfile

import third_party

SOURCE = pathlib.Path(__file__).resolve().parent.parent
AUTHORS = "Organization: the Notice authors"
DEBIAN = "Organization: Debian"


class Failure(Exception):
    pass


def run(*command, stdin=None):
    try:
        return subprocess.run(command, check=True, capture_output=True, text=True,
                              input=stdin).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        raise Failure(f"{' '.join(command)}: {error}") from error


def spdx_id(*parts):
    text = "-".join(parts).replace("+", "p")
    return "SPDXRef-" + re.sub(r"[^A-Za-z0-9.-]+", "-", text)


def checksums(data, *algorithms):
    return [{"algorithm": name, "checksumValue": hashlib.new(name.lower(), data).hexdigest()}
            for name in algorithms]


def commit_time(source):
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch:
        return int(epoch)
    return int(run("git", "-C", str(source), "log", "-1", "--format=%ct").strip())


def conjunction(expressions):
    """The licences of a whole, each term once; every expression here is a plain AND of
    terms (a term may be "X WITH Y")."""
    terms = []
    for expression in expressions:
        terms += [t for t in expression.split(" AND ") if t not in terms]
    return " AND ".join(terms)


class Debian:
    """What this machine's Debian says of itself and of its packages."""

    def __init__(self):
        os_release = dict(line.split("=", 1) for line in
                          pathlib.Path("/etc/os-release").read_text().splitlines()
                          if "=" in line)
        self.name = os_release.get("NAME", "Debian GNU/Linux").strip('"')
        self.codename = os_release.get("VERSION_CODENAME", "").strip('"')
        self.release = pathlib.Path("/etc/debian_version").read_text().strip()
        self.fields = {}

    def owner(self, path):
        """The package that installed a file. The compilers name some of their files by
        paths through links, which dpkg knows only by where they lead."""
        for candidate in dict.fromkeys([os.path.realpath(path), os.path.normpath(path)]):
            out = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True,
                                 text=True).stdout
            for line in out.splitlines():
                packages, _, found = line.rpartition(": ")
                if found == candidate:
                    return packages.split(", ")[0].split(":")[0]
        raise Failure(f"no Debian package installed {path}")

    def package(self, name):
        if name not in self.fields:
            out = run("dpkg-query", "-W", "-f",
                      "${Version}\t${Architecture}\t${source:Package}\t${source:Version}", name)
            self.fields[name] = dict(zip(("version", "arch", "source", "source_version"),
                                         out.split("\t")))
        return self.fields[name]

    def purl(self, name):
        info = self.package(name)
        quoted = urllib.parse.quote(name, safe="")
        version = urllib.parse.quote(info["version"], safe="")
        return {"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                "referenceLocator": f"pkg:deb/debian/{quoted}@{version}"
                                    f"?arch={info['arch']}&distro=debian-{self.release}"}

    def describe(self, name):
        info = self.package(name)
        return (f"Debian package {name} {info['version']} (source package {info['source']} "
                f"{info['source_version']})")


def build_tools(debian, tools_file, linked):
    """The Debian packages that built one Notice.exe, each with the files that show it, as
    (path, what) pairs: the compilers, the assembler and linker that the C++ compiler
    drives, the resource compiler, the Windows headers the compiler finds, and the
    libraries linked in."""
    tools = []
    for line in pathlib.Path(tools_file).read_text().splitlines():
        # CMake keeps a tool named without its folder as it was named: found on PATH.
        tool = line if not line or os.path.isabs(line) else shutil.which(line)
        if tool is None:
            raise Failure(f"{tools_file}: {line} is not on PATH")
        if tool:
            tools.append(tool)
    cxx = next((t for t in tools if "++" in os.path.basename(t)), None)
    if cxx is None:
        raise Failure(f"{tools_file} names no C++ compiler")
    used = [(tool, "program") for tool in tools]
    used += [(run(cxx, f"-print-prog-name={prog}").strip(), "program") for prog in ("as", "ld")]
    depends = run(cxx, "-x", "c++", "-M", "-", stdin="#include <windows.h>\n")
    used += [(h, "header") for h in depends.replace("\\\n", " ").split()
             if h.endswith("/windows.h")][:1]
    used += [(path, "library") for paths in linked.files.values() for path in paths]
    owners = {}
    for path, what in used:
        owners.setdefault(debian.owner(path), []).append((path, what))
    return owners


class Document:
    def __init__(self):
        self.packages = []
        self.files = []
        self.relationships = []
        self.ids = set()

    def add(self, kind, element):
        if element["SPDXID"] in self.ids:
            return element["SPDXID"]
        self.ids.add(element["SPDXID"])
        (self.packages if kind == "package" else self.files).append(element)
        return element["SPDXID"]

    def relate(self, a, kind, b, comment=None):
        relation = {"spdxElementId": a, "relationshipType": kind, "relatedSpdxElement": b}
        if comment:
            relation["comment"] = comment
        if relation not in self.relationships:
            self.relationships.append(relation)


def make(args):
    debian = Debian()
    ours = "MIT"
    copyright_line = next((line.strip() for line in
                           (SOURCE / "LICENSE").read_text(encoding="utf-8").splitlines()
                           if line.startswith("Copyright")), "NOASSERTION")
    doc = Document()
    described = []
    hashes = []
    licence_refs = {}  # LicenseRef -> the component whose notice holds its text
    tool_users = {}    # Debian package -> [(SPDX id of the Notice.exe, [(path, what)])]

    for zip_path, map_path, tools_file in args.build:
        zip_path = pathlib.Path(zip_path)
        name = zip_path.name.removesuffix(".zip")
        zip_bytes = zip_path.read_bytes()
        hashes.append(hashlib.sha256(zip_bytes).hexdigest())
        with zipfile.ZipFile(zip_path) as package:
            exe_bytes = package.read(f"{name}/Notice.exe")
        try:
            linked = third_party.linked_from_map(map_path)
        except (OSError, ValueError, third_party.UnknownInputs) as error:
            raise Failure(f"{map_path}: {error}") from error
        components = linked.components()
        whole = conjunction([ours] + [c.licence for c in components])

        zip_id = doc.add("package", {
            "SPDXID": spdx_id("Package", zip_path.name),
            "name": name,
            "versionInfo": args.version,
            "packageFileName": zip_path.name,
            "supplier": AUTHORS,
            "downloadLocation": "NOASSERTION",
            "filesAnalyzed": False,
            "checksums": checksums(zip_bytes, "SHA256"),
            "licenseConcluded": whole,
            "licenseDeclared": ours,
            "copyrightText": copyright_line,
            "primaryPackagePurpose": "ARCHIVE",
        })
        described.append(zip_id)
        exe_id = doc.add("file", {
            "SPDXID": spdx_id("File", name, "Notice.exe"),
            "fileName": f"./{name}/Notice.exe",
            "fileTypes": ["BINARY", "APPLICATION"],
            "checksums": checksums(exe_bytes, "SHA1", "SHA256"),
            "licenseConcluded": whole,
            "copyrightText": "NOASSERTION",
            "comment": "Linked statically: what it holds of others' code is in its "
                       "STATIC_LINK relationships, read from the linker's map.",
        })
        doc.relate(zip_id, "CONTAINS", exe_id)

        for component in components:
            paths = linked.files[component]
            owners = sorted({debian.owner(p) for p in paths})
            versions = sorted({debian.package(o)["version"] for o in owners})
            for ref in third_party.licence_refs(component.licence):
                licence_refs.setdefault(ref, component)
            component_id = doc.add("package", {
                "SPDXID": spdx_id("Package", name, component.name),
                "name": component.name,
                "versionInfo": ", ".join(versions),
                "supplier": DEBIAN,
                "downloadLocation": "NOASSERTION",
                "filesAnalyzed": False,
                "sourceInfo": "Linked from " + ", ".join(paths) + "; "
                              + "; ".join(debian.describe(o) for o in owners) + ".",
                "licenseConcluded": component.licence,
                "licenseDeclared": component.licence,
                "copyrightText": "NOASSERTION",
                "primaryPackagePurpose": "LIBRARY",
                "externalRefs": [debian.purl(o) for o in owners],
            })
            doc.relate(exe_id, "STATIC_LINK", component_id)

        try:
            owners = build_tools(debian, tools_file, linked)
        except OSError as error:
            raise Failure(str(error)) from error
        for package, used in owners.items():
            tool_users.setdefault(package, []).append((exe_id, used))

    system_id = doc.add("package", {
        "SPDXID": spdx_id("OperatingSystem", "Debian"),
        "name": debian.name,
        "versionInfo": debian.release,
        "supplier": DEBIAN,
        "downloadLocation": "NOASSERTION",
        "filesAnalyzed": False,
        "primaryPackagePurpose": "OPERATING_SYSTEM",
        "comment": f"The Debian release ({debian.codename}) whose packages built the programs.",
    })
    for package in sorted(tool_users):
        info = debian.package(package)
        used = sorted({u for _, pairs in tool_users[package] for u in pairs})
        tool_id = doc.add("package", {
            "SPDXID": spdx_id("Debian", package),
            "name": package,
            "versionInfo": info["version"],
            "supplier": DEBIAN,
            "downloadLocation": "NOASSERTION",
            "filesAnalyzed": False,
            "sourceInfo": debian.describe(package) + ".",
            "primaryPackagePurpose": "APPLICATION" if any(w == "program" for _, w in used)
                                     else "LIBRARY",
            "externalRefs": [debian.purl(package)],
            "comment": "Built Notice.exe with: " + ", ".join(f"{p} ({w})" for p, w in used) + ".",
        })
        for exe_id, _ in tool_users[package]:
            doc.relate(tool_id, "BUILD_TOOL_OF", exe_id)
            doc.relate(system_id, "BUILD_TOOL_OF", exe_id,
                       "the Debian release of the compilers, linker and libraries")

    extracted = []
    for ref in sorted(licence_refs):
        text = third_party.licence_paragraph(licence_refs[ref], ref[len("LicenseRef-"):])
        if text is None:
            raise Failure(f"{ref}: no \"License: {ref[len('LicenseRef-'):]}\" paragraph "
                          f"with its text in packaging/licenses/{licence_refs[ref].notice}")
        extracted.append({"licenseId": ref, "name": ref[len("LicenseRef-"):],
                          "extractedText": text,
                          "comment": "As Debian's copyright file of the toolchain names it."})

    created = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(commit_time(SOURCE)))
    namespace = uuid.uuid5(uuid.NAMESPACE_URL, f"{args.commit} " + " ".join(hashes))
    document = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": args.name,
        "documentNamespace": f"https://spdx.org/spdxdocs/{args.name}-{args.commit}-{namespace}",
        "creationInfo": {
            "created": created,
            "creators": [AUTHORS, "Tool: tools/make_sbom.py"],
            "comment": f"Release of commit {args.commit}, made by scripts/release.",
        },
        "documentDescribes": described,
        "packages": doc.packages,
        "files": doc.files,
        "hasExtractedLicensingInfos": extracted,
        "relationships": [{"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
                           "relatedSpdxElement": d} for d in described] + doc.relationships,
    }
    return json.dumps(document, indent=2, ensure_ascii=False) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--name", required=True, help="the release's name, e.g. Notice-1.1.0")
    parser.add_argument("--version", required=True)
    parser.add_argument("--commit", required=True, help="the commit the release is built from")
    parser.add_argument("--build", required=True, nargs=3, action="append",
                        metavar=("ZIP", "LINK_MAP", "BUILD_TOOLS"))
    parser.add_argument("--output", required=True, type=pathlib.Path)
    args = parser.parse_args()
    try:
        text = make(args)
    except (Failure, OSError, KeyError) as error:
        sys.exit(f"make_sbom.py: {error}")
    # Written beside the target and renamed, so that a failure leaves no half document.
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", dir=args.output.parent,
                                     suffix=".part", delete=False) as part:
        part.write(text)
    os.chmod(part.name, 0o644)
    os.replace(part.name, args.output)
    print(args.output)


if __name__ == "__main__":
    main()
