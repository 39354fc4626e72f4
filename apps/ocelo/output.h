// Results on standard output: one result per line with its fields separated
// by single spaces, or, with --pretty, aligned columns under a header line.
#pragma once

#include <string>
#include <vector>

#include "json.h"

namespace cli {

class Table {
public:
    explicit Table(std::vector<std::string> header) : header_(std::move(header)) {}

    void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
    bool empty() const { return rows_.empty(); }

    /// Plain: the rows only. Pretty: the header, then every column padded to
    /// its widest entry (text to the left, numbers to the right).
    std::string text(bool pretty) const;

    /// Makes the column's "yes" and "no" JSON's true and false.
    void markBoolean(const std::string& column) { booleans_.push_back(column); }

    const std::vector<std::string>& header() const { return header_; }
    const std::vector<std::vector<std::string>>& rows() const { return rows_; }

    /// The rows as JSON objects keyed by the header: numbers as numbers
    /// (null where not finite), the boolean columns as booleans, other
    /// fields as text.
    Json toJson() const;

private:
    std::vector<std::string> header_;
    std::vector<std::vector<std::string>> rows_;
    std::vector<std::string> booleans_;
};

/// Number formats shared by every subcommand.
std::string integer(long long value);
std::string score(double value);   // six decimals: "0.998213"
std::string amount(double value);  // shortest exact-looking form: "%.9g"

/// Whether a field is one of those numbers (or nan, inf, -inf).
bool numeric(const std::string& field);

}  // namespace cli
