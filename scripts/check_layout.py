#!/usr/bin/env python3
"""Checks the include direction of the source tree (run by `make test` as a test).

Every folder of src/ is a layer with a rank; a file may include files of its own folder and of
lower ranks only. The window's concern folders under src/app/ (drawing, takeoff, stock, reports,
learning) share one rank: one of them includes another only through the interface headers listed
in INTERFACES, which the README's layout section must name as well. They may also include the
owner (app/main_window.h), whose accessors hand them the window's services.

Prints every include that breaks a rule and exits 1 if there is any. With --self-test it checks
the rules themselves on a small tree of its own.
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


def problems_in(root):
    """Every include under root/src that breaks a rule, and every interface root/README.md omits."""
    src = os.path.join(root, 'src')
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
    readme = open(os.path.join(root, 'README.md'), encoding='utf-8').read()
    for header in sorted(INTERFACES):
        if f'`{header}`' not in readme:
            problems.append(f'README.md: the interface {header} is not named in the layout section')
    return problems


def self_test():
    """The rules themselves, on a small tree with one include of each kind."""
    import tempfile
    files = {
        'src/app/takeoff/tool.cpp': ['app/main_window.h', 'app/shell/theme.h',
                                     'app/drawing/scene_state.h', 'app/drawing/load_flow.h'],
        'src/app/shell/frame.cpp': ['app/main_window.h', 'cad_engine/view/gl_view.h'],
        'src/cad_engine/drawing/load/worker.cpp': ['cad_engine/drawing/shapes/line_buffer.h',
                                                   'cad_engine/drawing/cache/disk_cache.h',
                                                   'cad_engine/takeoff/clusters.h', 'app/main_window.h',
                                                   'engine_build_id.h'],
        'src/cad_engine/drawing/cache/disk_cache.cpp': ['cad_engine/drawing/load_result.h'],
    }
    with tempfile.TemporaryDirectory() as root:
        for rel, includes in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), 'w', encoding='utf-8') as f:
                f.write(''.join(f'#include "{i}"\n' for i in includes))
        with open(os.path.join(root, 'README.md'), 'w', encoding='utf-8') as f:
            f.write('`app/drawing/scene_state.h`\n')
        got = sorted(problems_in(root))
    want = sorted([
        'app/takeoff/tool.cpp:4: app/takeoff may not include app/drawing/load_flow.h',
        'app/shell/frame.cpp:1: app/shell may not include app/main_window.h',
        'cad_engine/drawing/load/worker.cpp:2: cad_engine/drawing/load may not include cad_engine/drawing/cache/disk_cache.h',
        'cad_engine/drawing/load/worker.cpp:3: cad_engine/drawing/load may not include cad_engine/takeoff/clusters.h',
        'cad_engine/drawing/load/worker.cpp:4: cad_engine/drawing/load may not include app/main_window.h',
        'README.md: the interface app/takeoff/selection_group_list.h is not named in the layout section',
    ])
    if got != want:
        print('the rules found:', *got, 'instead of:', *want, sep='\n  ')
        return 1
    return 0


def main():
    if '--self-test' in sys.argv[1:]:
        return self_test()
    problems = problems_in(ROOT)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
