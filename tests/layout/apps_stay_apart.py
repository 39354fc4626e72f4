"""Nothing outside apps/ builds on the ocelo command's sources: the library,
the image library, the Python module, the benchmarks and the examples reach
matches, circles and everything else through the library's public headers.

Fails, naming the file and line, when a C or C++ file outside apps/ includes
a header that lives only under apps/ (by a path through apps/, or by a name
that resolves nowhere else: an include path pointing into apps/), or when a
CMake file of the library, the module, the benchmarks or the examples
compiles, includes or links the command's sources or targets. The command's
own tests (tests/apps, tests/cli_input and the fuzz harnesses of its input
readers, which tests/ builds) test its parts and are left out.

usage: apps_stay_apart.py PROJECT_ROOT
"""
import os
import re
import sys

SOURCES = ('.c', '.cc', '.cpp', '.h', '.hpp')
# The command's own tests, which build on its parts by design.
COMMAND_TESTS = ('tests/apps/', 'tests/cli_input/', 'tests/fuzz/matrix_fuzz.cpp', 'tests/fuzz/sniff_fuzz.cpp')
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def tracked_files(root):
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        top = rel.split(os.sep)[0]
        if top in ('.git', 'build', 'apps') or top.startswith('build'):
            dirs[:] = []
            continue
        for name in files:
            yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, '/')


def command_test(path):
    return any(path == t or path.startswith(t) for t in COMMAND_TESTS)


def include_problems(root, path):
    # Where the project's own headers are found: beside the file, and the
    # include paths that the library, its tests and the module use.
    search = [os.path.dirname(path), 'include', 'src', '.', 'tests', 'python/src', 'vimbra']
    problems = []
    with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            name = m.group(1)
            if re.search(r'(^|/)apps/', os.path.normpath(os.path.join(os.path.dirname(path), name)).replace(os.sep, '/')) \
                    or name.startswith('apps/'):
                problems.append('%s:%d includes %s, under apps/' % (path, number, name))
                continue
            if any(os.path.isfile(os.path.join(root, d, name)) for d in search):
                continue
            if os.path.isfile(os.path.join(root, 'apps', 'ocelo', name)) or os.path.isfile(os.path.join(root, 'apps', name)):
                problems.append('%s:%d includes %s, which only apps/ holds' % (path, number, name))
    return problems


def command_targets(root):
    """The libraries and programs that apps/ defines."""
    with open(os.path.join(root, 'apps', 'CMakeLists.txt'), encoding='utf-8') as f:
        return re.findall(r'add_(?:library|executable)\(\s*(\w+)', f.read())


def cmake_problems(root, path, targets):
    problems = []
    with open(os.path.join(root, path), encoding='utf-8') as f:
        text = f.read()
    for number, line in enumerate(text.splitlines(), 1):
        code = line.split('#', 1)[0]
        if re.search(r'\$\{(PROJECT|CMAKE)_SOURCE_DIR\}/apps\b|(^|[\s"(])\.\./apps/', code):
            problems.append('%s:%d reaches into apps/: %s' % (path, number, line.strip()))
        for target in targets:
            if re.search(r'target_link_libraries\([^)]*\b%s\b' % target, code):
                problems.append('%s:%d links the command\'s %s' % (path, number, target))
    return problems


def main():
    root = sys.argv[1]
    targets = command_targets(root)
    problems = []
    for path in tracked_files(root):
        if command_test(path):
            continue
        if path.endswith(SOURCES):
            problems += include_problems(root, path)
        elif (os.path.basename(path) == 'CMakeLists.txt' or path.endswith('.cmake')) and not path.startswith('tests/'):
            problems += cmake_problems(root, path, targets)
    for p in problems:
        print(p)
    print('%d files outside apps/ build on the command\'s sources' % len({p.split(':')[0] for p in problems}))
    sys.exit(1 if problems else 0)


if __name__ == '__main__':
    main()
