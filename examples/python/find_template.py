"""Where a template fits an image file best, and how well.

    python3 find_template.py scene.png patch.png
"""

import sys

import ocelo


def main(scene_name, template_name):
    scene = ocelo.read(scene_name, kind="grey")
    template = ocelo.read(template_name, kind="grey")
    # Where the template lies wholly inside, as the ocelo command looks.
    found = ocelo.find_matches(scene, template, top=1)
    if not found:
        sys.exit("find_template.py: the template has no contrast")
    row, col, score, _ = found[0]
    print(f"{row} {col} {score:.4f}")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    try:
        main(*sys.argv[1:])
    except ocelo.Error as error:  # the library's report: a file it cannot read, ...
        sys.exit(str(error))
