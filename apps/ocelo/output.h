// Results on standard output: one result per line with its fields separated
// by single spaces, or, with --pretty, aligned columns under a header line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace cli {

class Table {
public:
    explicit Table(std::vector<std::string> header) : header_(std::move(header)) {}

    void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
    bool empty() const { return rows_.empty(); }

    /// Plain: the rows only. Pretty: the header, then every column padded to
    /// its widest entry (text to the left, numbers to the right).
    void print(bool pretty, std::FILE* out = stdout) const;

private:
    std::vector<std::string> header_;
    std::vector<std::vector<std::string>> rows_;
};

/// Number formats shared by every subcommand.
std::string integer(long long value);
std::string score(double value);   // six decimals: "0.998213"
std::string amount(double value);  // shortest exact-looking form: "%.9g"

}  // namespace cli
