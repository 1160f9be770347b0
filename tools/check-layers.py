#!/usr/bin/env python3
"""Checks that no source folder includes a header from a layer above it.

The layers and what each links are read from src/CMakeLists.txt (the plexo_layer lines). A file in a
layer's folder may include headers of its own layer and of the layers it links, directly or through
them. Tests are held to the layer they test: tests/<folder> is the layer of src/<folder>, and may include
what that layer may, test headers of those layers, and the shared test support (tests/support).
src/application is the program's entry point, above every layer.

Inside the ui layer the view folders are ordered the same way by the PLEXO_UI_FOLDERS line of
src/CMakeLists.txt, lowest first: a file in src/ui/<folder> (or tests/ui/<folder>) may include headers of its
own folder and of the folders listed before it. Every folder under src/ui must be in that list.

Usage: check-layers.py [repository root]. Prints each offending include and exits 1 when there is one.
"""

import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
SRC = os.path.join(ROOT, "src")
TESTS = os.path.join(ROOT, "tests")
TOP = "<application>"

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
LAYER = re.compile(r"plexo_layer\s*\(([^)]*)\)", re.DOTALL)
UI_FOLDERS = re.compile(r"set\s*\(\s*PLEXO_UI_FOLDERS\s+([^)]*)\)", re.DOTALL)


def read_cmake():
    """The text of src/CMakeLists.txt without its comments."""
    text = open(os.path.join(SRC, "CMakeLists.txt"), encoding="utf-8").read()
    return re.sub(r"#[^\n]*", "", text)


def read_ui_order():
    """{ui folder: its rank}, lowest first, from the PLEXO_UI_FOLDERS line; None when there is none."""
    m = UI_FOLDERS.search(read_cmake())
    if not m:
        return None
    return {name.strip("/"): rank for rank, name in enumerate(m.group(1).split())}


def ui_folder(rel):
    """The view folder of a path relative to src/ or tests/ ("ui/<folder>/..."), or None."""
    parts = rel.split("/")
    return parts[1] if len(parts) > 2 and parts[0] == "ui" else None


def read_layers():
    """Returns ({folder: layer}, {layer: set of layers it links}) in the order the layers are declared."""
    text = read_cmake()
    folders, deps = {}, {}
    for m in LAYER.finditer(text):
        words = m.group(1).split()
        name, section = words[0], None
        deps[name] = set()
        for w in words[1:]:
            if w in ("DIRS", "DEPS", "EXCLUDE"):
                section = w
            elif section == "DIRS":
                folders[w.strip("/")] = name
            elif section == "DEPS" and w.startswith("plexo_"):
                deps[name].add(w)
    return folders, deps


def closure(deps):
    """Every layer each layer reaches through its links, itself included."""
    reach = {}
    for name in deps:
        seen, todo = {name}, [name]
        while todo:
            for d in deps.get(todo.pop(), ()):
                if d not in seen:
                    seen.add(d)
                    todo.append(d)
        reach[name] = seen
    return reach


def layer_of(rel, folders):
    """The layer owning a path relative to src/ or tests/ (the longest matching folder), or None."""
    best = None
    for folder, name in folders.items():
        if rel == folder or rel.startswith(folder + "/"):
            if best is None or len(folder) > len(best[0]):
                best = (folder, name)
    return best[1] if best else None


def main():
    folders, deps = read_layers()
    if not folders:
        print("check-layers: no plexo_layer lines found in src/CMakeLists.txt")
        return 1
    ui_order = read_ui_order()
    if ui_order is None:
        print("check-layers: no PLEXO_UI_FOLDERS line found in src/CMakeLists.txt")
        return 1
    reach = closure(deps)
    reach[TOP] = set(deps) | {TOP}
    folders = dict(folders)
    folders["application"] = TOP

    problems = []
    checked = 0
    ui_root = os.path.join(SRC, "ui")
    for name in sorted(os.listdir(ui_root)):
        if os.path.isdir(os.path.join(ui_root, name)) and name not in ui_order:
            problems.append(f"src/ui/{name}: the folder is not in PLEXO_UI_FOLDERS in src/CMakeLists.txt")
    for name in ui_order:
        if not os.path.isdir(os.path.join(ui_root, name)):
            problems.append(f"PLEXO_UI_FOLDERS names ui/{name}, which src/ui does not have")
    for base, is_test in ((SRC, False), (TESTS, True)):
        for dirpath, _, files in os.walk(base):
            rel_dir = os.path.relpath(dirpath, base).replace(os.sep, "/")
            if is_test and (rel_dir == "fixtures" or rel_dir.startswith("fixtures/")
                            or rel_dir == "support" or rel_dir.startswith("support/")):
                continue
            for f in files:
                if not f.endswith((".h", ".hpp", ".cpp", ".cc")):
                    continue
                rel = f"{rel_dir}/{f}" if rel_dir != "." else f
                owner = layer_of(rel, folders)
                where = ("tests/" if is_test else "src/") + rel
                if owner is None:
                    if not is_test:
                        problems.append(f"{where}: the folder belongs to no layer in src/CMakeLists.txt")
                    continue
                allowed = reach[owner]
                text = open(os.path.join(dirpath, f), encoding="utf-8", errors="replace").read()
                for inc in INCLUDE.findall(text):
                    checked += 1
                    if os.path.exists(os.path.join(dirpath, inc)):
                        target = os.path.relpath(os.path.join(dirpath, inc), base).replace(os.sep, "/")
                        target_base = base
                    elif os.path.exists(os.path.join(SRC, inc)):
                        target, target_base = inc, SRC
                    elif is_test and os.path.exists(os.path.join(TESTS, inc)):
                        target, target_base = inc, TESTS
                    else:
                        continue  # a header of the support folders, a generated one, or a third party's
                    if target_base == TESTS and (target.startswith("support/") or target.startswith("../")):
                        continue
                    target_layer = layer_of(target, folders)
                    if target_layer is not None and target_layer not in allowed:
                        problems.append(f'{where}: includes "{inc}" of {target_layer}, which {owner} does not link')
                        continue
                    here, there = ui_folder(rel), ui_folder(target)
                    if (here in ui_order and there in ui_order and target_base == SRC
                            and ui_order[there] > ui_order[here]):
                        problems.append(f'{where}: includes "{inc}" of ui/{there}, which stands above ui/{here}')

    for p in problems:
        print(p)
    print(f"check-layers: {checked} includes in {len(set(folders.values()))} layers and {len(ui_order)} ui folders, "
          f"{len(problems)} upward")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
