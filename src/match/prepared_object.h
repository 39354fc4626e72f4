// What MODELO_NCC holds: one of its four forms, and the buffers a form keeps for
// one call at a time.
#pragma once

#include <atomic>
#include <memory>

#include "ocelo/prepared.h"
#include "vimbra/vimbra.h"

namespace ocelo {
class RunningBest;
}

/// What a prepared template does in each of its forms: checks a scene and
/// scores it into `scores` (kept when of the scene's size; empty after a
/// report), telling `best` (when given) each row as it is written. The
/// base refuses scenes of the type it does not take.
class MODELO_NCC::Form {
public:
    Form(int rows, int cols, int template_rows, int template_cols, bool real, bool masked)
        : rows(rows), cols(cols), template_rows(template_rows), template_cols(template_cols), real(real),
          masked(masked) {}
    virtual ~Form() = default;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    virtual void score(const IMGGRY&, IMGFLT& scores, ocelo::RunningBest*) const { otherType(scores); }
    virtual void score(const IMGFLT&, IMGFLT& scores, ocelo::RunningBest*) const { otherType(scores); }

    static void otherType(IMGFLT& scores) {
        erro("Erro MODELO_NCC: cena de tipo diferente do modelo", "");
        scores = IMGFLT();
    }

    const int rows, cols, template_rows, template_cols;
    const bool real, masked;
};

namespace ocelo {

/// Buffers that serve one call at a time, handed out without a lock: a
/// call that finds them taken makes its own.
template <class Buffers>
class KeptBuffers {
public:
    explicit KeptBuffers(std::unique_ptr<Buffers> buffers) : buffers_(std::move(buffers)) {}

    /// The kept buffers, or null when another call holds them.
    Buffers* claim() const { return busy_.exchange(true, std::memory_order_acquire) ? nullptr : buffers_.get(); }
    void giveBack() const { busy_.store(false, std::memory_order_release); }

    /// The kept buffers, for their owner's own use while no call runs.
    Buffers* peek() const { return buffers_.get(); }

private:
    std::unique_ptr<Buffers> buffers_;
    mutable std::atomic<bool> busy_{false};
};

/// One call's buffers: the kept ones while it lasts, if free.
template <class Buffers>
class BufferLease {
public:
    explicit BufferLease(const KeptBuffers<Buffers>& kept) : kept_(kept), buffers_(kept.claim()) {}
    ~BufferLease() {
        if (buffers_ && !own_) kept_.giveBack();
    }
    BufferLease(const BufferLease&) = delete;
    BufferLease& operator=(const BufferLease&) = delete;

    /// False when the call must make buffers of its own (through `make`).
    bool kept() const { return buffers_ != nullptr && !own_; }
    template <class Make>
    void makeOwn(Make make) {
        own_ = make();
        buffers_ = own_.get();
    }
    Buffers& get() { return *buffers_; }

private:
    const KeptBuffers<Buffers>& kept_;
    Buffers* buffers_;
    std::unique_ptr<Buffers> own_;
};

}  // namespace ocelo
