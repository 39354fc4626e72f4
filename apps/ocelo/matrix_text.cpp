#include "matrix_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "args.h"
#include "sniff.h"

namespace cli {

namespace {

// A line's fields: separated by commas when it has any (blanks around them
// are allowed), else by runs of blanks.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    const bool commas = line.find(',') != std::string::npos;
    std::string current;
    auto flush = [&](bool always) {
        const size_t start = current.find_first_not_of(" \t\r");
        const size_t end = current.find_last_not_of(" \t\r");
        const std::string field = start == std::string::npos ? "" : current.substr(start, end - start + 1);
        if (always || !field.empty()) fields.push_back(field);
        current.clear();
    };
    for (char c : line) {
        if (commas ? c == ',' : (c == ' ' || c == '\t' || c == '\r')) {
            flush(commas);
        } else {
            current += c;
        }
    }
    flush(commas);
    return fields;
}

bool skipped(const std::string& line) {
    const size_t start = line.find_first_not_of(" \t\r");
    return start == std::string::npos || line[start] == '#';
}

bool toNumber(const std::string& field, double& value) {
    if (field.empty()) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(field.c_str(), &end);
    return *end == '\0' && errno != ERANGE;
}

}  // namespace

bool looksLikeMatrixText(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    unsigned char head[64] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    if (formatOfBytes(head, static_cast<size_t>(in.gcount()))) return false;
    in.clear();
    in.seekg(0);
    std::string line;
    while (std::getline(in, line)) {
        if (skipped(line)) continue;
        const std::vector<std::string> fields = fieldsOf(line);
        double value = 0;
        return !fields.empty() && toNumber(fields[0], value);
    }
    return false;
}

IMGFLT readMatrixText(const std::string& name, const std::string& shown) {
    std::ifstream in(name, std::ios::binary);
    if (!in) throw Failure("cannot read " + shown);
    std::vector<float> values;
    size_t cols = 0;
    int rows = 0;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (skipped(line)) continue;
        const std::vector<std::string> fields = fieldsOf(line);
        if (rows > 0 && fields.size() != cols) {
            auto numbers = [](size_t n) { return std::to_string(n) + (n == 1 ? " number" : " numbers"); };
            throw Failure(shown + " line " + std::to_string(number) + " has " + numbers(fields.size()) +
                          ", but the first row has " + numbers(cols));
        }
        for (const std::string& f : fields) {
            double value = 0;
            if (!toNumber(f, value)) {
                throw Failure(shown + " line " + std::to_string(number) + ": '" + f + "' is not a number");
            }
            values.push_back(static_cast<float>(value));
        }
        cols = fields.size();
        if (++rows > (1 << 20) || values.size() > (size_t{1} << 26)) throw Failure(shown + ": too large a matrix");
    }
    if (rows == 0) throw Failure(shown + ": no numbers in the file");
    IMGFLT matrix(rows, static_cast<int>(cols));
    for (size_t k = 0; k < values.size(); ++k) matrix.data()[k] = values[k];
    return matrix;
}

}  // namespace cli
