#!/usr/bin/env python3
"""No two of the program's libraries export one strong name.

The terminal loads every view library into one process, so an exported function, object or
vtable of one library can take the place of another library's of the same name at run time:
a call then runs the other library's code on an object of its own layout. The entry points
that the program looks up per library handle are the only names allowed twice.

Usage: exported_names_test.py LIBRARY...
"""
import collections
import subprocess
import sys

# Looked up with dlsym on one library's handle, so every view library has one.
LOOKED_UP_PER_HANDLE = {"GetBaseViewPointer"}
# Placed by the linker in every shared object; nothing binds to them across libraries.
LINKER_MARKERS = {"_edata", "_end", "__bss_start", "_init", "_fini"}
# nm's letters for strong definitions: text, data, bss, read-only data, indirect functions.
# Weak and unique definitions (W, V, u) are the compiler's vague linkage of inline code and
# templates, which are one definition wherever they stand.
STRONG = set("TDBRi")


def exported_strong_names(library):
    out = subprocess.run(["nm", "-D", "--defined-only", library], check=True,
                         capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in STRONG:
            names.add(parts[2])
    return names


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), check=True,
                         capture_output=True, text=True).stdout
    return out.splitlines()


def duplicates(libraries):
    owners = collections.defaultdict(list)
    for library in libraries:
        names = exported_strong_names(library)
        if not names:
            raise SystemExit(f"{library} exports nothing: not a library of the program?")
        for name in names - LINKER_MARKERS:
            owners[name].append(library.rsplit("/", 1)[-1])
    return {n: libs for n, libs in owners.items() if len(libs) > 1 and n not in LOOKED_UP_PER_HANDLE}


def main(libraries):
    if len(libraries) < 2:
        raise SystemExit("exported_names_test: name the program's libraries")
    found = duplicates(libraries)
    if not found:
        print(f"{len(libraries)} libraries, no strong name exported twice")
        return 0
    readable = dict(zip(found, demangle(list(found))))
    for name in sorted(found, key=readable.get):
        print(f"exported by {' and '.join(sorted(found[name]))}: {readable[name]}")
    print(f"{len(found)} names exported by more than one library: hide what is no module's API, "
          "or give the class a name of its own")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
