/*
 * Sorts the words after a subcommand into flags, named values and positionals, and converts values
 * to numbers on request. The constructor checks the shape of the command line against a Syntax;
 * the const getters then look up what it stored and pass the word on to toInteger or toReal. A bad
 * word surfaces as a UsageError, whether it is met while parsing or only when a getter converts
 * it.
 */
#include "args.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace cli {

namespace {

const OptionSpec* findOption(const Syntax& syntax, const std::string& name) {
    for (const OptionSpec& option : syntax.options) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

// Gives "2" for 2 and 2, "1 to 3" for 1 and 3, and "at least 1" for 1 and -1.
std::string positionalCount(const Syntax& syntax) {
    if (syntax.max_positionals < 0) return "at least " + std::to_string(syntax.min_positionals);
    if (syntax.min_positionals == syntax.max_positionals) return std::to_string(syntax.min_positionals);
    return std::to_string(syntax.min_positionals) + " to " + std::to_string(syntax.max_positionals);
}

}  // namespace

Args::Args(const Syntax& syntax, const std::vector<std::string>& words, std::string command)
    : command_(std::move(command)) {
    bool options_done = false;
    for (size_t k = 0; k < words.size(); ++k) {
        const std::string& word = words[k];
        // "-" alone and negative numbers are positionals: p2i takes points
        // outside the layout too.
        const bool looks_like_option =
            !options_done && word.size() > 1 && word[0] == '-' && !(std::isdigit(static_cast<unsigned char>(word[1])));
        if (!looks_like_option) {
            positionals_.push_back(word);
            continue;
        }
        // Only the first "--" is dropped: once options_done is set, a second one counts as a
        // positional.
        if (word == "--") {
            options_done = true;
            continue;
        }
        const size_t equals = word.find('=');
        // Without "=" the position is npos and substr keeps the whole word; "--top=3" gives
        // "--top".
        const std::string name = word.substr(0, equals);
        const OptionSpec* option = findOption(syntax, name);
        if (!option) throw UsageError("unknown option " + name);
        if (!option->takes_value) {
            if (equals != std::string::npos) throw UsageError(name + " takes no value");
            flags_.insert(name);
            continue;
        }
        // The split is at the first "=", so the value may hold more of them; "--out=" stores an
        // empty value, which has() still reports as given.
        if (equals != std::string::npos) {
            values_[name] = word.substr(equals + 1);
        } else if (k + 1 < words.size()) {
            // Takes the next word whatever it looks like, which lets "--out -" work, and steps
            // past it. A repeated option overwrites its earlier value.
            values_[name] = words[++k];
        } else {
            throw UsageError(name + " needs a value");
        }
    }
    const int count = static_cast<int>(positionals_.size());
    if (count < syntax.min_positionals || (syntax.max_positionals >= 0 && count > syntax.max_positionals)) {
        throw UsageError("expected " + positionalCount(syntax) + " argument" +
                         (syntax.max_positionals == 1 ? "" : "s") + ", got " + std::to_string(count));
    }
}

std::string Args::text(const std::string& name) const {
    auto found = values_.find(name);
    if (found == values_.end()) throw UsageError(name + " is required");
    return found->second;
}

std::string Args::text(const std::string& name, const std::string& fallback) const {
    auto found = values_.find(name);
    return found == values_.end() ? fallback : found->second;
}

// The range applies to a given value only; the fallback is returned unchecked.
int Args::integer(const std::string& name, int fallback, int min, int max) const {
    return has(name) ? toInteger(text(name), name, min, max) : fallback;
}

double Args::real(const std::string& name) const { return toReal(text(name), name); }

double Args::real(const std::string& name, double fallback) const {
    return has(name) ? toReal(text(name), name) : fallback;
}

char Args::mode(const std::string& name, char fallback) const {
    if (!has(name)) return fallback;
    const std::string word = text(name);
    if (word != "f" && word != "s" && word != "v") throw UsageError(name + " must be f, s or v, not '" + word + "'");
    return word[0];
}

int toInteger(const std::string& word, const std::string& what) {
    // strtol sets errno on overflow but does not clear it, so an old ERANGE would refuse a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(word.c_str(), &end, 10);
    // An empty word also leaves end at the terminator, hence its own test. "12x" stops at the x,
    // and 3000000000 fits a 64-bit long but not an int.
    if (word.empty() || *end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        throw UsageError(what + " must be an integer, not '" + word + "'");
    }
    return static_cast<int>(value);
}

int toInteger(const std::string& word, const std::string& what, int min, int max) {
    const int value = toInteger(word, what);
    if (value < min || value > max) {
        throw UsageError(what + " must lie in " + std::to_string(min) + " ... " + std::to_string(max) + ", not " +
                         word);
    }
    return value;
}

double toReal(const std::string& word, const std::string& what) {
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    // strtod accepts "inf" and "nan" as numbers; isfinite keeps them out.
    if (word.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value)) {
        throw UsageError(what + " must be a number, not '" + word + "'");
    }
    return value;
}

}  // namespace cli
