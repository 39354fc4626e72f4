// A small JSON value for --json: objects keep their keys in insertion order,
// numbers are written as their text (finite ones only; others are null).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace cli {

class Json {
public:
    Json() = default;  // null
    static Json object();
    static Json array();
    static Json text(const std::string& value);
    static Json number(double value);
    static Json integer(long long value);
    static Json boolean(bool value);
    /// A number written as `formatted` (already in the table's format);
    /// null for "nan", "inf" and "-inf".
    static Json formatted(const std::string& formatted);

    /// Adds a member (objects) or an element (arrays); returns *this.
    Json& set(const std::string& key, Json value);
    Json& push(Json value);

    /// The document, indented two spaces per level.
    std::string dump() const;

private:
    enum class Type { Null, Object, Array, Text, Number, Boolean };
    void write(std::string& out, int depth) const;

    Type type_ = Type::Null;
    std::string scalar_;  // text, number or boolean as written
    std::vector<std::pair<std::string, Json>> members_;
    std::vector<Json> elements_;
};

}  // namespace cli
