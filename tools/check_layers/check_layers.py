#!/usr/bin/env python3
"""Checks the layers of src/app: the base folders include no widget or GUI header and nothing of
the UI folders, no two folders include each other, directly or through others, and a screen
folder includes another screen folder only for a page it opens (that page's header).

Folders are the first part of an include path ("panel/api_config.h" is in "panel"), except the
folders named with --folder, which count on their own ("platform/desktop"; "ui/screens/*" makes
each folder under ui/screens one)."""

import argparse
import fnmatch
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc')


def folder_of(path, own_folders):
    for f in own_folders:
        if path == f or path.startswith(f + '/'):
            return f
    return path.split('/', 1)[0] if '/' in path else ''


def expand_folders(root, patterns):
    """--folder values with a trailing "/*" stand for each folder below that one."""
    folders = []
    for f in patterns:
        if f.endswith('/*'):
            parent = f[:-2]
            full = os.path.join(root, parent)
            if os.path.isdir(full):
                folders += [parent + '/' + d for d in sorted(os.listdir(full))
                            if os.path.isdir(os.path.join(full, d))]
        else:
            folders.append(f)
    return folders


def within(folder, parents):
    return any(folder == p or folder.startswith(p + '/') for p in parents)


def strip_comments(text):
    text = re.sub(r'/\*.*?\*/', '', text, flags=re.S)
    return re.sub(r'//[^\n]*', '', text)


def module_headers(dirs):
    """Header name -> Qt module, for the modules the base may not use."""
    names = {}
    for d in dirs:
        module = os.path.basename(os.path.normpath(d))
        if not os.path.isdir(d):
            continue
        for name in os.listdir(d):
            names.setdefault(name, module)
            names.setdefault(module + '/' + name, module)
    return names


def screen_of(path, screens):
    """The screen folder of `path` ("ui/screens/finance/x.h" is in "finance"), or None."""
    if not screens or not path.startswith(screens + '/'):
        return None
    rest = path[len(screens) + 1:]
    return rest.split('/', 1)[0] if '/' in rest else None


def strongly_connected(graph):
    index, low, on_stack, stack, result, counter = {}, {}, set(), [], [], [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                result.append(sorted(group))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return result


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--root', required=True, help='src/app')
    p.add_argument('--base', nargs='+', required=True, help='folders of the widget-free library')
    p.add_argument('--ui', nargs='+', required=True, help='folders of the UI library')
    p.add_argument('--folder', nargs='*', default=[],
                   help='sub-folders that count on their own ("a/*": each folder below a)')
    p.add_argument('--forbidden-module-dir', nargs='*', default=[], help='Qt module include folders')
    p.add_argument('--screens', help='folder of the screen folders (ui/screens)')
    p.add_argument('--page-header', nargs='*', default=[],
                   help='names of the page headers another screen folder may include (globs)')
    p.add_argument('--stamp', help='file to touch when the check passes')
    p.add_argument('--skip-cycles', action='store_true', help='check only the base library')
    args = p.parse_args()

    own = sorted(expand_folders(args.root, args.folder), key=len, reverse=True)
    forbidden = module_headers(args.forbidden_module_dir)
    modules = {os.path.basename(os.path.normpath(d)) for d in args.forbidden_module_dir}
    errors = []
    graph = {}
    edges_seen = {}

    for dirpath, _, files in os.walk(args.root):
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, args.root).replace(os.sep, '/')
            here = folder_of(rel, own)
            if not here:
                continue
            in_base = here in args.base
            screen = screen_of(rel, args.screens)
            with open(full, encoding='utf-8', errors='replace') as f:
                text = strip_comments(f.read())
            for kind, target in INCLUDE.findall(text):
                if kind == '<':
                    if in_base and (target in forbidden or target.split('/', 1)[0] in modules):
                        errors.append('%s includes <%s> (%s): the base library is widget-free; put '
                                      'this in ui/, main/ or platform/desktop/, or hand it over '
                                      'through a signal or an interface'
                                      % (rel, target, forbidden.get(target, target.split('/', 1)[0])))
                    continue
                there = folder_of(target, own)
                if not there or not os.path.exists(os.path.join(args.root, target)):
                    continue
                if in_base and within(there, args.ui):
                    errors.append('%s includes "%s": the base library cannot reach the UI library'
                                  % (rel, target))
                there_screen = screen_of(target, args.screens)
                if (screen and there_screen and there_screen != screen
                        and not any(fnmatch.fnmatch(os.path.basename(target), g) for g in args.page_header)):
                    errors.append('%s includes "%s": a screen reaches another screen\'s folder only to '
                                  'open its page (%s); put what both use in ui/kit or ui/widgets'
                                  % (rel, target, ', '.join(args.page_header) or 'no page headers'))
                if there != here:
                    graph.setdefault(here, set()).add(there)
                    edges_seen.setdefault((here, there), rel + ' -> ' + target)

    for group in ([] if args.skip_cycles else strongly_connected(graph)):
        lines = ['  ' + edges_seen[(a, b)] for a in group for b in group if (a, b) in edges_seen]
        errors.append('folders include each other: %s\n%s' % (', '.join(group), '\n'.join(lines)))

    if errors:
        for e in errors:
            print('layer check: ' + e, file=sys.stderr)
        return 1
    if args.stamp:
        with open(args.stamp, 'w') as f:
            f.write('ok\n')
    return 0


if __name__ == '__main__':
    sys.exit(main())
