#!/usr/bin/env python3
"""Packs Notice.exe with the sample notice and the two READMEs into NAME.zip, under one top
folder NAME/, the same bytes wherever, whenever and by whomever it runs:

    python3 tools/make_package.py --name Notice-1.1.0-win64 --exe Notice.exe --output DIR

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

SOURCE = pathlib.Path(__file__).resolve().parent.parent

# What ships beside the program, in the package's order: name in the package, then the
# file in the source tree.
FILES = [
    ("contenu.txt", "examples/contenu.txt"),
    ("LISEZMOI.txt", "packaging/LISEZMOI.txt"),
    ("README.txt", "packaging/README.txt"),
]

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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--name", required=True, help="package name, e.g. Notice-1.1.0-win64")
    parser.add_argument("--exe", required=True, type=pathlib.Path, help="the Notice.exe to ship")
    parser.add_argument("--output", required=True, type=pathlib.Path, help="folder for NAME.zip")
    parser.add_argument("--source", type=pathlib.Path, default=SOURCE,
                        help="source tree holding the files that ship beside the program")
    args = parser.parse_args()

    date_time = max(EARLIEST, time.gmtime(commit_time(args.source))[:6])
    contents = [("Notice.exe", args.exe, PROGRAM_MODE)]
    contents += [(name, args.source / path, TEXT_MODE) for name, path in FILES]

    args.output.mkdir(parents=True, exist_ok=True)
    target = args.output / f"{args.name}.zip"
    # Written beside the target and renamed, so that a failure leaves no half package.
    with tempfile.NamedTemporaryFile(dir=args.output, suffix=".part", delete=False) as part:
        try:
            with zipfile.ZipFile(part, "w") as package:
                package.writestr(entry(f"{args.name}/", FOLDER_MODE, date_time), b"")
                for name, path, mode in contents:
                    package.writestr(entry(f"{args.name}/{name}", mode, date_time),
                                     path.read_bytes(), compresslevel=9)
        except BaseException:
            os.unlink(part.name)
            raise
    # The temporary file was made for the owner only; a package is for everyone to read.
    os.chmod(part.name, 0o644)
    os.replace(part.name, target)
    print(target)


if __name__ == "__main__":
    main()
