// The command line of one subcommand: its options (flags and options with a
// value) and its positional arguments, with conversions that turn a bad
// argument into a usage error.
#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

/// A usage error: exit status 2, the message and the subcommand's usage.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A failure of the work itself (a file, a result): exit status 1.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct OptionSpec {
    const char* name;  // with its dashes, "--top"
    bool takes_value;
};

/// What a subcommand accepts: its options and how many positionals
/// (max_positionals < 0: no upper limit).
struct Syntax {
    std::vector<OptionSpec> options;
    int min_positionals = 0;
    int max_positionals = 0;
};

class Args {
public:
    /// Parses `words` (the words after the subcommand). "--name value" and
    /// "--name=value" are both accepted; "--" ends the options. Throws
    /// UsageError for an unknown option, a missing value or a wrong number of
    /// positionals.
    Args(const Syntax& syntax, const std::vector<std::string>& words, std::string command = "");

    /// The subcommand's name, for messages.
    const std::string& command() const { return command_; }

    bool flag(const std::string& name) const { return flags_.count(name) > 0; }
    bool has(const std::string& name) const { return values_.count(name) > 0; }

    /// The option's value; UsageError when a required option is missing.
    std::string text(const std::string& name) const;
    std::string text(const std::string& name, const std::string& fallback) const;

    /// Integer and real values with their allowed range.
    int integer(const std::string& name, int fallback, int min, int max) const;
    double real(const std::string& name) const;
    double real(const std::string& name, double fallback) const;

    /// A convolution mode letter: f, s or v.
    char mode(const std::string& name, char fallback) const;

    const std::vector<std::string>& positionals() const { return positionals_; }

private:
    std::string command_;
    std::set<std::string> flags_;
    std::map<std::string, std::string> values_;
    std::vector<std::string> positionals_;
};

/// Conversions of one argument (`what` names it in the message).
int toInteger(const std::string& word, const std::string& what);
int toInteger(const std::string& word, const std::string& what, int min, int max);
double toReal(const std::string& word, const std::string& what);

}  // namespace cli
