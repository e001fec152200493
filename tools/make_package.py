#!/usr/bin/env python3
"""Packs Notice.exe with the sample notice, the two READMEs, our licence and the notices of
the code not ours in the program into NAME.zip, under one top folder NAME/, the same bytes
wherever, whenever and by whomever it runs:

    python3 tools/make_package.py --name Notice-1.1.0-win64 --exe Notice.exe \
        --link-map Notice.map --output DIR

THIRD-PARTY-NOTICES.txt comes from the linker's map of that Notice.exe (tools/third_party.py):
it fails when the program holds code that has no notice.

Every entry is dated from the last commit's time (SOURCE_DATE_EPOCH when set, else
`git log -1 --format=%ct` in the source tree), in UTC, never from the files' own dates or
the local time zone. Entries come in a fixed order with fixed Unix permissions, so the
builder's umask does not show. Standard library only.
"""

import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import time
import zipfile

import third_party

SOURCE = pathlib.Path(__file__).resolve().parent.parent

# What ships beside the program, in the package's order: name in the package, the file in
# the source tree, and whether its line ends become CR LF. The READMEs are kept with CR LF
# (.gitattributes); LICENSE is a text of the source tree like any other, and Notepad before
# Windows 10 (1809) shows Unix line ends as one line.
FILES = [
    ("contenu.txt", "examples/contenu.txt", False),
    ("LISEZMOI.txt", "packaging/LISEZMOI.txt", False),
    ("README.txt", "packaging/README.txt", False),
    ("LICENSE.txt", "LICENSE", True),
]
NOTICES = "THIRD-PARTY-NOTICES.txt"

# Unix permissions as the entries' attributes: unzip on Linux and macOS honours them, and
# Windows ignores them.
FOLDER_MODE = 0o040755
PROGRAM_MODE = 0o100755
TEXT_MODE = 0o100644
MS_DOS_DIRECTORY = 0x10
MADE_ON_UNIX = 3

# A ZIP date cannot say anything before 1980.
EARLIEST = (1980, 1, 1, 0, 0, 0)


def commit_time(source):
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch:
        return int(epoch)
    try:
        out = subprocess.run(["git", "-C", str(source), "log", "-1", "--format=%ct"],
                             check=True, capture_output=True, text=True).stdout
        return int(out.strip())
    except (OSError, subprocess.CalledProcessError, ValueError):
        sys.exit("make_package.py: no SOURCE_DATE_EPOCH and no git history to date the "
                 "package from")


def entry(name, mode, date_time):
    info = zipfile.ZipInfo(name, date_time)
    info.create_system = MADE_ON_UNIX
    info.external_attr = mode << 16
    if name.endswith("/"):
        info.external_attr |= MS_DOS_DIRECTORY
        info.compress_type = zipfile.ZIP_STORED
    else:
        info.compress_type = zipfile.ZIP_DEFLATED
    return info


def windows_lines(data):
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--name", required=True, help="package name, e.g. Notice-1.1.0-win64")
    parser.add_argument("--exe", required=True, type=pathlib.Path, help="the Notice.exe to ship")
    parser.add_argument("--link-map", required=True, type=pathlib.Path,
                        help="the linker's map of that Notice.exe (-Wl,-Map)")
    parser.add_argument("--output", required=True, type=pathlib.Path, help="folder for NAME.zip")
    parser.add_argument("--source", type=pathlib.Path, default=SOURCE,
                        help="source tree holding the files that ship beside the program")
    args = parser.parse_args()

    try:
        linked = third_party.linked_from_map(args.link_map)
        licenses = args.source / "packaging" / "licenses"
        notices = third_party.render_notices(args.name, linked, licenses).encode("utf-8")
    except (OSError, ValueError, third_party.UnknownInputs) as error:
        sys.exit(f"make_package.py: no notices for {args.link_map}: {error}")

    date_time = max(EARLIEST, time.gmtime(commit_time(args.source))[:6])
    contents = [("Notice.exe", args.exe.read_bytes(), PROGRAM_MODE)]
    for name, path, crlf in FILES:
        data = (args.source / path).read_bytes()
        contents.append((name, windows_lines(data) if crlf else data, TEXT_MODE))
    contents.append((NOTICES, notices, TEXT_MODE))

    args.output.mkdir(parents=True, exist_ok=True)
    target = args.output / f"{args.name}.zip"
    # Written beside the target and renamed, so that a failure leaves no half package.
    with tempfile.NamedTemporaryFile(dir=args.output, suffix=".part", delete=False) as part:
        try:
            with zipfile.ZipFile(part, "w") as package:
                package.writestr(entry(f"{args.name}/", FOLDER_MODE, date_time), b"")
                for name, data, mode in contents:
                    package.writestr(entry(f"{args.name}/{name}", mode, date_time), data,
                                     compresslevel=9)
        except BaseException:
            os.unlink(part.name)
            raise
    # The temporary file was made for the owner only; a package is for everyone to read.
    os.chmod(part.name, 0o644)
    os.replace(part.name, target)
    print(target)


if __name__ == "__main__":
    main()
