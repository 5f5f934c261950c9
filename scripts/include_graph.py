#!/usr/bin/env python3
"""The include graph of the source folders: which folder includes which, the includes that run
up (or sideways, to another folder on the same floor) and the circles between files.

Every folder of code stands on a floor (FLOORS, top first); a file may include files of its own
folder and of any folder on a lower floor, nothing else. Tests (every *_test.cpp and *_fuzz.cpp,
and everything under tests/ and bench/) stand above the whole program and may include anything.
A file and its header count as one piece (run/run_log.cpp and run/run_log.h); a circle is a ring
of pieces whose code (a .cpp file) includes the next one's header: code that calls code that
calls back. A header that includes another for the types it is built on is a floor's include like
any other, but it is not a step of a ring.

    scripts/include_graph.py             prints the graph
    scripts/include_graph.py --check     the same, and fails on an include running up or a circle
    scripts/include_graph.py --headers   counts a header's includes as steps of a ring too
"""

import os
import re
import sys

# Top first. Folders on one line do not include each other.
FLOORS = [
    ["tests", "bench"],
    ["app"],
    ["bags"],
    ["route", "reports"],
    ["run"],
    ["textwin", "zip", "arc"],
    ["archiver_support"],
    ["platform"],
]
TEST_FLOORS = {"tests", "bench"}
SOURCE_ENDINGS = (".cpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def floor_of(folder):
    for number, folders in enumerate(FLOORS):
        if folder in folders:
            return len(FLOORS) - number
    return None


def is_test(path):
    folder = path.split("/", 1)[0]
    return folder in TEST_FLOORS or path.endswith(("_test.cpp", "_fuzz.cpp"))


def piece(path):
    """A file and its header are one piece; a test file is a piece of its own."""
    return path if is_test(path) else os.path.splitext(path)[0]


def sources(root):
    skip = {".git"}
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        dirs[:] = sorted(d for d in dirs if d not in skip and not d.startswith("build")
                         and not (rel == "." and d.startswith(".")))
        for name in sorted(files):
            if name.endswith(SOURCE_ENDINGS):
                path = os.path.normpath(os.path.join(rel, name))
                if "/" in path:
                    yield path


def read_includes(root, path):
    found = []
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        for line in f:
            m = INCLUDE.match(line)
            if m and "/" in m.group(1) and os.path.exists(os.path.join(root, m.group(1))):
                found.append(m.group(1))
    return found


def circles(edges):
    """The strongly connected components of more than one piece (Tarjan), each as a ring."""
    index, low, on_stack, stack, rings = {}, {}, set(), [], []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(edges.get(node, ())):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            component = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                component.append(top)
                if top == node:
                    break
            if len(component) > 1:
                rings.append(ring_through(sorted(component), edges))

    sys.setrecursionlimit(10000)
    for node in sorted(edges):
        if node not in index:
            visit(node)
    return rings


def ring_through(component, edges):
    """One ring inside the component, from its first piece back to it (breadth first)."""
    members = set(component)
    start = component[0]
    previous = {start: None}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for nxt in sorted(edges.get(node, ())):
            if nxt == start:
                ring = [node]
                while previous[ring[-1]] is not None:
                    ring.append(previous[ring[-1]])
                return list(reversed(ring)) + [start]
            if nxt in members and nxt not in previous:
                previous[nxt] = node
                queue.append(nxt)
    return component


def main():
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    check = "--check" in sys.argv[1:]
    headers = "--headers" in sys.argv[1:]

    folder_edges = {}
    piece_edges = {}
    running_up = []
    unplaced = set()
    for path in sources(root):
        folder = path.split("/", 1)[0]
        test = is_test(path)
        if not test and floor_of(folder) is None:
            unplaced.add(folder)
        for included in read_includes(root, path):
            target = included.split("/", 1)[0]
            source_floor = "tests" if test else folder
            if target != folder and target != source_floor:
                key = (source_floor, target)
                folder_edges[key] = folder_edges.get(key, 0) + 1
            if (headers or path.endswith(".cpp")) and piece(path) != piece(included):
                piece_edges.setdefault(piece(path), set()).add(piece(included))
            if test or target == folder:
                continue
            if is_test(included):
                running_up.append((path, included))
                continue
            here, there = floor_of(folder), floor_of(target)
            if here is not None and there is not None and there >= here:
                running_up.append((path, included))

    print("Floors, top first (a folder includes only its own and lower floors):")
    for folders in FLOORS:
        print("  " + "  ".join(folders))
    print("\nIncludes between folders (tests: every test file, wherever it is):")
    for (source, target), count in sorted(folder_edges.items()):
        print(f"  {source:17} -> {target:17} {count:4}")
    for folder in sorted(unplaced):
        print(f"\nFolder on no floor: {folder}")
    rings = circles(piece_edges)
    print(f"\nIncludes running up: {len(running_up)}")
    for source, target in running_up:
        print(f"  {source} -> {target}")
    print(f"Circles: {len(rings)}")
    for ring in rings:
        print("  " + " -> ".join(ring))
    if check and (running_up or rings or unplaced):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
