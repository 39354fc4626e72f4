#include "input_claim.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "matrix_text.h"
#include "work_plan.h"

namespace cli {

namespace {

// The rows and columns of a plain numeric text matrix as its reader will
// count them: lines that are neither blank nor # comments, and the fields of
// the first such line (comma-separated when it has a comma, else
// blank-separated). Stops once the reader's caps are passed: it refuses
// the matrix there.
bool matrixTextShape(const std::string& path, int64_t& rows, int64_t& cols) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    enum class Line { Start, Data, Skipped };
    Line line = Line::Start;
    rows = 0;
    cols = 0;
    int64_t commas = 0, words = 0;
    bool in_word = false, first_row = false;
    char buffer[1 << 16];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        for (size_t k = 0; k < got; ++k) {
            const char c = buffer[k];
            const bool blank = c == ' ' || c == '\t' || c == '\r';
            if (c == '\n') {
                if (first_row) cols = commas > 0 ? commas + 1 : words;
                first_row = false;
                line = Line::Start;
                continue;
            }
            if (line == Line::Start) {
                if (blank) continue;
                if (c == '#') {
                    line = Line::Skipped;
                    continue;
                }
                line = Line::Data;
                first_row = ++rows == 1;
                in_word = false;
            }
            if (!first_row) continue;
            if (c == ',') ++commas;
            const bool word = !blank && c != ',';
            if (word && !in_word) ++words;
            in_word = word;
        }
        if (rows > kMostMatrixRows || (cols > 0 && static_cast<uint64_t>(rows * cols) > kMostMatrixNumbers)) break;
    }
    if (first_row) cols = commas > 0 ? commas + 1 : words;
    std::fclose(file);
    return rows > 0 && cols > 0;
}

uint64_t fileBytes(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

// The text reader keeps its numbers in blocks while it reads, then copies
// them into the image.
ReadPlan textRead(const InputClaim& claim) {
    const uint64_t numbers =
        std::min<uint64_t>(product({count(claim.rows), count(claim.cols)}), kMostMatrixNumbers);
    return ReadPlan{product({numbers, 8}), product({numbers, 4}), Kind::Float};
}

}  // namespace

std::string InputClaim::describe() const {
    return std::to_string(rows) + " x " + std::to_string(cols) + " " + (matrix_text ? "matrix-text" : header.format);
}

InputClaim claimOf(const std::string& path, const std::string& shown) {
    InputClaim claim;
    claim.path = path;
    claim.name = shown;
    claim.code = TipoImg(path);
    if (looksLikeMatrixText(path)) {
        claim.matrix_text = true;
        claim.known = matrixTextShape(path, claim.rows, claim.cols);
        claim.header.file_bytes = fileBytes(path);
        return claim;
    }
    claim.known = zkLeCabecalho(path, claim.header);
    claim.rows = claim.header.rows;
    claim.cols = claim.header.cols;
    return claim;
}

uint64_t imageBytes(Kind kind, int64_t rows, int64_t cols) {
    switch (kind) {
        case Kind::Grey: return product({count(rows), count(cols)});
        case Kind::Colour: return product({count(rows), count(cols), 3});
        case Kind::Binary: return product({count(rows), (count(cols) + 31) / 32, 4});
        case Kind::Float: return product({count(rows), count(cols), 4});
    }
    return 0;
}

ReadPlan greyRead(const InputClaim& claim) {
    // The image library's reader takes a text matrix whole before it
    // refuses it.
    if (claim.matrix_text) return ReadPlan{claim.header.file_bytes, 0, Kind::Grey};
    return ReadPlan{zkMemoriaLe(claim.header, 'g'), imageBytes(Kind::Grey, claim.rows, claim.cols), Kind::Grey};
}

ReadPlan floatRead(const InputClaim& claim) {
    if (claim.matrix_text) return textRead(claim);
    return ReadPlan{zkMemoriaLe(claim.header, 'f'), imageBytes(Kind::Float, claim.rows, claim.cols), Kind::Float};
}

ReadPlan valuesRead(const InputClaim& claim) {
    return ReadPlan{zkMemoriaLe(claim.header, 'v'), imageBytes(Kind::Float, claim.rows, claim.cols), Kind::Float};
}

ReadPlan pictureRead(const InputClaim& claim) {
    const int64_t rows = claim.rows, cols = claim.cols;
    auto library = [&](char target, Kind kind) {
        return ReadPlan{zkMemoriaLe(claim.header, target), imageBytes(kind, rows, cols), kind};
    };
    switch (readRouteOf(claim.path, claim.code)) {
        case ReadRoute::MatrixText: return textRead(claim);
        case ReadRoute::Grey: return library('g', Kind::Grey);
        case ReadRoute::Colour: return library('c', Kind::Colour);
        case ReadRoute::Binary: return library('b', Kind::Binary);
        case ReadRoute::Float: return library('f', Kind::Float);
        case ReadRoute::OpenCV: break;
    }
    // OpenCV's colour read, then the colour image made from it beside it,
    // and for a grey file the grey image made from that. A file of one or
    // two channels (grey, with alpha) gives equal channels.
    const Kind kind = claim.header.channels >= 3 ? Kind::Colour : Kind::Grey;
    const uint64_t loaded = product({count(rows), (count(cols) * 3 + 3) / 4 * 4});
    const uint64_t made = sum({loaded, imageBytes(Kind::Colour, rows, cols),
                               kind == Kind::Grey ? imageBytes(Kind::Grey, rows, cols) : 0});
    return ReadPlan{std::max(zkMemoriaLe(claim.header, '1'), made), imageBytes(kind, rows, cols), kind};
}

}  // namespace cli
