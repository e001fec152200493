"""The code in Notice.exe that is not ours, read from the linker's map of the program, and
the notices that its licences ask of whoever ships it.

Notice.exe is linked statically, so the C runtime, the C++ library and the threads library
are inside it. Which of their parts, the linker alone knows: its map (-Wl,-Map) names
every archive member and object file it took. Every one of them must be known below, as
ours, as a component with a notice, or as an import stub of a Windows DLL; anything else
stops the package and the SBOM, so that a new library never ships without its notice.

make_package.py writes THIRD-PARTY-NOTICES.txt from this, and make_sbom.py lists the same
components. Standard library only.
"""

import dataclasses
import fnmatch
import os
import pathlib
import re
import textwrap

SOURCE = pathlib.Path(__file__).resolve().parent.parent
LICENSES = SOURCE / "packaging" / "licenses"


@dataclasses.dataclass(frozen=True)
class Component:
    name: str
    # SPDX licence expression; a LicenseRef-X names the "License: X" paragraph of the
    # notice, which is how Debian's copyright file names a licence without an SPDX id.
    licence: str
    notice: str  # file in packaging/licenses, copied from Debian's copyright files
    remark: str = ""


@dataclasses.dataclass(frozen=True)
class ImportLibrary:
    dll: str


OURS = "ours"

MINGW_RUNTIME = Component(
    "mingw-w64 runtime",
    "ZPL-2.1 AND LicenseRef-public-domain AND LicenseRef-Lucent AND LicenseRef-David-Gay"
    " AND LicenseRef-Permissive-Sun AND LicenseRef-Keith-Marshall AND BSD-2-Clause AND ISC"
    " AND BSD-3-Clause",
    "mingw-w64-runtime.txt")
WINPTHREADS = Component("winpthreads", "MIT AND BSD-3-Clause AND LicenseRef-public-domain",
                        "winpthreads.txt")
GCC_EXCEPTION = (
    "GPL-3.0-or-later WITH GCC-exception-3.1. The exception lets a program compiled with GCC "
    "carry this library under the program's own terms and asks for no notice; it is named "
    "here so that you know which licence applies.")
LIBGCC = Component("libgcc", "GPL-3.0-or-later WITH GCC-exception-3.1",
                   "gcc-runtime-libraries.txt", GCC_EXCEPTION)
LIBSTDCXX = Component("libstdc++", "GPL-3.0-or-later WITH GCC-exception-3.1",
                      "gcc-runtime-libraries.txt", GCC_EXCEPTION)

# The order the notices and the SBOM list the components in.
COMPONENTS = [MINGW_RUNTIME, WINPTHREADS, LIBGCC, LIBSTDCXX]

GCC_LIB = "/usr/lib/gcc/*-w64-mingw32/*/"
MINGW_LIB = "/usr/*-w64-mingw32/lib/"

# Every file the linker may take code from, by its path in the map (with .. resolved):
# where that code comes from. The first pattern that matches wins.
ORIGINS = [
    # Ours: the program's own objects and the three libraries this project builds.
    ("CMakeFiles/Notice.dir/objects.a", OURS),
    ("libnotice_file_win.a", OURS),
    ("*/forms/libforms_win.a", OURS),
    ("*/libnotice_core.a", OURS),
    # GCC's runtime libraries, and its start and end of the constructor lists.
    (GCC_LIB + "libstdc++.a", LIBSTDCXX),
    (GCC_LIB + "libgcc.a", LIBGCC),
    (GCC_LIB + "libgcc_eh.a", LIBGCC),
    (GCC_LIB + "crtbegin.o", LIBGCC),
    (GCC_LIB + "crtend.o", LIBGCC),
    # mingw-w64's C runtime: start-up code, its additions to msvcrt, and static GUIDs.
    (MINGW_LIB + "crt*.o", MINGW_RUNTIME),
    (MINGW_LIB + "libmingw32.a", MINGW_RUNTIME),
    (MINGW_LIB + "libmingwex.a", MINGW_RUNTIME),
    (MINGW_LIB + "libmoldname.a", MINGW_RUNTIME),
    (MINGW_LIB + "libuuid.a", MINGW_RUNTIME),
    # std::thread and std::mutex go through winpthreads; libpthread.a is a copy of it.
    (MINGW_LIB + "libpthread.a", WINPTHREADS),
    (MINGW_LIB + "libwinpthread.a", WINPTHREADS),
    # Import libraries of Windows' own DLLs, on the link line by GCC's and CMake's default.
    (MINGW_LIB + "libadvapi32.a", ImportLibrary("advapi32.dll")),
    (MINGW_LIB + "libcomdlg32.a", ImportLibrary("comdlg32.dll")),
    (MINGW_LIB + "libgdi32.a", ImportLibrary("gdi32.dll")),
    (MINGW_LIB + "libkernel32.a", ImportLibrary("kernel32.dll")),
    (MINGW_LIB + "libmsvcrt.a", ImportLibrary("msvcrt.dll")),
    (MINGW_LIB + "libole32.a", ImportLibrary("ole32.dll")),
    (MINGW_LIB + "liboleaut32.a", ImportLibrary("oleaut32.dll")),
    (MINGW_LIB + "libshell32.a", ImportLibrary("shell32.dll")),
    (MINGW_LIB + "libuser32.a", ImportLibrary("user32.dll")),
    (MINGW_LIB + "libwinspool.a", ImportLibrary("winspool.drv")),
]

# ld's names for inputs of its own making, which are no files.
LINKER_INPUTS = {"dll stuff", "linker stubs"}

ARCHIVE_MEMBERS_HEADER = "Archive member included to satisfy reference by file (symbol)"
# The sections that follow the list of archive members in ld's map.
LATER_HEADERS = ("Allocating common symbols", "Discarded input sections", "Memory Configuration",
                 "Linker script and memory map")


class UnknownInputs(Exception):
    pass


@dataclasses.dataclass
class Linked:
    """What one link took: for each component, the files its code came from (paths as in
    the map, .. resolved), and the DLLs whose import stubs it took."""
    files: dict  # Component -> sorted list of paths
    dlls: list

    def components(self):
        return [c for c in COMPONENTS if c in self.files]


def read_link_map(text):
    """The inputs ld took code from, as (path, member) pairs; member is None for an
    object file taken whole."""
    if "Linker script and memory map" not in text:
        raise ValueError("not a map written by GNU ld (-Wl,-Map)")
    inputs = set()
    lines = text.splitlines()
    if ARCHIVE_MEMBERS_HEADER in lines:
        for line in lines[lines.index(ARCHIVE_MEMBERS_HEADER) + 1:]:
            if line in LATER_HEADERS:
                break
            # Each member starts a line; the reference that pulled it in is indented below
            # it or follows it on the same line.
            if not line or line[0].isspace():
                continue
            match = re.match(r"(.+?\.a)\(([^()]+)\)(\s|$)", line)
            if not match:
                raise ValueError(f"cannot read this line of the map: {line}")
            inputs.add((os.path.normpath(match[1]), match[2]))
    for line in lines:
        if line.startswith("LOAD "):
            path = line[len("LOAD "):]
            # An archive gives only the members listed above, and an archive of which
            # nothing was needed gives nothing.
            if path not in LINKER_INPUTS and not path.endswith(".a"):
                inputs.add((os.path.normpath(path), None))
    return sorted(inputs, key=lambda i: (i[0], i[1] or ""))


def is_import_stub(archive, member):
    """dlltool names the members of an import library after the library: libuser32s00042.o
    for each function, libuser32h.o and libuser32t.o for the head and tail of the import
    table. mingw-w64's import libraries also carry some of its runtime's code, in members
    named otherwise (lib64_libmsvcrt_extra_a-rand_s.o)."""
    stem = pathlib.PurePath(archive).stem
    return re.fullmatch(re.escape(stem) + r"\w*?(s\d+|h|t)\.o", member) is not None


def origin(path):
    for pattern, where in ORIGINS:
        if fnmatch.fnmatchcase(path, pattern):
            return where
    return None


def classify(inputs):
    files = {}
    dlls = set()
    unknown = []
    for path, member in inputs:
        where = origin(path)
        shown = f"{path}({member})" if member else path
        if where is None:
            unknown.append(shown)
        elif where == OURS:
            continue
        elif isinstance(where, ImportLibrary):
            if is_import_stub(path, member or ""):
                dlls.add(where.dll)
            else:
                files.setdefault(MINGW_RUNTIME, set()).add(path)
        else:
            files.setdefault(where, set()).add(path)
    if unknown:
        raise UnknownInputs(
            "the linker took code from files with no known origin, and so no notice:\n  "
            + "\n  ".join(unknown)
            + "\nSay where each comes from in ORIGINS in tools/third_party.py, with its notice "
            "in packaging/licenses/.")
    return Linked({c: sorted(p) for c, p in files.items()}, sorted(dlls))


def linked_from_map(path):
    return classify(read_link_map(pathlib.Path(path).read_text(encoding="utf-8",
                                                                errors="replace")))


def notice_text(component, licenses=LICENSES):
    return (licenses / component.notice).read_text(encoding="utf-8")


def licence_paragraph(component, name, licenses=LICENSES):
    """The text of the "License: NAME" paragraph of a notice copied from a Debian copyright
    file: its indented lines, with " ." for an empty line."""
    lines = notice_text(component, licenses).splitlines()
    for at, line in enumerate(lines):
        if line == f"License: {name}":
            body = []
            for following in lines[at + 1:]:
                if not following.startswith(" "):
                    break
                body.append("" if following.strip() == "." else following[1:])
            if body:
                return "\n".join(body) + "\n"
    return None


def licence_refs(expression):
    return sorted(set(re.findall(r"LicenseRef-[A-Za-z0-9.-]+", expression)))


WIDTH = 78


def render_notices(package, linked, licenses=LICENSES):
    """THIRD-PARTY-NOTICES.txt, with Windows line ends: Notepad before Windows 10 (1809)
    shows a text with Unix line ends as one line."""
    def paragraph(text):
        return textwrap.wrap(text, WIDTH, break_on_hyphens=False,
                             subsequent_indent="  " if ": " in text[:12] else "")

    title = f"Third-party notices for {package}"
    out = [title, "=" * len(title), ""]
    out += paragraph(
        "Notice.exe is linked statically: beside its own code (MIT licence, see LICENSE.txt) "
        "it carries parts of the libraries below, which the linker took while building this "
        "very program. Each section gives the library's copyright and licence notices as "
        "Debian's copyright files state them; a licence named LicenseRef-X in a section is "
        "the one under \"License: X\" in it.")
    if linked.dlls:
        out.append("")
        out += paragraph("It also calls Windows' own " + ", ".join(linked.dlls) + ": they are "
                         "part of Windows, not shipped here, and need no notice.")
    for number, component in enumerate(linked.components(), 1):
        heading = f"{number}. {component.name}"
        out += ["", "", heading, "-" * len(heading), ""]
        names = sorted({pathlib.PurePath(p).name for p in linked.files[component]})
        out += paragraph("Taken from: " + ", ".join(names))
        out += paragraph("Licence: " + (component.remark or component.licence))
        out.append("")
        out += notice_text(component, licenses).rstrip("\n").splitlines()
    return "\r\n".join(out) + "\r\n"
