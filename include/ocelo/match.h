// Template matching: normalised cross-correlation for one template or a
// stack of them, on grey or float images, an exact masked form, and
// OpenCV's own template matching.
//
// Cross-correlation scores, for a Tr x Tc template over an Ir x Ic image: the
// template's pixel ((Tr - 1) / 2, (Tc - 1) / 2) (the centre for odd sizes,
// the upper or left middle pixel for even ones) lies over result pixel
// (i, j), and the window is the Tr x Tc image pixels under the template,
// pixels outside the image counting as 0. With w the template's zero-mean,
// unit-norm weights, N(i, j) the sum of w times the window, and D the root of
// the window's sum of squared deviations from its mean,
//     score(i, j) = (epsilon + N) / (epsilon + D)   (grey images)
//     score(i, j) = N / D                           (float images)
// the Pearson correlation, clamped to [-1, 1] against rounding (a NaN
// stays NaN); the float forms leave epsilon out, so that their scores do
// not depend on the scale of the data. A window of constant value scores 0.
// A template of norm 0 (all pixels equal; in mask mode all non-zero pixels
// equal, or none) scores NaN everywhere.
//
// Precision. The grey forms take their window sums from exact 64-bit
// summed-area tables, so every image and template size scores right. The
// float forms transform in double precision the image's values less a
// reference value in the middle of their range, and take the window sums
// in integers, exactly, from the values' differences from the reference on
// a grid of 2^-40 of the range (fewer bits for templates of more than 2^21
// pixels); a window reaching past the image's edges gets its outside
// pixels back as 0 through the weights' sum over its inside pixels. Their
// scores lie within 1e-5 of a direct double-precision computation wherever
// the window's standard deviation is at least 1e-4 of the image's range,
// for any offset and range of the data (measured: within 3e-8, the
// scores' own float rounding, up to 4096 x 4096).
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

/// zkNCC on a float image and template, with the same geometry, border
/// rule, flat-window and norm-0 rules and clamp (float scores, see above);
/// in mask mode template pixels of value 0 (or -0) get weight 0 and stay
/// out of the template's mean, the window statistics covering the whole
/// window. Reports, in this order: an empty image or template, "Erro
/// zkConv: matriz vazia"; a NaN or infinity anywhere in the image, "Erro
/// zkNCC: imagem com valor nao finito", or in the template, "Erro zkNCC:
/// modelo com valor nao finito"; then the memory check. Each gives an empty
/// image.
OCELO_API IMGFLT zkNCC(IMGFLT image, IMGFLT templ, bool mask);

/// zkMultNCC on a float image and a stack of float templates: every plane
/// scored as the float zkNCC scores it, the best kept as the grey form
/// keeps it (same ties, NaN rule, absolute flag and reports). A NaN or
/// infinity in the image reports "Erro zkMultNCC: imagem com valor nao
/// finito", in any plane "Erro zkMultNCC: modelo com valor nao finito",
/// after the stack's own checks and before any plane is scored.
OCELO_API void zkMultNCC(IMGFLT image, I3DFLT templates, IMGFLT& best, IMGSHT& best_template, bool absolute,
                         bool mask);

/// Exact masked cross-correlation: `mask` (the template's size; a pixel
/// counts where it is not 0) selects the template pixels and the window
/// pixels over which means and norms are taken, as OpenCV's masked
/// TM_CCOEFF_NORMED does. With M the mask, n = sum M, the template's mean
/// mT and the window's mW over the counted pixels,
///     score(i, j) = sum_M (T - mT)(W - mW) / sqrt(sum_M (T - mT)^2 sum_M (W - mW)^2),
/// so that a window equal to the template on the counted pixels, up to
/// brightness and contrast, scores 1 whatever lies under the others. The
/// geometry, the border rule (pixels outside the image count as 0), the
/// clamp and the result size (Ir x Ic) are zkNCC's. A window whose counted
/// pixels are all of one value scores 0; a mask that counts no pixel, or a
/// template whose counted pixels are all equal, scores NaN everywhere.
/// Computed with double-precision transforms (correlations of the image,
/// of its square and of the weights with the mask and the template),
/// never window by window; the grey form's window sums are then exact
/// integers. Reports, in this order: an empty image or template, "Erro
/// zkNCCMascara: matriz vazia"; a mask of another size than the template,
/// "Erro zkNCCMascara: mascara de tamanho diferente do modelo"; then the
/// memory check. Each gives an empty image.
OCELO_API IMGFLT zkNCCMascara(IMGGRY image, IMGGRY templ, IMGGRY mask);

/// The same on float images. The float form's window statistics come from
/// the transforms of the values less a reference and of their squares:
/// scores within 1e-5 of a direct double-precision computation wherever
/// the counted pixels' standard deviation is at least 1e-4 of the image's
/// range (measured: within 2e-6, the worst for 3 x 3 templates, up to
/// 4096 x 4096), and a window whose counted pixels' standard deviation is
/// below 2^-18 of the image's largest deviation from the reference counts
/// as one of constant value. Also reported, after the
/// mask's size: a NaN or infinity in the image, "Erro zkNCCMascara: imagem
/// com valor nao finito", or in a counted pixel of the template, "Erro
/// zkNCCMascara: modelo com valor nao finito" (pixels the mask leaves out
/// may hold anything).
OCELO_API IMGFLT zkNCCMascara(IMGFLT image, IMGFLT templ, IMGGRY mask);

/// The exact masked cross-correlation of every plane of `templates` under
/// one `mask` (the planes' size), the best kept per pixel as zkMultNCC
/// keeps it: `best` and `best_template` resized to Ir x Ic, `best` from
/// -infinito, a plane replacing it only with a strictly greater score (the
/// lowest plane stays among equal scores, NaN never wins), the absolute
/// value compared and kept with `absolute`. Each plane scores as
/// zkNCCMascara scores it, to the bit; the image's spectrum and its window
/// sums under the mask are computed once for the stack. Reports, after
/// the outputs' reset: a stack without planes, "Erro I3DGRY::operator() -
/// Indice invalido" (I3DFLT for the float form); planes of mixed sizes,
/// empty or more than 32,768, "Erro zkMultNCCMascara: pilha de modelos
/// invalida"; an empty image, "Erro zkMultNCCMascara: imagem vazia"; a
/// mask of another size, "Erro zkMultNCCMascara: mascara de tamanho
/// diferente do modelo"; for the float form a NaN or infinity in the image
/// or in a counted pixel of a plane, "Erro zkMultNCCMascara: imagem com
/// valor nao finito" or "... modelo com valor nao finito". A call beyond
/// the memory limit reports before the outputs are touched.
OCELO_API void zkMultNCCMascara(IMGGRY image, I3DGRY templates, IMGGRY mask, IMGFLT& best, IMGSHT& best_template,
                                bool absolute);
OCELO_API void zkMultNCCMascara(IMGFLT image, I3DFLT templates, IMGGRY mask, IMGFLT& best, IMGSHT& best_template,
                                bool absolute);

/// OpenCV's cvMatchTemplate with `method` (0 CV_TM_SQDIFF, 1 CV_TM_SQDIFF_NORMED,
/// 2 CV_TM_CCORR, 3 CV_TM_CCORR_NORMED, 4 CV_TM_CCOEFF, 5 CV_TM_CCOEFF_NORMED):
/// an (Ir - Tr + 1) x (Ic - Tc + 1) float image whose element (i, j) scores
/// the template's top-left corner at image pixel (i, j). A template larger
/// than the image or an unknown method is reported by OpenCV (cv::Exception).
OCELO_API IMGFLT zkMatchTemplate(IMGFLT image, IMGFLT templ, int method);

/// The same on grey images, handed to OpenCV as 8-bit data; float scores.
OCELO_API IMGFLT zkMatchTemplate(IMGGRY image, IMGGRY templ, int method);
