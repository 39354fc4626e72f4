/*
 * Builds a tree of JSON values and prints it as text. A scalar gets its final text when it is
 * made, so printing only copies it, with quoting for strings. Containers are filled through set
 * and push, and dump walks the tree by calling write on each nested value.
 */
#include "json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace cli {

namespace {

void quote(std::string& out, const std::string& text) {
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char code[8];
                    std::snprintf(code, sizeof code, "\\u%04x", c);
                    out += code;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

}  // namespace

Json Json::object() {
    Json j;
    j.type_ = Type::Object;
    return j;
}

Json Json::array() {
    Json j;
    j.type_ = Type::Array;
    return j;
}

Json Json::text(const std::string& value) {
    Json j;
    j.type_ = Type::Text;
    j.scalar_ = value;
    return j;
}

Json Json::number(double value) {
    if (!std::isfinite(value)) return Json();
    char text[64];
    // 17 significant digits bring the same double back when read; 0.1 is written
    // 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.17g", value);
    Json j;
    j.type_ = Type::Number;
    j.scalar_ = text;
    return j;
}

Json Json::integer(long long value) {
    Json j;
    j.type_ = Type::Number;
    j.scalar_ = std::to_string(value);
    return j;
}

Json Json::boolean(bool value) {
    Json j;
    j.type_ = Type::Boolean;
    j.scalar_ = value ? "true" : "false";
    return j;
}

Json Json::formatted(const std::string& formatted) {
    char* end = nullptr;
    const double value = std::strtod(formatted.c_str(), &end);
    // The whole text must be a number: "12px" stops at the p and gives null. Empty text needs its
    // own test, since there strtod also stops at the terminator.
    if (formatted.empty() || *end != '\0' || !std::isfinite(value)) return Json();
    // The table's formats ("%.6f", "%.9g", integers) are JSON numbers as
    // they stand.
    Json j;
    j.type_ = Type::Number;
    j.scalar_ = formatted;
    return j;
}

// Appends without looking for the key, so a key set twice is written twice. The type is not
// checked either: members given to a value not made by object() are never written.
Json& Json::set(const std::string& key, Json value) {
    members_.emplace_back(key, std::move(value));
    return *this;
}

Json& Json::push(Json value) {
    elements_.push_back(std::move(value));
    return *this;
}

std::string Json::dump() const {
    std::string out;
    write(out, 0);
    out += '\n';
    return out;
}

// The opening bracket goes where the caller left off, so only inner lines and the closing bracket
// are indented: at depth 1, by four and two spaces.
void Json::write(std::string& out, int depth) const {
    const std::string inner(2 * (depth + 1), ' ');
    const std::string outer(2 * depth, ' ');
    switch (type_) {
        case Type::Null: out += "null"; return;
        case Type::Text: quote(out, scalar_); return;
        case Type::Number:
        case Type::Boolean: out += scalar_; return;
        case Type::Object:
            if (members_.empty()) {
                out += "{}";
                return;
            }
            out += "{\n";
            for (size_t k = 0; k < members_.size(); ++k) {
                out += inner;
                quote(out, members_[k].first);
                out += ": ";
                members_[k].second.write(out, depth + 1);
                out += k + 1 < members_.size() ? ",\n" : "\n";
            }
            out += outer + "}";
            return;
        case Type::Array:
            if (elements_.empty()) {
                out += "[]";
                return;
            }
            out += "[\n";
            for (size_t k = 0; k < elements_.size(); ++k) {
                out += inner;
                elements_[k].write(out, depth + 1);
                out += k + 1 < elements_.size() ? ",\n" : "\n";
            }
            out += outer + "]";
            return;
    }
}

}  // namespace cli
