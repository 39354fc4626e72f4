// Template matching: normalised cross-correlation for one template or a
// stack of them, and OpenCV's own template matching.
//
// Cross-correlation scores, for a Tr x Tc template over an Ir x Ic image: the
// template's pixel ((Tr - 1) / 2, (Tc - 1) / 2) (the centre for odd sizes,
// the upper or left middle pixel for even ones) lies over result pixel
// (i, j), and the window is the Tr x Tc image pixels under the template,
// pixels outside the image counting as 0. With w the template's zero-mean,
// unit-norm weights, N(i, j) the sum of w times the window, and D the root of
// the window's sum of squared deviations from its mean,
//     score(i, j) = (epsilon + N) / (epsilon + D),
// the Pearson correlation, clamped to [-1, 1] against float rounding (a NaN
// stays NaN). Window sums come from exact 64-bit
// summed-area tables, so every image and template size scores right. A
// window of constant value scores 0. A template of norm 0 (all pixels equal;
// in mask mode all non-zero pixels equal, or none) scores NaN everywhere.
#pragma once

#include "ocelo/export.h"
#include "vimbra/vimbra.h"

/// Scores of `templ` at every pixel of `image`: an Ir x Ic float image. In
/// mask mode template pixels of value 0 get weight 0 and stay out of the
/// template's mean (the window statistics still cover the whole window). An
/// empty image or template reports "Erro zkConv: matriz vazia" and gives an
/// empty image. Template sizes are not checked: a template larger than the
/// image is scored like any other.
OCELO_API IMGFLT zkNCC(IMGGRY image, IMGGRY templ, bool mask);

/// Scores every plane of `templates` (Tr x Tc each) as zkNCC does and keeps,
/// per pixel, the best score in `best` and its plane number in
/// `best_template`, both resized to Ir x Ic. `best` starts at -infinito; a
/// plane replaces the best only with a strictly greater score, so among equal
/// scores the lowest plane stays and a NaN score never wins. Template
/// numbers are written only where a plane improves the best score, so pixels
/// where every score is NaN keep -infinito and whatever resize left in
/// `best_template` (zeros after a change of size). With `absolute`, the
/// absolute value of each score is compared and kept.
/// Reports: a stack without planes, "Erro I3DGRY::operator() - Indice
/// invalido" (after the outputs have been resized and reset); a plane whose
/// size differs from the stack's, an empty template, or more than 32,768
/// planes (more than 16-bit plane numbers hold), "Erro zkMultNCC: pilha de
/// modelos invalida", before any plane is scored; an empty image, "Erro
/// zkMultNCC: imagem vazia".
OCELO_API void zkMultNCC(IMGGRY image, I3DGRY templates, IMGFLT& best, IMGSHT& best_template, bool absolute,
                         bool mask);

/// OpenCV's cvMatchTemplate with `method` (0 CV_TM_SQDIFF, 1 CV_TM_SQDIFF_NORMED,
/// 2 CV_TM_CCORR, 3 CV_TM_CCORR_NORMED, 4 CV_TM_CCOEFF, 5 CV_TM_CCOEFF_NORMED):
/// an (Ir - Tr + 1) x (Ic - Tc + 1) float image whose element (i, j) scores
/// the template's top-left corner at image pixel (i, j). A template larger
/// than the image or an unknown method is reported by OpenCV (cv::Exception).
OCELO_API IMGFLT zkMatchTemplate(IMGFLT image, IMGFLT templ, int method);

/// The same on grey images, handed to OpenCV as 8-bit data; float scores.
OCELO_API IMGFLT zkMatchTemplate(IMGGRY image, IMGGRY templ, int method);
