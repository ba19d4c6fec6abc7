#!/usr/bin/env python3
"""The include arrows between the folders of the source run one way: no file
of paradox/ includes host/, data/ or forms/, none of host/ includes data/ or
forms/, none of data/ includes forms/, and no folder reaches, through the
folders it includes, back to itself. Prints each arrow that points up and
each cycle found, and exits 1 when there is one."""

import os
import re
import sys

# What each top folder must not include: the layers above it.
ABOVE = {
    "paradox": {"host", "data", "forms", "tools"},
    "host": {"data", "forms", "tools"},
    "data": {"forms", "tools"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">]+)[">]', re.M)
SOURCES = (".h", ".cpp")


def folder_of_header(root, header):
    """The folder of the source tree that a quoted include names, or None
    for a header from outside (Qt, the C library, generated files)."""
    for base in (root, os.path.join(root, "paradox", "include")):
        path = os.path.join(base, header)
        if os.path.isfile(path):
            return os.path.relpath(os.path.dirname(path), root)
    return None


def arrows(root):
    """{folder: {included folder: [(file, include)]}} over every source file."""
    graph = {}
    for top in ("paradox", "host", "data", "forms", "tools"):
        for directory, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(directory, name)
                here = os.path.relpath(directory, root)
                with open(path, encoding="utf-8", errors="replace") as source:
                    text = source.read()
                for header in INCLUDE.findall(text):
                    there = folder_of_header(root, header)
                    if there is None or there == here:
                        continue
                    graph.setdefault(here, {}).setdefault(there, []).append(
                        (os.path.relpath(path, root), header))
    return graph


def upward(graph):
    faults = []
    for here, targets in graph.items():
        above = ABOVE.get(here.split(os.sep)[0], set())
        for there, uses in targets.items():
            if there.split(os.sep)[0] in above:
                faults += [f"{file}: includes {header}, a layer above" for file, header in uses]
    return faults


def cycles(graph):
    """One cycle through each strongly connected group of folders (Tarjan)."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for there in graph.get(node, {}):
            if there not in index:
                visit(there)
                low[node] = min(low[node], low[there])
            elif there in on_stack:
                low[node] = min(low[node], index[there])
        if low[node] == index[node]:
            group = set()
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.add(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(group)

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in index:
            visit(node)
    found = []
    for group in groups:
        start = min(group)
        path, seen = [start], {start}
        # Walk inside the group until the walk comes back to a folder on it.
        while True:
            step = min(t for t in graph[path[-1]] if t in group)
            if step in seen:
                path = path[path.index(step):] + [step]
                break
            path.append(step)
            seen.add(step)
        lines = [" -> ".join(path)]
        for a, b in zip(path, path[1:]):
            file, header = graph[a][b][0]
            lines.append(f"  {file}: includes {header}")
        found.append("\n".join(lines))
    return found


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    graph = arrows(root)
    faults = upward(graph)
    loops = cycles(graph)
    for fault in faults:
        print(fault)
    for loop in loops:
        print(f"a cycle of include arrows: {loop}")
    if faults or loops:
        print(f"{len(faults)} include(s) point up a layer; {len(loops)} cycle(s) of folders")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
