"""Compiles every C++ sample of the README as it is written.

Each ```cpp block becomes one translation unit: its #include lines first,
after <ocelo.h> (which the README says declares the library), and its other
lines as the body of a function. A block that does not compile is reported
with its line in the README and the compiler's message.

usage: compile_samples.py README WORKDIR COMPILER [FLAG...]
"""
import os
import subprocess
import sys


def samples(text):
    """(first line number, lines) of every ```cpp block."""
    blocks, current, start = [], None, 0
    for number, line in enumerate(text.splitlines(), 1):
        stripped = line.strip()
        if current is None and stripped == '```cpp':
            current, start = [], number + 1
        elif current is not None and stripped == '```':
            blocks.append((start, current))
            current = None
        elif current is not None:
            current.append(line)
    if current is not None:
        sys.exit('README: the ```cpp block at line %d is not closed' % start)
    return blocks


def translation_unit(lines):
    includes = [l for l in lines if l.lstrip().startswith('#include')]
    body = [l for l in lines if not l.lstrip().startswith('#include')]
    return '\n'.join(['#include <ocelo.h>'] + includes +
                      ['', '[[maybe_unused]] static void sample() {'] + body + ['}', ''])


def main():
    readme, workdir, compiler, flags = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    with open(readme, encoding='utf-8') as f:
        blocks = samples(f.read())
    if not blocks:
        sys.exit('README: no ```cpp block')
    os.makedirs(workdir, exist_ok=True)
    failed = 0
    for start, lines in blocks:
        source = os.path.join(workdir, 'sample_line%d.cpp' % start)
        with open(source, 'w', encoding='utf-8') as f:
            f.write(translation_unit(lines))
        run = subprocess.run([compiler, '-std=c++17', '-fsyntax-only'] + flags + [source],
                             capture_output=True, text=True)
        if run.returncode != 0:
            failed += 1
            print('README line %d: the sample does not compile\n%s' % (start, run.stderr))
    print('%d of %d samples compile' % (len(blocks) - failed, len(blocks)))
    sys.exit(1 if failed else 0)


if __name__ == '__main__':
    main()
