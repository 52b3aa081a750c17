#!/usr/bin/env python3
"""Checks that the folders of the tree stand in floors: every #include runs from a folder to one
below it or to its own, and no files include each other round in a circle.

    scripts/layers.py [ROOT]      # ROOT: the source tree (default: this script's parent's parent)

Two houses are drawn. The core: host, container, decode, stamp, encode, edit, api, each floor
built on the ones before it. The flic command: tools/base (messages, quiet mode, progress, the
names shown for streams, the reasons a file cannot be used, the argument parser), tools/files,
tools/images, tools/hosting (the tool as the module's host), tools/commands, and tools/cli (main,
help) on top. The floor of every folder is derived from the includes (one above the highest
floor it includes) and printed; the check fails, naming the include, when a folder includes one
that its house puts higher, when folders include each other in a circle, or when files of a
house (a header and its .cpp count as one) do. Other folders (kernel, capi, tests, ...) are drawn
and checked for circles of folders; a circle of their files is shown as a note. Exit status: 0 when the house stands, 1 otherwise.
"""
import os
import re
import sys
from collections import defaultdict
from pathlib import Path

HOUSES = {
    "core": ["host", "container", "decode", "stamp", "encode", "edit", "api"],
    "tool": ["tools/base", "tools/files", "tools/images", "tools/hosting", "tools/commands",
             "tools/cli"],
}
SOURCES = (".h", ".cpp", ".inl", ".c")
SKIPPED = ("build", ".git", "python", "node_modules")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def sources(root):
    # The skipped folders are never entered: the tests write and remove files in build/ while
    # this runs beside them.
    found = []
    for folder_path, folders, files in os.walk(root):
        relative_folder = Path(folder_path).relative_to(root)
        if relative_folder == Path("."):
            folders[:] = [f for f in folders if f not in SKIPPED]
        for name in files:
            if Path(name).suffix in SOURCES:
                found.append(relative_folder / name)
    return sorted(found)


def unit(path):
    """A header and its implementation are one unit: the path without its extension."""
    return str(Path(path).with_suffix(""))


def folder(path):
    return str(Path(path).parent)


def includes(root):
    """(file, included file) for every include of a file of the tree, as paths from ROOT."""
    known = {str(p) for p in sources(root)}
    edges = []
    for path in sources(root):
        text = (root / path).read_text(errors="replace")
        for name in INCLUDE.findall(text):
            if name in known:
                edges.append((str(path), name))
            elif str(path.parent / name) in known:
                edges.append((str(path), str(path.parent / name)))
    return edges


def circles(graph):
    """Strongly connected components of more than one node (Tarjan, iterative)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = [0]
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def floors(graph):
    """The floor of each node of an acyclic graph: 0 for one that includes nothing, else one
    above the highest it includes."""
    floor = {}

    def of(node):
        if node not in floor:
            floor[node] = 0  # a circle, reported elsewhere, is cut here
            floor[node] = max((of(child) + 1 for child in graph.get(node, ())), default=0)
        return floor[node]

    for node in sorted(graph):
        of(node)
    return floor


def house_rank(name):
    for house, order in HOUSES.items():
        if name in order:
            return house, order.index(name)
    return None, None


def check(root):
    edges = includes(root)
    folders = defaultdict(set)
    units = defaultdict(set)
    problems = []
    notes = []  # circles of files outside the two houses: shown, not failed
    for source, target in edges:
        a, b = folder(source), folder(target)
        folders.setdefault(b, set())
        units.setdefault(unit(target), set())
        if unit(source) != unit(target):
            units[unit(source)].add(unit(target))
        if a == b:
            continue
        folders[a].add(b)
        house_a, rank_a = house_rank(a)
        house_b, rank_b = house_rank(b)
        if house_a is not None and house_a == house_b and rank_b > rank_a:
            problems.append(f"upward include: {source} includes {target} ({b} stands above {a})")
    for component in circles(folders):
        problems.append("folders in a circle: " + " -> ".join(component))
    for component in circles(units):
        line = "files in a circle: " + " -> ".join(component)
        if any(house_rank(folder(member))[0] is not None for member in component):
            problems.append(line)
        else:
            notes.append(line)

    floor = floors(folders)
    for house, order in HOUSES.items():
        drawn = [f"{name} {floor[name]}" for name in order if name in floor]
        print(f"{house}: " + ", ".join(drawn))
    others = sorted(name for name in floor if house_rank(name)[0] is None)
    print("others: " + ", ".join(f"{name} {floor[name]}" for name in others))
    for note in notes:
        print("note: " + note)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    here = Path(__file__).resolve().parent.parent
    sys.exit(check(Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else here))
