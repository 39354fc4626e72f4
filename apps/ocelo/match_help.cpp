/*
 * Puts together the help of the two matching subcommands from string literals. Each function sets
 * its own introduction before the shared option list and its own examples after it. The text is
 * fixed: nothing here reads the option tables or the defaults, so a change in what an option does
 * has to be carried into these words by hand. The returned texts end without a newline, because
 * the caller that prints a subcommand's help adds the last one.
 */
#include "match_help.h"

namespace cli {

namespace {

// Shared by both subcommands, so each sentence has to hold for one template as for several.
// Descriptions start after 17 characters; an option too long for that, as --min-distance D, has
// its description on the next line. Adjacent literals join into one string, so a line without its
// \n runs into the next. The list ends without a newline, and the functions below add the blank
// line before their examples. The paragraph on depths describes the choice made by deepSamples in
// match_inputs.cpp, and the two mask options the branches of scoreTemplate there; they have to
// change together.
const char* const kMatchOptions =
    "  --top K        how many positions (default 5)\n"
    "  --min-score S  only positions scoring at least S (with --abs: |score| >= S)\n"
    "  --min-distance D\n"
    "                 no two positions closer than D pixels (default 0)\n"
    "  --abs          rank by the score's modulus, so that a contrast-inverted\n"
    "                 copy matches too; the signed score is printed\n"
    "  --mask         template pixels of value 0 take no part in the template's\n"
    "                 mean and norm; the image pixels under them still count in\n"
    "                 the window's mean and norm, so a perfect masked match\n"
    "                 scores below 1\n"
    "  --mask-image M the exact masked rule (as OpenCV's masked TM_CCOEFF_NORMED):\n"
    "                 M, a file of the template's size read as grey, counts a\n"
    "                 pixel where it is not 0, and only those pixels, in the\n"
    "                 template and in every window, enter the means and norms,\n"
    "                 so a perfect masked match scores 1 whatever lies under\n"
    "                 the others; not with --mask\n"
    "  --subpixel     positions to a fraction of a pixel, with three decimals: the\n"
    "                 vertex of a quadratic surface fitted to the 3 x 3 scores\n"
    "                 around each position; a position on the edge of those\n"
    "                 searched, or whose scores are not concave along an axis,\n"
    "                 keeps its whole number along it (on either path, with\n"
    "                 either mask)\n"
    "  --border       also positions where the template reaches past the image's\n"
    "                 border; the image counts as 0 outside, so those scores\n"
    "                 compare the template with zero-padding\n"
    "  --out MAP      the score map: .img, .txt and .mat files get the raw float\n"
    "                 scores (of every position, border ones included); pictures\n"
    "                 the colours -1 dark blue, 0 white, +1 dark red, black where\n"
    "                 the score is undefined\n"
    "  --draw FILE    the image with each match's template outlined (red, blue\n"
    "                 for a negative score) and numbered by rank; a float-path\n"
    "                 image is drawn on its 8-bit view, laid on 0 ... 255 from\n"
    "                 its least to its greatest value\n"
    "  --format SUF   the format of an output named - (standard output)\n"
    "  --threshold N  a .pbm output (black and white) sets the pixels above N\n"
    "                 (0 ... 255); without it a .pbm output is refused\n"
    "  --force        let an output replace one of the inputs\n"
    "  --list FILE    more images, one file name per line (- reads standard input)\n"
    "  --threads N    at most N threads (default: OpenCV's choice)\n"
    "  --max-memory M at most M MiB for the run: an image whose work would need\n"
    "                 more is refused before it is read, and images worked on\n"
    "                 side by side share the M MiB (default: half the memory)\n"
    "  --json         one JSON document: parameters, and per image its size, its\n"
    "                 path (\"samples\": \"8-bit\" or \"float\") and its matches\n"
    "  --pretty       aligned columns under a header line\n"
    "\n"
    "Several images are worked on in parallel; each result line then begins\n"
    "with the image's file name, and an image that fails is reported while the\n"
    "others go on (exit status 1). {} in --out and --draw becomes the image's\n"
    "name without directory and suffix; two images whose outputs would be one\n"
    "file are refused before any work, and so is an output that is one of the\n"
    "inputs (unless --force). - reads an image from standard input.\n"
    "\n"
    "Depths: files of 8 bits a sample (grey or colour, taken as luma) are scored\n"
    "as 8-bit grey. An image goes the float path when it or the template(s) hold\n"
    "deeper samples, as the file's header claims them: 16-bit PNG, TIFF, PAM and\n"
    "JPEG 2000, PGM and PPM of a maxval above 255, float TIFF, PFM, EXR, HDR, and\n"
    "the .img and .mat float data. It is then read at its own depth (16-bit\n"
    "samples 0 ... 65535, a PGM's 0 ... maxval, floats as they are, colour as\n"
    "luma), and so are the templates, an 8-bit one made float exactly; the\n"
    "scores are the float cross-correlation's, accurate for data of any offset\n"
    "and range. NaN and infinities are refused (in a template, only where the\n"
    "mask image counts). The float path's memory is planned as its own.";

}  // namespace

// The position rule uses whole-number division: a template of 4 rows has its anchor in row (4-1)/2
// = 1, where Tr/2 would give 2, while for 5 rows both give 2. So in an image of 20 rows the 4-row
// template fits wholly inside with its anchor in rows 1 to 17. The duplicate rule says more than
// half: two 10 x 10 windows 4 columns apart share 60 of 100 pixels and the worse one goes, but 5
// columns apart they share exactly half and both stay.
std::string nccHelp() {
    // The first literal is made a std::string because two character pointers cannot be added; the
    // rest is then appended to it.
    return std::string(
               "Scores TEMPLATE at every pixel of each IMAGE (zkNCC, on grey or, for deeper\n"
               "samples, on float values: see Depths below) and prints the K best positions,\n"
               "best first: row col score. A position is the image pixel under the template's\n"
               "anchor pixel (row (Tr-1)/2, column (Tc-1)/2): for odd sizes the template's\n"
               "centre; for even sizes the upper left of the four middle pixels.\n"
               "scipy.signal.correlate2d(mode='same') and OpenCV's matchTemplate plus (Tr-1)/2\n"
               "agree with it; scikit-image's match_template(pad_input=True) and\n"
               "scipy.ndimage.correlate put an even-sized template's anchor one pixel further\n"
               "down and right (Tr/2). By default only positions where the template lies\n"
               "wholly inside the image are reported. Only local maxima of the scores are\n"
               "candidates (no higher score among the 8 neighbours searched), and one whose\n"
               "template window overlaps a better one's by more than half of its area is\n"
               "dropped as a duplicate; equal scores go in row, then column order. A template\n"
               "larger than the image is refused. With --template, every IMAGE argument is an\n"
               "image (safe with globs and xargs); without it the last argument is the\n"
               "template.\n"
               "\n"
               "  --template T   the template; then every argument is an image\n") +
           kMatchOptions +
           "\n\n"
           "examples:\n"
           "  ocelo ncc --template patch.png shots/*.png --json\n"
           "  ocelo ncc scene.png patch.png --subpixel --out scores.img --draw found.png\n"
           "  ocelo ncc frame16.tif patch16.tif --mask-image patch-mask.png --top 3";
}

// Leans on the ncc help for the position rule, so a change there alters what this text promises
// too. Template numbers follow the order of the arguments: in the first example a.png is 0 and
// b.png is 1. In the last one the images come from the list, so a.png is the first argument and
// still 0. Only what differs with several templates is told here: duplicates across templates, the
// tie between equal scores, and the extra file of template numbers.
std::string multNccHelp() {
    return std::string(
               "Scores every TEMPLATE (all of one size) at every pixel of IMAGE and keeps the\n"
               "best per pixel (zkMultNCC). Prints the K best positions, best first:\n"
               "row col score template, template counting the TEMPLATE arguments from 0.\n"
               "Positions as in ocelo ncc; duplicates are dropped across templates: a\n"
               "position whose window overlaps a better one's by more than half goes,\n"
               "whichever templates the two are, and equal scores go by the lower template\n"
               "number first (on either path, with either mask). With --abs each score\n"
               "printed is its own template's, signed.\n"
               "With --out to a float format, the template numbers go beside the scores,\n"
               "in NAME-template.SUFFIX.\n"
               "With --list, every argument is a TEMPLATE and the images come from the list.\n"
               "\n") +
           kMatchOptions +
           "\n\n"
           "examples:\n"
           "  ocelo multncc scene.png a.png b.png --abs --subpixel\n"
           "  ocelo multncc frame.pfm a.png b.png --mask-image mask.png --out best.img --draw found.png\n"
           "  ls shots/*.png | ocelo multncc --list - a.png b.png --top 1";
}

}  // namespace cli
