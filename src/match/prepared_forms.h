// What a template prepared for scenes of one size keeps, in each of its four
// forms: the spectra of its weights (and of its mask) at the transform size
// of the scene size, and the weights that the scores need. The one-shot
// cross-correlations are these same steps with the spectra made for one
// scene, so that both give the same scores to the bit.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "bridge/store_mat.h"
#include "masked_windows.h"
#include "real_spectrum.h"
#include "value_grid.h"
#include "vimbra/vimbra.h"

namespace ocelo {

/// Told each score row as soon as it is written (its number, its scores),
/// from the pool's workers, every row once: for work on the rows while they
/// are still in cache. Empty: nothing is told.
using ScoreRowSink = std::function<void(int row, const float* scores)>;

/// The grey form: the spectrum of the turned template's float weights.
class GreySpectrum {
public:
    GreySpectrum(const IMGGRY& templ, bool mask, int rows, int cols);

    /// A numerators buffer of the spectrum's size (the caller owns it).
    StoreMat newBuffer() const;

    /// `buffer` <- the numerators of a rows x cols scene, left where the
    /// inverse leaves them.
    void correlate(const IMGGRY& scene, CvMat* buffer) const;

    /// The scores from the numerators in `buffer`; an empty image after
    /// "Erro inesperado 1" (a negative window spread).
    IMGFLT scores(const IMGGRY& scene, const CvMat* buffer) const;

    /// The same into `scores`, whose block is kept when it is of the
    /// scene's size; false (and `scores` empty) after the report.
    bool scoresInto(const IMGGRY& scene, const CvMat* buffer, IMGFLT& scores, const ScoreRowSink& sink = {}) const;

    /// Releases the spectrum (a one-shot call, before its scores).
    void release() { spectrum_ = StoreMat(); }

private:
    int template_rows_, template_cols_;
    StoreMat spectrum_;
};

/// The float form: the double-precision spectrum of the turned unit
/// weights, and the weights for the windows reaching past the edges.
class RealSpectrum {
public:
    RealSpectrum(const IMGFLT& templ, bool mask, int rows, int cols);

    /// The grid of a scene whose values lie in lo ... hi.
    ValueGrid gridOf(float lo, float hi) const;

    /// `buffer` (a RealBuffer of the scene size) <- the numerators of
    /// `scene` on `grid`.
    void correlate(const IMGFLT& scene, const ValueGrid& grid, RealBuffer& buffer) const;

    /// The scores from the numerators in `buffer` (which it corrects at the
    /// edges in place).
    IMGFLT scores(const IMGFLT& scene, const ValueGrid& grid, RealBuffer& buffer) const;

    /// The same into `scores`, whose block is kept when it is of the
    /// scene's size.
    void scoresInto(const IMGFLT& scene, const ValueGrid& grid, RealBuffer& buffer, IMGFLT& scores,
                    const ScoreRowSink& sink = {}) const;

    void release() { spectrum_.reset(); }

private:
    int template_rows_, template_cols_;
    std::vector<double> weights_;
    std::unique_ptr<RealBuffer> spectrum_;
};

/// The three buffers of one masked scene: the image's values (then their
/// window sums under the mask), the numerators, the squares' window sums.
struct MaskedBuffers {
    MaskedBuffers(int rows, int cols, int template_rows, int template_cols);
    RealBuffer values, numerators, squares;
};

/// The exact masked form: the masked unit weights, the mask's counts and
/// (when kept) the spectra of both at the scene size.
class MaskedSpectra {
public:
    /// With `keep`, the spectra are made here, for any number of scenes;
    /// without, each scene makes them in its own buffers, as one call does.
    MaskedSpectra(const IMGGRY& templ, const IMGGRY& mask, int rows, int cols, bool keep);
    MaskedSpectra(const IMGFLT& templ, const IMGGRY& mask, int rows, int cols, bool keep);

    MaskRule greyRule() const { return greyMaskRule(mask_); }
    MaskRule realRule(float lo, float hi) const { return realMaskRule(mask_, lo, hi); }

    /// The scores of `scene` under `rule`, worked out in `buffers`.
    IMGFLT scores(const IMGGRY& scene, const MaskRule& rule, MaskedBuffers& buffers) const;
    IMGFLT scores(const IMGFLT& scene, const MaskRule& rule, MaskedBuffers& buffers) const;

    /// The same into `scores`, whose block is kept when it is of the
    /// scene's size.
    void scoresInto(const IMGGRY& scene, const MaskRule& rule, MaskedBuffers& buffers, IMGFLT& scores) const;
    void scoresInto(const IMGFLT& scene, const MaskRule& rule, MaskedBuffers& buffers, IMGFLT& scores) const;

private:
    template <class Image>
    void scoresOf(const Image& scene, const MaskRule& rule, MaskedBuffers& buffers, IMGFLT& scores) const;
    void keepSpectra(int rows, int cols);

    IMGGRY mask_;
    std::vector<double> weights_, counts_;
    std::unique_ptr<RealBuffer> weight_spectrum_, mask_spectrum_;
};

}  // namespace ocelo
