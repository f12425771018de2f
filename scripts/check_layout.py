#!/usr/bin/env python3
"""Checks the include direction of the source tree (run by `make test` as a test).

Every folder of src/ is a layer with a rank; a file may include files of its own folder and of
lower ranks only. The window's concern folders under src/app/ (drawing, takeoff, stock, reports,
learning) share one rank: one of them includes another only through the interface headers listed
in INTERFACES, which the README's layout section must name as well. They may also include the
owner (app/main_window.h), whose accessors hand them the window's services.

Prints every include that breaks a rule and exits 1 if there is any.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

RANKS = {
    'platform': 0,
    'cad_engine/dxf': 1,
    'cad_engine/services': 1,
    'cad_engine/drawing': 2,          # the scene data types the three drawing folders share
    'cad_engine/drawing/shapes': 3,
    'cad_engine/drawing/load': 4,
    'cad_engine/drawing/cache': 4,
    'cad_engine/stock': 4,
    'cad_engine/takeoff': 5,
    'cad_engine/view': 5,
    'cad_engine/reports': 6,
    'cad_engine/ui': 7,
    'cad_engine/ui/stock': 8,
    'cad_engine/ui/reports': 8,
    'cad_engine/ui/learning_mode': 9,
    'app/shell': 10,
    'app/drawing': 11,
    'app/takeoff': 11,
    'app/stock': 11,
    'app/reports': 11,
    'app/learning': 11,
    'app': 12,
}

# The headers through which one window concern calls another.
INTERFACES = {
    'app/drawing/scene_state.h',
    'app/takeoff/selection_group_list.h',
}

OWNER = {'app/main_window.h'}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def unit_of(rel):
    """The layer folder of a path relative to src/."""
    return os.path.dirname(rel)


def main():
    src = os.path.join(ROOT, 'src')
    problems = []
    for dirpath, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith(('.h', '.cpp')):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, src)
            unit = unit_of(rel)
            if unit not in RANKS:
                problems.append(f'{rel}: folder {unit} has no rank in scripts/check_layout.py')
                continue
            with open(path, encoding='utf-8') as f:
                for lineno, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    tunit = unit_of(target)
                    if tunit not in RANKS or tunit == unit:
                        continue  # generated headers, same folder
                    ok = RANKS[tunit] < RANKS[unit]
                    if unit.startswith('app/') and unit != 'app/shell':
                        if target in OWNER:
                            ok = True
                        elif RANKS[tunit] == RANKS[unit]:
                            ok = target in INTERFACES
                    if not ok:
                        problems.append(f'{rel}:{lineno}: {unit} may not include {target}')
    readme = open(os.path.join(ROOT, 'README.md'), encoding='utf-8').read()
    for header in sorted(INTERFACES):
        if f'`{header}`' not in readme:
            problems.append(f'README.md: the interface {header} is not named in the layout section')
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
