// 3-D stacks: planes × rows × cols, each plane a 2-D image.
#pragma once

#include <vector>

#include "images.h"

namespace vimbra {

/// Reports "Erro <kind>::operator() - Indice invalido".
VIMBRA_API void reportBadPlane(const char* kind);

template <class Plane>
struct StackKind;

template <class Plane>
class Stack {
public:
    Stack() = default;

    /// planes × rows × cols, all zero; invalid sizes are reported through erro
    /// and give an empty stack.
    Stack(int planes, int rows, int cols) { resize(planes, rows, cols); }

    Stack(const Stack&) = default;
    Stack& operator=(const Stack&) = default;
    /// A moved-from stack is empty: no planes, 0 x 0.
    Stack(Stack&& other) noexcept { take(other); }
    Stack& operator=(Stack&& other) noexcept {
        if (this != &other) take(other);
        return *this;
    }

    int planes() const { return static_cast<int>(planes_.size()); }

    /// True when every plane has the stack's rows and cols (a plane can be
    /// resized on its own through its reference).
    bool planesHaveStackSize() const {
        for (const Plane& plane : planes_) {
            if (plane.rows() != rows_ || plane.cols() != cols_) return false;
        }
        return true;
    }
    int rows() const { return rows_; }
    int cols() const { return cols_; }

    /// Plane k. An index outside 0 ≤ k < planes() is reported through erro;
    /// if the handler returns, a spare empty plane is given instead.
    Plane& operator()(int k) {
        if (static_cast<unsigned>(k) < planes_.size()) return planes_[k];
        reportBadPlane(StackKind<Plane>::name);
        spare_ = Plane();
        return spare_;
    }
    const Plane& operator()(int k) const {
        if (static_cast<unsigned>(k) < planes_.size()) return planes_[k];
        reportBadPlane(StackKind<Plane>::name);
        return empty_plane();
    }

    /// Gives every plane rows × cols; planes that keep their size keep their
    /// content, new or resized planes are zero.
    void resize(int planes, int rows, int cols) {
        if (!checkSize(planes, 0, StackKind<Plane>::name) || !checkSize(rows, cols, StackKind<Plane>::name)) {
            planes = rows = cols = 0;
        }
        planes_.resize(static_cast<size_t>(planes));
        for (Plane& plane : planes_) plane.resize(rows, cols);
        rows_ = rows;
        cols_ = cols;
    }

    template <class Value>
    void fill(const Value& value) {
        for (Plane& plane : planes_) plane.fill(value);
    }

private:
    void take(Stack& other) {
        planes_ = std::move(other.planes_);
        other.planes_.clear();
        rows_ = other.rows_;
        cols_ = other.cols_;
        other.rows_ = 0;
        other.cols_ = 0;
    }

    static const Plane& empty_plane() {
        static const Plane empty;
        return empty;
    }

    std::vector<Plane> planes_;
    int rows_ = 0;
    int cols_ = 0;
    Plane spare_;
};

template <> struct StackKind<IMGGRY> { static constexpr const char* name = "I3DGRY"; };
template <> struct StackKind<IMGFLT> { static constexpr const char* name = "I3DFLT"; };
template <> struct StackKind<IMGCPX> { static constexpr const char* name = "I3DCPX"; };

}  // namespace vimbra

class I3DGRY : public vimbra::Stack<IMGGRY> {
public:
    using Stack::Stack;
    I3DGRY() = default;
};

class I3DFLT : public vimbra::Stack<IMGFLT> {
public:
    using Stack::Stack;
    I3DFLT() = default;
};

class I3DCPX : public vimbra::Stack<IMGCPX> {
public:
    using Stack::Stack;
    I3DCPX() = default;
};
