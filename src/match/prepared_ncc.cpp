// MODELO_NCC: a template prepared for scenes of one size, in its four forms.
#include <cmath>
#include <cstring>

#include "bridge/cv_owned.h"
#include "bridge/store_mat.h"
#include "bridge/memory_budget.h"
#include "freq/transform.h"
#include "ocelo/prepared.h"
#include "prepared_object.h"
#include "prepared_forms.h"
#include "prepared_best.h"
#include "value_grid.h"

namespace ocelo {

namespace {

constexpr const char* kName = "MODELO_NCC";

// The scene's size against the prepared one, reported.
bool sameSize(const MODELO_NCC::Form& form, int rows, int cols) {
    // The spectra have the transform size of the prepared scene size, so a scene of another size
    // cannot be combined with them, not even a smaller one.
    if (rows == form.rows && cols == form.cols) return true;
    erro("Erro MODELO_NCC: cena de tamanho diferente do preparado", "");
    return false;
}

// A float scene's range, or the report of a value that is not finite.
bool sceneRange(const IMGFLT& scene, float& lo, float& hi) {
    if (finiteRange(scene, lo, hi)) return true;
    erro("Erro MODELO_NCC: imagem com valor nao finito", "");
    return false;
}

// The memory check of one call: its own figure, and a set of buffers when
// the kept ones are taken.
template <class Buffers>
bool callFits(const MODELO_NCC::Form& form, const BufferLease<Buffers>& lease) {
    // The kept buffers are already part of the object's own figure, so a call that holds them adds
    // just its scratch and scores. A call that finds them taken counts a further set, which is why
    // this check has to come before makeOwn.
    const uint64_t call =
        zkMemoriaModeloNCCCena(form.rows, form.cols, form.template_rows, form.template_cols, form.real, form.masked);
    if (lease.kept()) return withinBudget(kName, call);
    return withinBudget(kName, plus(call, zkMemoriaModeloNCCBuffers(form.rows, form.cols, form.template_rows,
                                                                    form.template_cols, form.real, form.masked)));
}

// Kept buffers are written once when the object is made, by bands over the
// pool: the object then holds its memory from the start, and its first
// call costs what the others do rather than faulting the pages in.
void faultIn(CvMat* buffer) {
    // Bands cover separate rows, so the workers write separate bytes. Offsets and lengths use step
    // rather than cols, which takes in the padding at the row ends: rows 10 to 19 start at 10 *
    // step and take 10 * step bytes.
    forRowBands(buffer->rows, static_cast<int64_t>(buffer->rows) * buffer->cols, [&](int first, int end) {
        std::memset(buffer->data.ptr + static_cast<size_t>(first) * buffer->step, 0,
                    static_cast<size_t>(end - first) * buffer->step);
    });
}

// Wraps the one buffer so that it can be owned through a unique_ptr, as the other forms' buffers
// are.
struct GreyBuffers {
    StoreMat numerators;
};

using Form = MODELO_NCC::Form;

// The row sink that tells `best` each score row, or none.
ScoreRowSink sinkOf(RunningBest* best) {
    // The sink keeps the bare pointer, so the RunningBest must outlive the scoring call. With no
    // best the sink is empty, and the scorers test for that before calling it.
    if (!best) return {};
    return [best](int i, const float* scores) { best->row(i, scores); };
}

// The grey form without a mask image. What scoring writes to is the numerators buffer, which is
// leased for the call, while the spectrum is just read. spectrum_ must stay declared before kept_,
// because members are initialised in order of declaration and kept_ takes its buffer from
// spectrum_.newBuffer().
class GreyForm : public MODELO_NCC::Form {
public:
    GreyForm(const IMGGRY& templ, bool mask, int rows, int cols)
        : Form(rows, cols, templ.rows(), templ.cols(), false, false),
          spectrum_(templ, mask, rows, cols),
          kept_(std::make_unique<GreyBuffers>(GreyBuffers{spectrum_.newBuffer()})) {
        faultIn(kept_.peek()->numerators.get());
    }

    using Form::score;
    // Overriding one overload hides the other, so the using line above brings it back; a float
    // scene then reaches the base's version.
    void score(const IMGGRY& scene, IMGFLT& scores, RunningBest* best) const override {
        // scores is both argument and destination: scoresFor moves the block out before the result
        // is assigned back.
        scores = scoresFor(scene, scores, best);
    }

private:
    // The scores in `scores`' block, moved out and back so that a refusal
    // leaves an empty image.
    IMGFLT scoresFor(const IMGGRY& scene, IMGFLT& into, RunningBest* best) const {
        IMGFLT scores = std::move(into);
        if (!sameSize(*this, scene.rows(), scene.cols())) return IMGFLT();
        // The order of these steps matters: the lease settles whether the kept buffers were free,
        // callFits judges the memory by that, and a buffer is allocated after it has agreed.
        BufferLease<GreyBuffers> lease(kept_);
        if (!callFits(*this, lease)) return IMGFLT();
        if (!lease.kept())
            lease.makeOwn([&] { return std::make_unique<GreyBuffers>(GreyBuffers{spectrum_.newBuffer()}); });
        CvMat* numerators = lease.get().numerators.get();
        spectrum_.correlate(scene, numerators);
        if (!spectrum_.scoresInto(scene, numerators, scores, sinkOf(best))) return IMGFLT();
        return scores;
    }

    GreySpectrum spectrum_;
    KeptBuffers<GreyBuffers> kept_;
};

// The float form, with the same lease and check as GreyForm and one step more: the scene's range
// is found first, as the grid is built from it. The sizes given to kept_ are the base's members,
// which are set before it is initialised.
class RealForm : public MODELO_NCC::Form {
public:
    RealForm(const IMGFLT& templ, bool mask, int rows, int cols)
        : Form(rows, cols, templ.rows(), templ.cols(), true, false),
          spectrum_(templ, mask, rows, cols),
          kept_(std::make_unique<RealBuffer>(rows, cols, template_rows, template_cols)) {
        faultIn(kept_.peek()->get());
    }

    using Form::score;
    void score(const IMGFLT& scene, IMGFLT& scores, RunningBest* best) const override {
        scores = scoresFor(scene, scores, best);
    }

private:
    IMGFLT scoresFor(const IMGFLT& scene, IMGFLT& into, RunningBest* best) const {
        IMGFLT scores = std::move(into);
        if (!sameSize(*this, scene.rows(), scene.cols())) return IMGFLT();
        float lo, hi;
        // This has to come before the transform, where one NaN or infinity would spread to
        // numerators far from its own pixel.
        if (!sceneRange(scene, lo, hi)) return IMGFLT();
        BufferLease<RealBuffer> lease(kept_);
        if (!callFits(*this, lease)) return IMGFLT();
        if (!lease.kept())
            lease.makeOwn([&] { return std::make_unique<RealBuffer>(rows, cols, template_rows, template_cols); });
        const ValueGrid grid = spectrum_.gridOf(lo, hi);
        spectrum_.correlate(scene, grid, lease.get());
        spectrum_.scoresInto(scene, grid, lease.get(), scores, sinkOf(best));
        return scores;
    }

    RealSpectrum spectrum_;
    KeptBuffers<RealBuffer> kept_;
};

// The form with a mask image, for grey and float alike. The template's type fixes the flag real,
// and the score overloads use it to pass a scene of the other type to the base's version. The
// spectra are kept, so a call transforms its scene but not the weights or the mask again.
class MaskedForm : public MODELO_NCC::Form {
public:
    template <class Image>
    MaskedForm(const Image& templ, const IMGGRY& mask, int rows, int cols)
        : Form(rows, cols, templ.rows(), templ.cols(), std::is_same<Image, IMGFLT>::value, true),
          spectra_(templ, mask, rows, cols, true),
          kept_(std::make_unique<MaskedBuffers>(rows, cols, template_rows, template_cols)) {
        for (RealBuffer* buffer : {&kept_.peek()->values, &kept_.peek()->numerators, &kept_.peek()->squares})
            faultIn(buffer->get());
    }

    using Form::score;
    void score(const IMGGRY& scene, IMGFLT& scores, RunningBest* best) const override {
        if (real) return Form::score(scene, scores, best);
        // The block leaves scores before the size is checked, so that a refusal does not leave the
        // earlier scores with the caller.
        IMGFLT into = std::move(scores);
        if (sameSize(*this, scene.rows(), scene.cols())) scores = scoreWith(scene, spectra_.greyRule(), into, best);
    }
    void score(const IMGFLT& scene, IMGFLT& scores, RunningBest* best) const override {
        if (!real) return Form::score(scene, scores, best);
        IMGFLT into = std::move(scores);
        float lo, hi;
        // The && order matters: sceneRange sets lo and hi before realRule reads them, and is not
        // run for a scene of the wrong size.
        if (sameSize(*this, scene.rows(), scene.cols()) && sceneRange(scene, lo, hi))
            scores = scoreWith(scene, spectra_.realRule(lo, hi), into, best);
    }

private:
    // The masked scores come out whole: `best` is told their rows after.
    template <class Image>
    IMGFLT scoreWith(const Image& scene, const MaskRule& rule, IMGFLT& scores, RunningBest* best) const {
        BufferLease<MaskedBuffers> lease(kept_);
        if (!callFits(*this, lease)) return IMGFLT();
        if (!lease.kept())
            lease.makeOwn([&] { return std::make_unique<MaskedBuffers>(rows, cols, template_rows, template_cols); });
        spectra_.scoresInto(scene, rule, lease.get(), scores);
        if (best) {
            // Rows are told in order from the calling thread, once the map is complete; after a
            // refusal by callFits, best has been told nothing.
            for (int i = 0; i < scores.rows(); ++i) best->row(i, scores.data() + static_cast<size_t>(i) * cols);
        }
        // scores is a reference here, so a plain return would not move from it.
        return std::move(scores);
    }

    MaskedSpectra spectra_;
    KeptBuffers<MaskedBuffers> kept_;
};

// The checks that every form makes first.
template <class Image>
bool soundSizes(const Image& templ, int rows, int cols) {
    if (templ.total() == 0 || rows <= 0 || cols <= 0) {
        erro("Erro MODELO_NCC: matriz vazia", "");
        return false;
    }
    return true;
}

bool soundMask(const IMGGRY& mask, int template_rows, int template_cols) {
    if (mask.rows() == template_rows && mask.cols() == template_cols) return true;
    erro("Erro MODELO_NCC: mascara de tamanho diferente do modelo", "");
    return false;
}

// Without a mask one value that is not finite refuses the template; with one, a NaN where the mask
// is 0 passes. The mask is read at the template's index k, so soundMask must have agreed to its
// size first.
bool finiteTemplate(const IMGFLT& templ, const IMGGRY* mask) {
    for (int k = 0; k < templ.total(); ++k) {
        if ((!mask || mask->data()[k] != 0) && !std::isfinite(templ.data()[k])) {
            erro("Erro MODELO_NCC: modelo com valor nao finito", "");
            return false;
        }
    }
    return true;
}

bool objectFits(int rows, int cols, int template_rows, int template_cols, bool real, bool masked) {
    return withinBudget(kName, zkMemoriaModeloNCC(rows, cols, template_rows, template_cols, real, masked));
}

}  // namespace

}  // namespace ocelo

MODELO_NCC::MODELO_NCC() noexcept = default;
// Defined here, where Form is a complete type, as destroying the object that form_ owns requires.
MODELO_NCC::~MODELO_NCC() = default;
// The object moved from is left with a null form_, so it counts as empty.
MODELO_NCC::MODELO_NCC(MODELO_NCC&& other) noexcept = default;
MODELO_NCC& MODELO_NCC::operator=(MODELO_NCC&& other) noexcept = default;

// A failed check returns with form_ null, so the object exists but is empty, and later calls
// report that instead of scoring. soundSizes goes first because the memory figure is 0 for sizes
// that are not positive and would tell objectFits nothing.
MODELO_NCC::MODELO_NCC(IMGGRY templ, int rows, int cols, bool mask) {
    if (!ocelo::soundSizes(templ, rows, cols)) return;
    if (!ocelo::objectFits(rows, cols, templ.rows(), templ.cols(), false, false)) return;
    form_ = std::make_unique<ocelo::GreyForm>(templ, mask, rows, cols);
}

MODELO_NCC::MODELO_NCC(IMGFLT templ, int rows, int cols, bool mask) {
    // No mask is passed even when mask is true, so pixels that the mask leaves out have to be
    // finite too.
    if (!ocelo::soundSizes(templ, rows, cols) || !ocelo::finiteTemplate(templ, nullptr)) return;
    if (!ocelo::objectFits(rows, cols, templ.rows(), templ.cols(), true, false)) return;
    form_ = std::make_unique<ocelo::RealForm>(templ, mask, rows, cols);
}

MODELO_NCC::MODELO_NCC(IMGGRY templ, IMGGRY mask, int rows, int cols) {
    if (!ocelo::soundSizes(templ, rows, cols) || !ocelo::soundMask(mask, templ.rows(), templ.cols())) return;
    if (!ocelo::objectFits(rows, cols, templ.rows(), templ.cols(), false, true)) return;
    form_ = std::make_unique<ocelo::MaskedForm>(templ, mask, rows, cols);
}

MODELO_NCC::MODELO_NCC(IMGFLT templ, IMGGRY mask, int rows, int cols) {
    if (!ocelo::soundSizes(templ, rows, cols) || !ocelo::soundMask(mask, templ.rows(), templ.cols())) return;
    if (!ocelo::finiteTemplate(templ, &mask)) return;
    if (!ocelo::objectFits(rows, cols, templ.rows(), templ.cols(), true, true)) return;
    form_ = std::make_unique<ocelo::MaskedForm>(templ, mask, rows, cols);
}

// An empty object answers false or 0 in the accessors below instead of reaching through the null
// form_. matchesOn depends on this, as it reads the template's size before it tests the form.
bool MODELO_NCC::empty() const noexcept { return !form_; }
bool MODELO_NCC::real() const noexcept { return form_ && form_->real; }
bool MODELO_NCC::masked() const noexcept { return form_ && form_->masked; }
int MODELO_NCC::rows() const noexcept { return form_ ? form_->rows : 0; }
int MODELO_NCC::cols() const noexcept { return form_ ? form_->cols : 0; }
int MODELO_NCC::template_rows() const noexcept { return form_ ? form_->template_rows : 0; }
int MODELO_NCC::template_cols() const noexcept { return form_ ? form_->template_cols : 0; }

namespace {

// An empty object ends here with a report and an empty image, the same outcome as a refusal inside
// a form, so callers can test scores.total() for both.
template <class Image>
void scoreOn(const std::unique_ptr<MODELO_NCC::Form>& form, const Image& scene, IMGFLT& scores,
             ocelo::RunningBest* best) {
    if (!form) {
        erro("Erro MODELO_NCC: modelo vazio", "");
        scores = IMGFLT();
        return;
    }
    form->score(scene, scores, best);
}

template <class Image>
std::vector<CASAMENTO> matchesOn(const MODELO_NCC& prepared, const std::unique_ptr<MODELO_NCC::Form>& form,
                                 const Image& scene, BUSCA_CASAMENTOS search, IMGFLT& scores) {
    // The search is a copy, so the prepared size replaces whatever the caller had set without
    // changing the caller's own.
    search.template_rows = prepared.template_rows();
    search.template_cols = prepared.template_cols();
    // One match is gathered as the rows are scored; more are searched for
    // in the scores.
    if (form && ocelo::RunningBest::serves(search)) {
        ocelo::RunningBest best(search, form->rows, form->cols);
        scoreOn(form, scene, scores, &best);
        // After a refusal best may hold rows of a map that was dropped, so it is not asked for a
        // match.
        if (scores.total() == 0) return {};
        return best.match(scores);
    }
    scoreOn(form, scene, scores, nullptr);
    if (scores.total() == 0) return {};
    return zkCasamentos(scores, search);
}

}  // namespace

IMGFLT MODELO_NCC::ncc(const IMGGRY& scene) const {
    IMGFLT scores;
    scoreOn(form_, scene, scores, nullptr);
    return scores;
}

IMGFLT MODELO_NCC::ncc(const IMGFLT& scene) const {
    IMGFLT scores;
    scoreOn(form_, scene, scores, nullptr);
    return scores;
}

// Passing the same image again lets its block be used for the next scores when the size still
// fits.
void MODELO_NCC::ncc(const IMGGRY& scene, IMGFLT& scores) const { scoreOn(form_, scene, scores, nullptr); }
void MODELO_NCC::ncc(const IMGFLT& scene, IMGFLT& scores) const { scoreOn(form_, scene, scores, nullptr); }

std::vector<CASAMENTO> MODELO_NCC::casamentos(const IMGGRY& scene, BUSCA_CASAMENTOS search) const {
    IMGFLT scores;
    return matchesOn(*this, form_, scene, search, scores);
}

std::vector<CASAMENTO> MODELO_NCC::casamentos(const IMGFLT& scene, BUSCA_CASAMENTOS search) const {
    IMGFLT scores;
    return matchesOn(*this, form_, scene, search, scores);
}

// The score map stays with the caller here, beside the matches; the two overloads above drop it on
// return.
std::vector<CASAMENTO> MODELO_NCC::casamentos(const IMGGRY& scene, BUSCA_CASAMENTOS search, IMGFLT& scores) const {
    return matchesOn(*this, form_, scene, search, scores);
}

std::vector<CASAMENTO> MODELO_NCC::casamentos(const IMGFLT& scene, BUSCA_CASAMENTOS search, IMGFLT& scores) const {
    return matchesOn(*this, form_, scene, search, scores);
}
