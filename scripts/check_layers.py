#!/usr/bin/env python3
"""Checks the include graph of the program's folders.

The folders stand on one another in one direction only:

    base, text  <-  net  <-  query  <-  report, batch  <-  login  <-  app

A file may include headers of its own folder and of folders below it, never of a folder at its
own level or above (tools/ stands beside report and batch, above query). The files of the core
library (limu_core) may in addition include no header of a Widgets or web-engine library and no
header that belongs to the windows library (limu_gui).

  check_layers.py --root SRC --core CORE_LIST --gui GUI_LIST --qt-headers DIR
  check_layers.py --self-test ...same arguments...

CORE_LIST and GUI_LIST name one source file a line (as CMake lists them). --self-test plants
forbidden includes in a copy of the tree and fails unless the check catches every one.
"""

import argparse
import os
import re
import shutil
import sys
import tempfile

LEVELS = {
    "base": 0, "text": 0,
    "net": 1,
    "query": 2,
    "report": 3, "batch": 3, "tools": 3,
    "login": 4,
    "app": 5,
}
# Libraries whose headers the core must not include.
WINDOW_MODULES = ("QtWidgets", "QtWebEngineCore", "QtWebEngineWidgets", "QtWebEngineQuick",
                  "QtOpenGLWidgets", "QtPrintSupport", "QtQuick", "QtQuickWidgets")
# Include paths that name a folder of no layer: generated headers.
GENERATED = ("limu/",)

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def folder_of(relative):
    head = relative.split("/", 1)[0]
    return head if head in LEVELS else None


def read_list(path, root):
    with open(path, encoding="utf-8") as listing:
        names = [line.strip() for line in listing if line.strip()]
    files = set()
    for name in names:
        full = os.path.normpath(name if os.path.isabs(name) else os.path.join(root, name))
        if full.startswith(root + os.sep):
            files.add(os.path.relpath(full, root).replace(os.sep, "/"))
    return files


def window_header(name, qt_headers):
    module = name.split("/", 1)[0]
    if "/" in name:
        return module in WINDOW_MODULES
    return any(os.path.exists(os.path.join(qt_headers, m, name)) for m in WINDOW_MODULES)


def check(root, core, gui, qt_headers):
    faults = []
    for folder in sorted(LEVELS):
        top = os.path.join(root, folder)
        for directory, _, names in os.walk(top):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(directory, name)
                relative = os.path.relpath(path, root).replace(os.sep, "/")
                with open(path, encoding="utf-8") as source:
                    text = source.read()
                for kind, header in INCLUDE.findall(text):
                    fault = judge(relative, folder, kind, header, relative in core, gui,
                                  qt_headers)
                    if fault:
                        faults.append(f"{relative}: includes {header}: {fault}")
    return faults


def judge(relative, folder, kind, header, in_core, gui, qt_headers):
    if kind == "<":
        if in_core and window_header(header, qt_headers):
            return "a window or web-engine header in the core library"
        return None
    if header.startswith(GENERATED) or header.endswith(".moc"):
        return None
    if "/" not in header:
        if header.startswith("ui_") and in_core:
            return "a window form in the core library"
        return None
    if in_core and header in gui:
        return "a header of the windows library in the core library"
    target = folder_of(header)
    if target is None:
        return "not a folder of the program"
    if target == folder:
        return None
    if LEVELS[target] >= LEVELS[folder]:
        return f"{target}/ does not stand below {folder}/"
    return None


def self_test(args):
    """Plants one forbidden include at a time into a copy of the tree."""
    plants = [
        ("net/fetch_page.cpp", '#include "login/web_browser.h"'),
        ("query/rule_table.cpp", "#include <QtWidgets/QWidget>"),
        ("query/rule_table.cpp", "#include <QMessageBox>"),
        ("net/wait.cpp", '#include "base/message_box.h"'),
        ("report/submit_category_report.cpp", '#include "batch/run_batch.h"'),
        ("login/web_browser.cpp", '#include "app/main_window.h"'),
    ]
    root = os.path.realpath(args.root)
    core = read_list(args.core, root)
    gui = read_list(args.gui, root)
    if check(root, core, gui, args.qt_headers):
        print("self-test: the tree itself fails the check")
        return 1
    missed = 0
    for target, line in plants:
        with tempfile.TemporaryDirectory() as scratch:
            for folder in LEVELS:
                if os.path.isdir(os.path.join(root, folder)):
                    shutil.copytree(os.path.join(root, folder), os.path.join(scratch, folder))
            with open(os.path.join(scratch, target), "a", encoding="utf-8") as planted:
                planted.write("\n" + line + "\n")
            faults = check(scratch, core, gui, args.qt_headers)
            if not any(fault.startswith(target + ":") for fault in faults):
                print(f"self-test: missed {line} in {target}")
                missed += 1
    print(f"self-test: {len(plants) - missed} of {len(plants)} planted includes caught")
    return 1 if missed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--core", required=True)
    parser.add_argument("--gui", required=True)
    parser.add_argument("--qt-headers", required=True)
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test(args)
    root = os.path.realpath(args.root)
    faults = check(root, read_list(args.core, root), read_list(args.gui, root), args.qt_headers)
    for fault in faults:
        print(fault)
    print(f"include layers: {len(faults)} fault(s)" if faults else "include layers: clean")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
