// The reports that the library's sources can make, read from the sources
// themselves: every string that begins "Erro" with what is joined to it
// ("Erro " + function + ": pilha de modelos invalida"), every call of erro,
// and the operations whose memory is checked. A test holds the table of
// English sentences against them, so that a report added to the sources
// without a sentence is found.
#pragma once

#include <string>
#include <vector>

namespace reportsources {

/// A part of a report: text of the source (a string, or a constant of the
/// same file), or an expression that the source alone does not give: the
/// readers' reason (withSystemReason), a file's name, a number, or a name
/// that the calls give (an operation's, an image class's).
struct Piece {
    enum class Kind { text, reason, file, number, name };
    Kind kind = Kind::text;
    std::string text;  // the text, or the expression
};

/// A report as the source builds it.
struct Report {
    std::string where;  // "src/match/ncc.cpp:10"
    std::vector<Piece> pieces;
};

/// What the sources under `root`'s src/ and vimbra/ hold (but the table of
/// sentences itself, whose strings are parts of reports).
struct Sources {
    std::vector<Report> reports;
    /// The erro calls whose message is neither a report begun by an "Erro"
    /// string nor a name (a parameter or a constant that carries one):
    /// "file:line: the argument".
    std::vector<std::string> unread_calls;
    /// The names of the operations: every string that is one ("zkConv"),
    /// the operation that each report begins with ("Erro le: ...", "Erro:
    /// zkConv modo invalido") and the names given to the memory check.
    std::vector<std::string> operations;
    /// The reasons that the image library's readers and writers give (its
    /// constants of type Fail), which go between "Erro le: " and the name.
    std::vector<std::string> file_reasons;
};

Sources readSources(const std::string& root);

/// The messages a report stands for, each expression filled in: the
/// readers' reason takes each of `file_reasons` in turn, a file's name
/// "dir/a.png", a number "16", and a name one that no table knows
/// ("zkOutra"), so that the report's own words must carry its sentence.
std::vector<std::string> messagesOf(const Report& report, const Sources& sources);

}  // namespace reportsources
