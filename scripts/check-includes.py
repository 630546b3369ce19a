#!/usr/bin/env python3
"""Checks the floor plan of src/ (docs/architecture.md): every
#include "folder/file" in src/ names its own folder or a folder on a lower
floor. Prints file:line and the arrow for each include that breaks the
rule, and fails when there is one. tests/ and bench/ may include any floor.
"""
import os
import re
import sys

here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
src = os.path.join(here, "src")
plan = os.path.join(here, "docs", "architecture.md")

# The floor table of docs/architecture.md: the lines between the two marker
# lines, each "<floor number>  <folder> <folder>...".
floors = {}
inside = False
with open(plan, encoding="utf-8") as f:
    for line in f:
        if "<!-- floors -->" in line:
            inside = True
            continue
        if "<!-- /floors -->" in line:
            break
        m = re.match(r"\s*-?\s*(\d+)\s+(.+?)\s*$", line)
        if inside and m:
            for folder in m.group(2).replace(",", " ").split():
                floors[folder.strip("`/")] = int(m.group(1))
if not floors:
    sys.exit(f"check-includes: no floor table between <!-- floors --> markers in {plan}")

include = re.compile(r'\s*#\s*include\s+"([^"]+)"')
broken = []
for root, _, files in os.walk(src):
    for name in sorted(files):
        if not name.endswith((".h", ".cpp")):
            continue
        path = os.path.join(root, name)
        rel = os.path.relpath(path, here)
        parts = os.path.relpath(path, src).split(os.sep)
        if len(parts) < 2:
            broken.append(f"{rel}: a file of src/ lies outside every folder of the floor plan")
            continue
        folder = parts[0]
        if folder not in floors:
            broken.append(f"{rel}: folder {folder}/ has no floor in docs/architecture.md")
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = include.match(line)
                if not m:
                    continue
                target = m.group(1)
                if "/" not in target:
                    continue  # a file beside this one
                to = target.split("/")[0]
                where = f"{rel}:{number}: {folder}/ -> {target}"
                if to == "..":
                    broken.append(f"{where}: name the folder, not a relative path")
                elif to not in floors:
                    broken.append(f"{where}: folder {to}/ has no floor in docs/architecture.md")
                elif to != folder and floors[to] >= floors[folder]:
                    way = "upward" if floors[to] > floors[folder] else "sideways on one floor"
                    broken.append(f"{where}: {way} (floor {floors[folder]} -> floor {floors[to]})")

for b in broken:
    print(b)
if broken:
    print(f"check-includes: {len(broken)} include(s) break the floor plan of docs/architecture.md")
    sys.exit(1)
print(f"check-includes: every include of src/ keeps the floor plan ({len(floors)} folders)")
