"""Where a template fits an image file best, and how well.

    python3 find_template.py scene.png patch.png
"""

import sys

import numpy as np

import ocelo


def main(scene_name, template_name):
    scene = ocelo.read(scene_name, kind="grey")
    template = ocelo.read(template_name, kind="grey")
    scores = ocelo.ncc(scene, template)  # the template's centre over every pixel
    row, col = np.unravel_index(np.nanargmax(scores), scores.shape)
    print(f"{row} {col} {scores[row, col]:.4f}")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    try:
        main(*sys.argv[1:])
    except ocelo.Error as error:  # the library's report: a file it cannot read, ...
        sys.exit(str(error))
