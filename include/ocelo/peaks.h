// The peaks of score maps and accumulators: template matches found in a
// cross-correlation's scores, and circles found through Canny edges and the
// circle transform.
//
// Matches. A score map of zkNCC, or zkMultNCC's best scores and template
// numbers, holds at element (i, j) the score of a Tr x Tc template whose
// anchor pixel ((Tr - 1) / 2, (Tc - 1) / 2) lies over image pixel (i, j).
// zkCasamentos lists the matches best first, by these rules in this order:
//  1. the positions searched: those where the template lies wholly inside
//     the image (rows (Tr - 1) / 2 ... Ir - 1 - Tr / 2, likewise the
//     columns), or every position with `border`;
//  2. the candidates: positions whose ranking value (the score, or its
//     modulus with `absolute`) is a number, at least `min_score`, and not
//     below any of its 8 neighbours that are searched and hold a number (a
//     local maximum; NaN and infinities never match);
//  3. their order: the greater ranking value first; equal values by the
//     lower template number, then by row, then by column;
//  4. taken greedily in that order, a candidate is dropped when its
//     template window overlaps the window of a match already kept, of any
//     template, by more than half of the window's area (Tr x Tc / 2), or
//     when it lies closer than `min_distance` (Euclidean, in pixels) to one;
//  5. the list ends after `top` matches.
// The search holds a bounded share of the map at once (the strongest
// candidates are taken in batches of at most a 32nd of the cells, or
// 64 Ki), runs on OpenCV's threads and gives the same list for any thread
// count.
//
// Sub-pixel positions (`subpixel`): a quadratic surface is fitted by least
// squares to the ranking values of the 3 x 3 cells around each match, and
// its vertex is the position, when the surface is concave (negative
// definite) and the vertex lies less than half a cell from the match's
// cell on both axes. Otherwise each axis is fitted on its own, and an
// axis keeps its integer position where the match lies on the edge of the
// positions searched, where the values along it are not concave, hold
// something other than a number, or put the vertex half a cell away or
// more. So a position always rounds to its match's cell.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "ocelo/export.h"
#include "vimbra/vimbra.h"

/// One match: the image pixel under the template's anchor pixel (whole
/// numbers unless sub-pixel positions were asked for), the score there
/// (signed) and the template's number (0 for a single map).
struct CASAMENTO {
    double row;
    double col;
    float score;
    int templ;
};

/// What zkCasamentos looks for.
struct BUSCA_CASAMENTOS {
    int template_rows = 1;           ///< Tr, 1 or more
    int template_cols = 1;           ///< Tc, 1 or more
    int top = 5;                     ///< at most this many matches, 1 or more (INT_MAX: all)
    float min_score = -INFINITY;     ///< ranking values below it never match; not NaN
    double min_distance = 0;         ///< in pixels, 0 or more, finite
    bool border = false;             ///< search the positions where the template reaches past the image too
    bool absolute = false;           ///< rank by the modulus of the score; the score stays signed
    bool subpixel = false;           ///< fit each match's position (see above)
};

/// The matches in a score map of the search's template size, best first,
/// by the rules above; every template number is 0. An empty map, or a map
/// smaller than the template without `border`, has none. A size below 1, a
/// `top` below 1, a NaN `min_score` or a `min_distance` that is negative or
/// not finite report "Erro zkCasamentos: argumentos invalidos" and give an
/// empty list.
OCELO_API std::vector<CASAMENTO> zkCasamentos(const IMGFLT& scores, const BUSCA_CASAMENTOS& busca);

/// The same on zkMultNCC's outputs: `best` ranked and suppressed across
/// templates, `which` giving each match its template. Outputs of different
/// sizes report "Erro zkCasamentos: mapas de tamanhos diferentes". With
/// zkMultNCC's absolute scores the matches' scores are moduli: see
/// zkSinaisCasamentos.
OCELO_API std::vector<CASAMENTO> zkCasamentos(const IMGFLT& best, const IMGSHT& which, const BUSCA_CASAMENTOS& busca);

/// Gives each match the sign of its own template's score at its cell (its
/// position rounded), as zkNCC with `mask` would score it there: the sum of
/// the template's weights times the window, formed directly in double
/// precision, so that the moduli of zkMultNCC's absolute scores get back
/// their signs without a score map per template. A match whose template
/// number is not a plane of `templates` reports "Erro zkSinaisCasamentos:
/// modelo inexistente" and leaves every match as it was.
OCELO_API void zkSinaisCasamentos(const IMGGRY& image, const I3DGRY& templates, bool mask,
                                  std::vector<CASAMENTO>& matches);

/// The same for the float zkMultNCC's absolute scores. The window's values
/// enter the sum less the value under the anchor, so that data far from 0
/// keeps its sign.
OCELO_API void zkSinaisCasamentos(const IMGFLT& image, const I3DFLT& templates, bool mask,
                                  std::vector<CASAMENTO>& matches);

/// The same for zkMultNCCMascara's absolute scores: the template's pixels
/// counted where `mask` (the planes' size) is not 0. A mask of another
/// size reports "Erro zkSinaisCasamentos: mascara de tamanho diferente do
/// modelo" and leaves every match as it was.
OCELO_API void zkSinaisCasamentos(const IMGGRY& image, const I3DGRY& templates, const IMGGRY& mask,
                                  std::vector<CASAMENTO>& matches);
OCELO_API void zkSinaisCasamentos(const IMGFLT& image, const I3DFLT& templates, const IMGGRY& mask,
                                  std::vector<CASAMENTO>& matches);

/// What zkCasamentos holds at its peak for an Ir x Ic map, a Tr x Tc
/// template and `top`: the batches of candidates of OpenCV's workers and
/// the matches kept (as many as fit the map without overlapping by more
/// than half, at the most).
OCELO_API uint64_t zkMemoriaCasamentos(int rows, int cols, int template_rows, int template_cols, int top);

/// Which discs zkCirculos looks for: bright on a darker ground, dark on a
/// brighter one, or both.
enum class POLARIDADE { bright, dark, both };

/// One circle: centre row and column and radius in pixels (cells and planes
/// times the step), the votes of its accumulator cell, and whether it was
/// found as a dark disc.
struct CIRCULO {
    int row;
    int col;
    int radius;
    float votes;
    bool dark;
};

/// What zkCirculos looks for.
struct BUSCA_CIRCULOS {
    int rmin = 1;                 ///< radii rmin, rmin + step, ... up to rmax (zkHouCir's planes)
    int rmax = 1;
    int step = 1;                 ///< radius step and reduction of the centre grid
    int spread = 1;               ///< each vote covers (2 spread + 1)^2 cells
    double canny_low = 50;        ///< Canny's hysteresis thresholds
    double canny_high = 150;
    int aperture = 3;             ///< Sobel aperture of Canny and of the transform's gradient
    POLARIDADE polarity = POLARIDADE::bright;
    bool nested = false;          ///< keep circles whose centres lie inside stronger ones
    float min_votes = 0;          ///< circles of fewer votes are not found (nor of none); not NaN
    int top = 5;                  ///< at most this many circles, 1 or more
};

/// The circles of `image`, strongest first: its Canny edges (zkCanny with
/// the search's thresholds and aperture) are the mask of zkHouCir over the
/// search's radii, on the image for bright discs and on its negative
/// (255 - pixel) for dark ones, and the accumulators' strongest cells with
/// at least one vote and `min_votes` are the circles. Equal votes go bright
/// before dark, then by radius, row and column. A weaker circle is dropped
/// when its centre and radius both lie within max(1, max(2, rmin / 2) /
/// step) cells and planes of a stronger one (a near duplicate), and, unless
/// `nested`, when its centre lies within a stronger one's radius (the rings
/// and inner details of a coin). Radii past the image are searched as
/// given. Reports: zkHouCir's and zkCanny's, a `top` below 1 or a NaN
/// `min_votes` ("Erro zkCirculos: argumentos invalidos"), and a need past
/// the memory limit; each gives an empty list.
OCELO_API std::vector<CIRCULO> zkCirculos(const IMGGRY& image, const BUSCA_CIRCULOS& busca);

/// The same with the edges found already (zkCanny of the image with the
/// search's thresholds and aperture), so that a caller can look at them
/// first; an edge map smaller than the image is zkHouCir's report.
OCELO_API std::vector<CIRCULO> zkCirculos(const IMGGRY& image, const IMGBIN& edges, const BUSCA_CIRCULOS& busca);

/// What zkCirculos with the edges given holds at its peak on an R x C
/// image with `edge_pixels` set edge pixels (R * C when not known yet): the
/// negative image, one accumulator for each polarity, the transform's own
/// needs and the search of the accumulators' cells. The form without edges
/// holds zkCanny's edges and estimate beside it.
OCELO_API uint64_t zkMemoriaCirculos(int rows, int cols, const BUSCA_CIRCULOS& busca, int64_t edge_pixels);
