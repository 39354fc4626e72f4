/*
 * Lays out result rows as plain lines, aligned columns or JSON, and formats the numbers that go
 * into them. Cells are held as text, so numeric() judges from the characters alone which columns
 * align to the right and which cells become JSON numbers. A new number format therefore has to be
 * one that numeric() accepts.
 */
#include "output.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace cli {

bool numeric(const std::string& field) {
    if (field.empty()) return false;
    for (char c : field) {
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-' && c != '+' && c != '.' && c != 'e' &&
            c != 'n' && c != 'a' && c != 'i' && c != 'f') {
            return false;
        }
    }
    // The letters let through above also spell words such as "fine"; the last character rules
    // those out, as it must be a digit unless the whole field is nan, inf or -inf. "1e+06" passes.
    return std::isdigit(static_cast<unsigned char>(field.back())) || field == "nan" || field == "inf" ||
           field == "-inf";
}

Json Table::toJson() const {
    Json list = Json::array();
    for (const auto& row : rows_) {
        Json item = Json::object();
        // Cells past the header have no key and are left out; a row shorter than the header gives
        // an object without the missing keys.
        for (size_t c = 0; c < row.size() && c < header_.size(); ++c) {
            const bool boolean = std::find(booleans_.begin(), booleans_.end(), header_[c]) != booleans_.end();
            // The boolean mark comes before the look of the cell, and whatever is not "yes"
            // becomes false.
            item.set(header_[c], boolean            ? Json::boolean(row[c] == "yes")
                                 : numeric(row[c]) ? Json::formatted(row[c])
                                                   : Json::text(row[c]));
        }
        list.push(std::move(item));
    }
    return list;
}

std::string Table::text(bool pretty) const {
    std::string all;
    if (!pretty) {
        for (const auto& row : rows_) {
            for (size_t c = 0; c < row.size(); ++c) all += (c ? " " : "") + row[c];
            all += '\n';
        }
        return all;
    }
    std::vector<size_t> width(header_.size(), 0);
    // Columns start as right-aligned and a single cell that is not a number turns them left.
    // Without rows nothing shows a column to be numeric, so the header stays left.
    std::vector<bool> right(header_.size(), !rows_.empty());
    auto widen = [&](const std::vector<std::string>& row, bool is_header) {
        // A row may be longer than the header; its extra columns get a width too.
        if (row.size() > width.size()) {
            width.resize(row.size(), 0);
            right.resize(row.size(), !rows_.empty());
        }
        for (size_t c = 0; c < row.size(); ++c) {
            width[c] = std::max(width[c], row[c].size());
            if (!is_header && !numeric(row[c])) right[c] = false;
        }
    };
    widen(header_, true);
    for (const auto& row : rows_) widen(row, false);
    // Columns of numbers are aligned to the right, header included.
    auto line = [&](const std::vector<std::string>& row) {
        std::string text;
        for (size_t c = 0; c < row.size(); ++c) {
            // The subtraction cannot wrap below zero, because widen has already seen the header
            // and every row.
            const std::string pad(width[c] - row[c].size(), ' ');
            if (c) text += "  ";
            text += right[c] ? pad + row[c] : row[c] + pad;
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        all += text + "\n";
    };
    line(header_);
    for (const auto& row : rows_) line(row);
    return all;
}

std::string integer(long long value) { return std::to_string(value); }

std::string score(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

std::string amount(double value) {
    char text[64];
    // Nine significant digits are enough to get a 32-bit float back exactly, and %g drops trailing
    // zeros: 0.5 stays "0.5".
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

}  // namespace cli
