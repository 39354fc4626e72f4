// A template prepared for many scenes of one size: the frames of a video or
// a camera, a batch of same-sized images. The template's spectrum at the
// scenes' transform size, its weights and the transform buffers are made
// once; each scene then costs one forward transform and one inverse fewer
// than zkNCC (or zkNCCMascara) would spend, for the very same scores.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ocelo/export.h"
#include "ocelo/peaks.h"
#include "vimbra/vimbra.h"

/// A template prepared for scenes of rows x cols pixels, in one of four
/// forms: grey or float, plain (zkNCC's rule, with its `mask` flag) or
/// exact-masked (zkNCCMascara's rule, with a mask image). Its scores are
/// those of zkNCC or zkNCCMascara on the same operands, to the bit, at
/// every thread count.
///
/// Threads: ncc and casamentos may be called on one object from several
/// threads at once. The object's own buffers serve one call at a time; a
/// call that finds them in use works in buffers of its own, made (and
/// checked against the memory limit) for it. Construction, assignment and
/// destruction must not overlap a call.
///
/// Movable, not copyable: a moved-from or default-made object is empty.
class OCELO_API MODELO_NCC {
public:
    /// An empty object: every call on it reports "Erro MODELO_NCC: modelo
    /// vazio".
    MODELO_NCC() noexcept;

    /// The plain forms, as zkNCC(scene, templ, mask) scores a grey or a
    /// float scene. Reports, in this order, and leaves the object empty: an
    /// empty template or a scene size that is not positive, "Erro
    /// MODELO_NCC: matriz vazia"; for the float form a NaN or infinity in
    /// the template, "Erro MODELO_NCC: modelo com valor nao finito"; then
    /// the memory check of zkMemoriaModeloNCC.
    MODELO_NCC(IMGGRY templ, int rows, int cols, bool mask);
    MODELO_NCC(IMGFLT templ, int rows, int cols, bool mask);

    /// The exact-masked forms, as zkNCCMascara(scene, templ, mask) scores.
    /// Also reported, after the sizes: a mask of another size than the
    /// template, "Erro MODELO_NCC: mascara de tamanho diferente do modelo";
    /// for the float form a NaN or infinity in a counted pixel of the
    /// template (the pixels the mask leaves out may hold anything).
    MODELO_NCC(IMGGRY templ, IMGGRY mask, int rows, int cols);
    MODELO_NCC(IMGFLT templ, IMGGRY mask, int rows, int cols);

    ~MODELO_NCC();
    MODELO_NCC(MODELO_NCC&& other) noexcept;
    MODELO_NCC& operator=(MODELO_NCC&& other) noexcept;
    MODELO_NCC(const MODELO_NCC&) = delete;
    MODELO_NCC& operator=(const MODELO_NCC&) = delete;

    bool empty() const noexcept;
    bool real() const noexcept;    ///< the float form: scores IMGFLT scenes
    bool masked() const noexcept;  ///< the exact-masked form
    int rows() const noexcept;     ///< the scenes' size (0 when empty)
    int cols() const noexcept;
    int template_rows() const noexcept;
    int template_cols() const noexcept;

    /// The scores of `scene` (rows() x cols()): a float image of its size.
    /// Reports, in this order, and gives an empty image: an empty object,
    /// "Erro MODELO_NCC: modelo vazio"; a scene of the other form's type (a
    /// float scene for a grey template or the reverse), "Erro MODELO_NCC:
    /// cena de tipo diferente do modelo"; a scene of another size, "Erro
    /// MODELO_NCC: cena de tamanho diferente do preparado"; a NaN or
    /// infinity in a float scene, "Erro MODELO_NCC: imagem com valor nao
    /// finito"; then the memory check of zkMemoriaModeloNCCCena.
    IMGFLT ncc(const IMGGRY& scene) const;
    IMGFLT ncc(const IMGFLT& scene) const;

    /// The same scores into `scores`, whose block is kept when it already
    /// has the scene's size (a caller scoring frame after frame makes no
    /// fresh image each time); after a report `scores` is empty.
    void ncc(const IMGGRY& scene, IMGFLT& scores) const;
    void ncc(const IMGFLT& scene, IMGFLT& scores) const;

    /// zkCasamentos of ncc(scene) under `search`, whose template size is
    /// taken from this template. An empty list after a report.
    std::vector<CASAMENTO> casamentos(const IMGGRY& scene, BUSCA_CASAMENTOS search) const;
    std::vector<CASAMENTO> casamentos(const IMGFLT& scene, BUSCA_CASAMENTOS search) const;

    /// The same, the scores left in `scores` (as ncc(scene, scores) leaves
    /// them). A search of one match (`top` 1) takes the best cell as the
    /// rows are scored, with no second pass over the scores.
    std::vector<CASAMENTO> casamentos(const IMGGRY& scene, BUSCA_CASAMENTOS search, IMGFLT& scores) const;
    std::vector<CASAMENTO> casamentos(const IMGFLT& scene, BUSCA_CASAMENTOS search, IMGFLT& scores) const;

    class Form;  // one of the four forms, private to the library

private:
    std::unique_ptr<Form> form_;
};

/// What a MODELO_NCC for Ir x Ic scenes and a Tr x Tc template holds for
/// its life (spectra, kept buffers, weights), and at its peak while it is
/// made; `real` for the float forms, `exact_mask` for the masked ones. 0
/// for sizes that are not positive.
OCELO_API uint64_t zkMemoriaModeloNCC(int ir, int ic, int tr, int tc, bool real, bool exact_mask);

/// What one scoring call on such an object holds beyond the object (its
/// scores, window tables, transform scratch) while the object's buffers
/// are free; a call that finds them in use holds a set of its own too,
/// and checks that sum.
OCELO_API uint64_t zkMemoriaModeloNCCCena(int ir, int ic, int tr, int tc, bool real, bool exact_mask);

/// The transform buffers that a scoring call makes for itself when it
/// finds the object's own in use (zkMemoriaModeloNCCCena does not count
/// them): for callers that keep the library's work blocks between calls
/// and count what several calls at once leave kept. 0 for sizes that are
/// not positive.
OCELO_API uint64_t zkMemoriaModeloNCCBuffers(int ir, int ic, int tr, int tc, bool real, bool exact_mask);
