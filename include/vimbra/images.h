// The 2-D image classes: grey, short, float, complex and colour.
#pragma once

#include <complex>
#include <cstdint>

#include "cor.h"
#include "grid.h"

class IMGFLT;
class IMGBIN;

namespace vimbra {
template <> struct ImageKind<uint8_t> { static constexpr const char* name = "IMGGRY"; };
template <> struct ImageKind<int16_t> { static constexpr const char* name = "IMGSHT"; };
template <> struct ImageKind<float> { static constexpr const char* name = "IMGFLT"; };
template <> struct ImageKind<std::complex<float>> { static constexpr const char* name = "IMGCPX"; };
template <> struct ImageKind<COR> { static constexpr const char* name = "IMGCOR"; };
}  // namespace vimbra

/// 8-bit grey image.
class IMGGRY : public vimbra::Grid<uint8_t> {
public:
    using Grid::Grid;
    IMGGRY() = default;

    /// Each value rounded to nearest (halves to even) and saturated to 0…255;
    /// NaN gives 0.
    VIMBRA_API explicit IMGGRY(const IMGFLT& source);

    /// 255 for a set pixel, 0 for a clear one.
    VIMBRA_API explicit IMGGRY(const IMGBIN& source);
};

/// Signed 16-bit image.
class IMGSHT : public vimbra::Grid<int16_t> {
public:
    using Grid::Grid;
    IMGSHT() = default;
};

/// 32-bit float image.
class IMGFLT : public vimbra::Grid<float> {
public:
    using Grid::Grid;
    IMGFLT() = default;

    /// The grey values, exactly.
    VIMBRA_API explicit IMGFLT(const IMGGRY& source);
    VIMBRA_API IMGFLT& operator=(const IMGGRY& source);
};

/// Complex image: two 32-bit floats per element, real part first.
class IMGCPX : public vimbra::Grid<std::complex<float>> {
public:
    using Grid::Grid;
    IMGCPX() = default;
};

/// Colour image of COR pixels (red, green, blue).
class IMGCOR : public vimbra::Grid<COR> {
public:
    using Grid::Grid;
    IMGCOR() = default;
};
