#include "report_sources.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace reportsources {

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The position after the string or character literal that begins at `at`
// (a quote, or the R of a raw string).
size_t pastLiteral(const std::string& text, size_t at) {
    if (text[at] == 'R') {
        const size_t open = text.find('(', at);
        const std::string close = ")" + text.substr(at + 2, open - at - 2) + "\"";
        const size_t end = text.find(close, open);
        return end == std::string::npos ? text.size() : end + close.size();
    }
    const char quote = text[at];
    size_t k = at + 1;
    while (k < text.size() && text[k] != quote) k += text[k] == '\\' ? 2 : 1;
    return std::min(k + 1, text.size());
}

bool startsRawString(const std::string& text, size_t at) {
    return text.compare(at, 2, "R\"") == 0 && (at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) ||
                                                          text[at - 1] == '_'));
}

// The text with every comment blanked out, its newlines kept so that lines
// count as in the file.
std::string withoutComments(const std::string& text) {
    std::string out = text;
    size_t k = 0;
    while (k < out.size()) {
        if (startsRawString(out, k) || out[k] == '"' || out[k] == '\'') {
            k = pastLiteral(out, k);
        } else if (out.compare(k, 2, "//") == 0) {
            while (k < out.size() && out[k] != '\n') out[k++] = ' ';
        } else if (out.compare(k, 2, "/*") == 0) {
            const size_t end = std::min(out.find("*/", k + 2), out.size() - 2) + 2;
            for (; k < end; ++k) {
                if (out[k] != '\n') out[k] = ' ';
            }
        } else {
            ++k;
        }
    }
    return out;
}

size_t skipSpace(const std::string& text, size_t k) {
    while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k]))) ++k;
    return k;
}

// The contents of the ordinary string literal at `at`, its escapes read.
std::string contentsOf(const std::string& text, size_t at) {
    std::string contents;
    for (size_t k = at + 1; k < text.size() && text[k] != '"'; ++k) {
        if (text[k] == '\\' && k + 1 < text.size()) {
            const char escaped = text[++k];
            contents += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
        } else {
            contents += text[k];
        }
    }
    return contents;
}

// Adjacent literals from `at` joined into one ("a" "b"); `end` is set past them.
std::string joinedLiterals(const std::string& text, size_t at, size_t& end) {
    std::string contents;
    end = at;
    while (end < text.size() && text[end] == '"') {
        contents += contentsOf(text, end);
        end = skipSpace(text, pastLiteral(text, end));
    }
    return contents;
}

// The expression from `at` up to the first ',', ')', '+' or ';' outside
// brackets and literals, without the spaces around it.
std::string expressionAt(const std::string& text, size_t at, size_t& end) {
    int depth = 0;
    size_t k = at;
    while (k < text.size()) {
        const char c = text[k];
        if (c == '"' || c == '\'') {
            k = pastLiteral(text, k);
            continue;
        }
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') {
            if (depth == 0) break;
            --depth;
        }
        if (depth == 0 && (c == ',' || c == '+' || c == ';')) break;
        ++k;
    }
    end = k;
    std::string expression = text.substr(at, k - at);
    while (!expression.empty() && std::isspace(static_cast<unsigned char>(expression.back()))) expression.pop_back();
    return expression;
}

// The constants of a file: constexpr NAME = "text" (const char*, Fail, ...)
// and const char* const NAME = "text".
std::vector<std::pair<std::string, std::string>> constantsOf(const std::string& text) {
    static const std::regex constant(
        R"re((?:\bconstexpr\b[^;=\n]*|\bconst\s+char\s*\*\s*const\s+)\b([A-Za-z_]\w*)\s*=\s*"((?:[^"\\\n]|\\.)*)")re");
    std::vector<std::pair<std::string, std::string>> found;
    for (std::sregex_iterator m(text.begin(), text.end(), constant), end; m != end; ++m) {
        found.emplace_back((*m)[1].str(), (*m)[2].str());
    }
    return found;
}

bool isName(const std::string& expression) {
    static const std::regex name(R"re([A-Za-z_][\w:]*)re");
    return std::regex_match(expression, name);
}

// The text of `expression` where the file defines it as a constant, else
// what it stands for.
Piece pieceOf(const std::string& expression, const std::vector<std::pair<std::string, std::string>>& constants) {
    const std::string last = expression.substr(expression.rfind(':') == std::string::npos ? 0 : expression.rfind(':') + 1);
    for (const auto& [name, value] : constants) {
        if (name == last) return {Piece::Kind::text, value};
    }
    if (expression.find("withSystemReason") != std::string::npos) return {Piece::Kind::reason, expression};
    // A part that is there or not ("(what.empty() ? \"\" : \": \" + what)"): left out.
    if (expression.find('?') != std::string::npos) return {Piece::Kind::text, ""};
    if (expression == "name") return {Piece::Kind::file, expression};
    if (expression.find("to_string") != std::string::npos || expression.find("mebibytes") != std::string::npos) {
        return {Piece::Kind::number, expression};
    }
    return {Piece::Kind::name, expression};
}

// The word right before `at` (over spaces), "" when something else is.
std::string wordBefore(const std::string& text, size_t at) {
    size_t end = at;
    while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    size_t begin = end;
    while (begin > 0 && (std::isalnum(static_cast<unsigned char>(text[begin - 1])) || text[begin - 1] == '_')) --begin;
    return text.substr(begin, end - begin);
}

size_t lineAt(const std::string& text, size_t at) {
    return static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 1;
}

// The report whose first string begins at `at`: that string and whatever
// is joined to it by +, `std::string("Erro ")` taken as its string.
std::vector<Piece> reportAt(const std::string& text, size_t at,
                            const std::vector<std::pair<std::string, std::string>>& constants) {
    size_t end = 0;
    std::vector<Piece> pieces{{Piece::Kind::text, joinedLiterals(text, at, end)}};
    static const std::string kWrapped = "std::string(";
    const size_t before = text.rfind(kWrapped, at);
    if (before != std::string::npos && skipSpace(text, before + kWrapped.size()) == at && text[end] == ')') {
        end = skipSpace(text, end + 1);
    }
    while (end < text.size() && text[end] == '+') {
        const size_t term = skipSpace(text, end + 1);
        if (text[term] == '"') {
            pieces.push_back({Piece::Kind::text, joinedLiterals(text, term, end)});
            continue;
        }
        pieces.push_back(pieceOf(expressionAt(text, term, end), constants));
        end = skipSpace(text, end);
    }
    return pieces;
}

void readFile(const fs::path& path, const std::string& shown, Sources& sources, std::set<std::string>& operations) {
    const std::string text = withoutComments(slurp(path));
    const auto constants = constantsOf(text);
    for (size_t k = 0; k < text.size();) {
        if (!startsRawString(text, k) && text[k] != '"' && text[k] != '\'') {
            ++k;
            continue;
        }
        const size_t end = pastLiteral(text, k);
        if (text[k] == '"') {
            const std::string contents = contentsOf(text, k);
            if (contents.rfind("Erro", 0) == 0) {
                sources.reports.push_back({shown + ":" + std::to_string(lineAt(text, k)), reportAt(text, k, constants)});
            }
            static const std::regex operation(R"re(zk\w+)re");
            if (std::regex_match(contents, operation)) operations.insert(contents);
        }
        k = end;
    }
    // The calls of erro, and the names given to the memory check.
    static const std::regex call(R"re(\b(erro|withinBudget|zkCabeNaMemoria)\s*\()re");
    for (std::sregex_iterator m(text.begin(), text.end(), call), stop; m != stop; ++m) {
        const size_t at = static_cast<size_t>(m->position(0));
        // A declaration or definition follows its type ("void erro(", "bool
        // withinBudget("); a call an operator, a bracket or a keyword.
        const std::string before = wordBefore(text, at);
        if (!before.empty() && before != "return" && before != "else") continue;
        const size_t first = skipSpace(text, at + static_cast<size_t>(m->length(0)));
        size_t end = 0;
        const std::string argument = text[first] == '"' ? "\"" + joinedLiterals(text, first, end) + "\""
                                                        : expressionAt(text, first, end);
        if ((*m)[1] == "erro") {
            const bool reported = argument.rfind("\"Erro", 0) == 0 || argument.rfind("std::string(\"Erro", 0) == 0;
            const bool named = isName(argument);
            if (!reported && !named) {
                sources.unread_calls.push_back(shown + ":" + std::to_string(lineAt(text, at)) + ": " + argument);
            }
        } else if (text[first] == '"') {
            operations.insert(argument.substr(1, argument.size() - 2));
        } else {
            const Piece piece = pieceOf(argument, constants);
            if (piece.kind == Piece::Kind::text) operations.insert(piece.text);
        }
    }
}

// The operation that a report begins with: "Erro zkConv: ...", "Erro le:
// ...", or "Erro: zkConv modo invalido"; "" for none.
std::string leadingOperation(const Report& report) {
    static const std::regex named(R"re(Erro (\w+):.*)re"), prefixed(R"re(Erro: (zk\w+)\b.*)re");
    std::smatch m;
    const std::string& head = report.pieces[0].text;
    if (report.pieces.size() > 1 && report.pieces[1].kind != Piece::Kind::text && head == "Erro ") return "";
    if (std::regex_match(head, m, named) || std::regex_match(head, m, prefixed)) return m[1].str();
    return "";
}

}  // namespace

Sources readSources(const std::string& root) {
    Sources sources;
    std::set<std::string> operations;
    for (const char* folder : {"src", "vimbra"}) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(root) / folder)) {
            const std::string suffix = entry.path().extension().string();
            if (entry.is_regular_file() && (suffix == ".cpp" || suffix == ".h")) files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            // The table of sentences holds parts of reports, and makes none.
            if (file.filename() == "error_sentences.cpp") continue;
            readFile(file, fs::relative(file, root).generic_string(), sources, operations);
        }
    }
    for (const Report& report : sources.reports) {
        const std::string operation = leadingOperation(report);
        if (!operation.empty()) operations.insert(operation);
    }
    sources.operations.assign(operations.begin(), operations.end());
    static const std::regex reason(R"re(constexpr\s+Fail\s+\w+\s*=\s*"([^"]*)")re");
    const std::string decoded = slurp(fs::path(root) / "vimbra" / "io" / "decoded.h");
    for (std::sregex_iterator m(decoded.begin(), decoded.end(), reason), end; m != end; ++m) {
        sources.file_reasons.push_back((*m)[1].str());
    }
    return sources;
}

std::vector<std::string> messagesOf(const Report& report, const Sources& sources) {
    std::vector<std::string> messages{""};
    for (const Piece& piece : report.pieces) {
        std::vector<std::string> values{piece.text};
        if (piece.kind == Piece::Kind::reason) values = sources.file_reasons;
        if (piece.kind == Piece::Kind::file) values = {"dir/a.png"};
        if (piece.kind == Piece::Kind::number) values = {"16"};
        if (piece.kind == Piece::Kind::name) values = {"zkOutra"};
        std::vector<std::string> longer;
        for (const std::string& start : messages) {
            for (const std::string& value : values) longer.push_back(start + value);
        }
        messages = longer;
    }
    return messages;
}

}  // namespace reportsources
