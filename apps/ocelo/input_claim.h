// What an input file claims to hold, told from its first bytes before
// anything of it is decoded, and what the command's reads of it (picture.h)
// hold at their peak and keep.
#pragma once

#include <cstdint>
#include <string>

#include "ocelo.h"
#include "picture.h"

namespace cli {

struct InputClaim {
    bool known = false;        // the header (or a text matrix's shape) was read
    CABECALHO header;          // an image file's claim
    bool matrix_text = false;  // a plain numeric text matrix (matrix_text.h)
    int64_t rows = 0;          // as claimed
    int64_t cols = 0;
    int code = 0;              // TipoImg
    std::string path;          // the file read
    std::string name;          // the file as messages name it

    /// "30000 x 30000 png", "31 x 31 matrix-text".
    std::string describe() const;
};

/// The claim of the file at `path` (`shown` names it): its header
/// (zkLeCabecalho), or for a plain numeric text matrix its rows (lines of
/// numbers) and its first row's fields, counted without keeping any number;
/// `known` is false when neither can be read.
InputClaim claimOf(const std::string& path, const std::string& shown);

/// Bytes of a kind's pixels, rows x cols.
uint64_t imageBytes(Kind kind, int64_t rows, int64_t cols);

/// What a read holds at its peak, what it keeps when it is done, and the
/// kind of pixels it gives.
struct ReadPlan {
    uint64_t peak = 0;
    uint64_t kept = 0;
    Kind kind = Kind::Grey;
};

/// readGrey, readFloat and readPicture of a claimed file, and zkLeValores
/// (its samples at their own depth, as float).
ReadPlan greyRead(const InputClaim& claim);
ReadPlan floatRead(const InputClaim& claim);
ReadPlan pictureRead(const InputClaim& claim);
ReadPlan valuesRead(const InputClaim& claim);

}  // namespace cli
