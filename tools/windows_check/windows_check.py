#!/usr/bin/env python3
"""Compiles every file of src/ as the Windows build would, and checks that the objects link.

The Windows build uses mingw-w64 and a Qt built for it; here the check uses Debian's own Qt headers
(they are the same headers; only the configuration lines of a few Linux-only features differ) with
the definitions Qt gives a mingw target and its win32-g++ platform folder. Moc runs on the Windows
file list itself; the other generated files come from the Linux build.

1. Every source becomes an object (warnings are faults, as in the Linux build).
2. Every symbol of the project that some object needs and no object defines is listed: a definition
   whose signature drifted from its declaration, a body deleted or renamed, a class whose moc output
   is missing.

Usage: windows_check.py --files <files.txt> --work <folder> --cxx <mingw g++> --nm <mingw nm>
                        --moc <moc> --mkspecs <qt mkspecs folder> [--jobs N] [--launcher ccache]

--jobs defaults to the processors this process may run on.
"""

import argparse
import concurrent.futures
import hashlib
import os
import re
import shutil
import subprocess
import sys

WINDOWS_DEFINES = [
    # What Qt's CMake files give a target built with mingw-w64.
    "UNICODE", "_UNICODE", "WIN32", "WIN64", "_WIN64", "_ENABLE_EXTENDED_ALIGNED_STORAGE",
    "MINGW_HAS_SECURE_API=1",
    # The project's own, as in the Windows build.
    "NOMINMAX",
]
FLAGS = ["-std=c++20", "-fcoroutines", "-O0", "-g0", "-Wall", "-Wextra", "-Wno-missing-field-initializers"]
# Modules that exist only in the Linux build of Qt.
LINUX_ONLY_DEFINES = {"QT_DBUS_LIB"}
SYSTEM_INCLUDE = "/usr/include"
MULTIARCH_INCLUDE = "/usr/include/x86_64-linux-gnu"
MOC_MARKERS = re.compile(r"^\s*(Q_OBJECT|Q_GADGET|Q_GADGET_EXPORT\(.*\)|Q_NAMESPACE|Q_NAMESPACE_EXPORT\(.*\))\s*$", re.M)
INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


class Group:
    def __init__(self, name):
        self.name = name
        self.includes = []
        self.defines = []
        self.sources = []


def read_file_list(path):
    groups = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            kind, _, value = line.partition(" ")
            if kind == "group":
                groups.append(Group(value))
            elif not groups:
                raise SystemExit(f"{path}: '{line}' before the first group")
            elif kind == "include":
                groups[-1].includes.append(value)
            elif kind == "define":
                groups[-1].defines.append(value)
            elif kind == "source":
                groups[-1].sources.append(value)
            else:
                raise SystemExit(f"{path}: unknown line '{line}'")
    return groups


def mingw_include_dirs(cxx):
    """The folders the cross compiler searches for <...> by itself."""
    out = subprocess.run([cxx, "-xc++", "-E", "-v", "-"], input="", capture_output=True, text=True).stderr
    dirs, inside = [], False
    for line in out.splitlines():
        if line.startswith("#include <...> search starts here"):
            inside = True
        elif line.startswith("End of search list"):
            break
        elif inside:
            dirs.append(os.path.realpath(line.strip()))
    return dirs


def link_system_headers(groups, compiler_dirs, folder):
    """Headers Debian keeps directly in /usr/include (the libraries' own, not the C library's) come
    through a folder of links, since /usr/include itself cannot be on a mingw include path."""
    wanted = set()
    for g in groups:
        for src in g.sources:
            try:
                text = open(src, encoding="utf-8", errors="replace").read()
            except FileNotFoundError:
                continue
            for kind, name in INCLUDE_LINE.findall(text):
                if kind == "<":
                    wanted.add(name.split("/")[0])
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for top in sorted(wanted):
        here = os.path.join(SYSTEM_INCLUDE, top)
        if not os.path.exists(here) or any(os.path.exists(os.path.join(d, top)) for d in compiler_dirs):
            continue
        multiarch = os.path.join(MULTIARCH_INCLUDE, top)
        if os.path.isdir(here) and os.path.isdir(multiarch):
            # Part of the library's headers is in the multiarch folder (OpenSSL's configuration).
            os.makedirs(os.path.join(folder, top))
            for base in (here, multiarch):
                for entry in os.listdir(base):
                    link = os.path.join(folder, top, entry)
                    if not os.path.lexists(link):
                        os.symlink(os.path.join(base, entry), link)
        else:
            os.symlink(here, os.path.join(folder, top))


def compile_flags(group, mkspecs, linked_headers, moc_dir):
    flags = list(FLAGS)
    flags += [f"-D{d}" for d in WINDOWS_DEFINES]
    flags += [f"-D{d}" for d in group.defines if d.split("=")[0] not in LINUX_ONLY_DEFINES]
    flags += ["-I" + moc_dir]
    seen = set()
    for d in group.includes:
        d = os.path.normpath(d)
        if d in seen:
            continue
        seen.add(d)
        if "_autogen/" in d or d.endswith("_autogen"):
            continue  # moc output of the Linux file list; the check makes its own
        if d == SYSTEM_INCLUDE:
            continue  # replaced by the folder of links
        if os.path.realpath(d).startswith(mkspecs + "/"):
            flags += ["-isystem", os.path.join(mkspecs, "win32-g++")]
        elif d.startswith(SYSTEM_INCLUDE + "/"):
            flags += ["-isystem", d]
        else:
            flags += ["-I" + d]
    flags += ["-isystem", linked_headers]
    return flags


def run(cmd):
    p = subprocess.run(cmd, capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


def object_name(src, work):
    digest = hashlib.sha1(src.encode()).hexdigest()[:10]
    return os.path.join(work, "obj", f"{os.path.basename(src)}.{digest}.o")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--files", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--cxx", required=True)
    ap.add_argument("--nm", required=True)
    ap.add_argument("--moc", required=True)
    ap.add_argument("--mkspecs", required=True)
    # The processors this process may run on (a container's or a taskset's share, not the host's).
    ap.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    ap.add_argument("--launcher", default="")
    args = ap.parse_args()

    groups = read_file_list(args.files)
    work = os.path.abspath(args.work)
    os.makedirs(os.path.join(work, "obj"), exist_ok=True)
    moc_dir = os.path.join(work, "moc")
    shutil.rmtree(moc_dir, ignore_errors=True)
    os.makedirs(moc_dir)
    linked = os.path.join(work, "system-headers")
    link_system_headers(groups, mingw_include_dirs(args.cxx), linked)
    mkspecs = os.path.realpath(args.mkspecs)
    launcher = [args.launcher] if args.launcher else []

    # Moc, with the cross compiler's predefined macros, as the build's automoc does.
    predefs = os.path.join(moc_dir, "moc_predefs.h")
    with open(predefs, "w") as f:
        defs = [f"-D{d}" for d in WINDOWS_DEFINES]
        p = subprocess.run([args.cxx, "-std=c++20", "-dM", "-E", "-xc++", "-", *defs], input="",
                           capture_output=True, text=True, check=True)
        f.write(p.stdout)

    units = []  # (group, source file, extra: is generated)
    moc_jobs = []
    included_by_sources = set()
    for g in groups:
        for src in g.sources:
            text = open(src, encoding="utf-8", errors="replace").read()
            for kind, name in INCLUDE_LINE.findall(text):
                if kind == '"' and (name.startswith("moc_") or name.endswith(".moc")):
                    included_by_sources.add(name)
            if src.endswith(".cpp"):
                units.append((g, src))
            base = os.path.splitext(os.path.basename(src))[0]
            out = f"{base}.moc" if src.endswith(".cpp") else f"moc_{base}.cpp"
            # As automoc: a file with one of moc's macros, or a source that includes its own .moc.
            if MOC_MARKERS.search(text) or (src.endswith(".cpp") and re.search(rf'#\s*include\s*"{re.escape(out)}"', text)):
                moc_jobs.append((g, src, os.path.join(moc_dir, out)))
    seen = {}
    for g, src, out in moc_jobs:
        if out in seen:
            print(f"windows check: {src} and {seen[out]} both give {os.path.basename(out)}")
            return 1
        seen[out] = src

    failures = []

    def moc(job):
        g, src, out = job
        incs = [f for f in compile_flags(g, mkspecs, linked, moc_dir) if f.startswith("-I")]
        return job, run([args.moc, "--include", predefs, *incs, src, "-o", out])

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for (g, src, out), (rc, text) in pool.map(moc, moc_jobs):
            if rc != 0:
                failures.append(f"moc {src}:\n{text}")
    # Moc output that no source includes is compiled in one file per target, as automoc does.
    for g in groups:
        outs = [out for jg, _, out in moc_jobs
                if jg is g and out.endswith(".cpp") and os.path.basename(out) not in included_by_sources]
        if outs:
            path = os.path.join(moc_dir, f"mocs_compilation_{g.name}.cpp")
            with open(path, "w") as f:
                f.writelines(f'#include "{os.path.basename(o)}"\n' for o in outs)
            units.append((g, path))

    def compile_unit(unit):
        g, src = unit
        obj = object_name(src, work)
        cmd = [*launcher, args.cxx, *compile_flags(g, mkspecs, linked, moc_dir), "-c", src, "-o", obj]
        rc, text = run(cmd)
        # Warnings fail the check as errors do.
        if rc == 0 and "warning:" in text:
            rc = 1
        return unit, obj, rc, text

    objects = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for (g, src), obj, rc, text in pool.map(compile_unit, units):
            if rc != 0:
                failures.append(f"{src} ({g.name}):\n{text}")
            else:
                objects.append(obj)
    # Objects of files that left the list must not define what the current files no longer do.
    keep = {os.path.basename(o) for o in objects}
    for name in os.listdir(os.path.join(work, "obj")):
        if name not in keep:
            os.remove(os.path.join(work, "obj", name))

    if failures:
        for f in failures:
            print(f"windows check: does not compile for Windows: {f}")
        print(f"windows check: {len(failures)} of {len(units)} file(s) failed")
        return 1

    missing = missing_project_symbols(args.nm, objects, groups)
    if missing:
        for name, users in sorted(missing.items()):
            print(f"windows check: no object defines {name} (needed by {', '.join(sorted(users))})")
        print(f"windows check: {len(missing)} project symbol(s) undefined")
        return 1
    print(f"windows check: {len(units)} file(s) compile for Windows and every project symbol is defined")
    return 0


SPECIAL_PREFIXES = ("vtable for ", "typeinfo for ", "typeinfo name for ", "VTT for ", "construction vtable for ",
                    "non-virtual thunk to ", "virtual thunk to ", "covariant return thunk to ",
                    "guard variable for ", "TLS init function for ", "TLS wrapper function for ")


def strip_templates(name):
    out, depth = [], 0
    for ch in name:
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth = max(0, depth - 1)
        elif depth == 0:
            out.append(ch)
    return "".join(out)


def leading_scope(demangled):
    name = demangled
    changed = True
    while changed:
        changed = False
        for p in SPECIAL_PREFIXES:
            if name.startswith(p):
                name, changed = name[len(p):], True
    name = strip_templates(name.split("(")[0]).strip()
    name = name.split(" ")[-1]  # a template function's return type comes first
    return name.split("::")[0]


def project_scopes(groups):
    """Names at the top of the project's scopes: its namespaces and its classes outside them."""
    scopes = set()
    pattern = re.compile(r"^(?:namespace|class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?([A-Za-z_]\w*)\b(?!\s*;)", re.M)
    for g in groups:
        for src in g.sources:
            text = open(src, encoding="utf-8", errors="replace").read()
            scopes.update(pattern.findall(text))
    return scopes


def missing_project_symbols(nm, objects, groups):
    scopes = project_scopes(groups)
    defined, needed = set(), {}
    for obj in objects:
        out = subprocess.run([nm, "-C", obj], capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            if line.startswith(" ") and line.strip().startswith("U "):
                needed.setdefault(line.strip()[2:], set()).add(os.path.basename(obj).split(".")[0])
                continue
            parts = line.split(" ", 2)
            if len(parts) == 3 and parts[1] not in ("U", "w", "v") and parts[1].isupper():
                defined.add(parts[2])
    missing = {}
    for name, users in needed.items():
        if name in defined:
            continue
        if name.startswith("__imp_"):
            continue  # a DLL import: the library's own
        if leading_scope(name) in scopes:
            missing[name] = users
    return missing


if __name__ == "__main__":
    sys.exit(main())
