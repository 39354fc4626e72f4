/*
 * Builds output names from patterns and refuses a run in which two outputs would be one file, or
 * an output would replace an input. Names are compared by what they lead to and not by spelling,
 * so "a.png", "./a.png" and a link to it count as one. checkOutputs looks at the file system but
 * creates nothing, so it has to run before the writing it guards.
 */
#include "output_plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "args.h"
#include "streams.h"

namespace cli {

namespace {

// What a name leads to: an existing file by device and inode, a file yet to
// be made by its path with the directory's links resolved.
struct Identity {
    bool exists = false;
    bool regular = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;

    bool sameAs(const Identity& other) const {
        // An existing file and one yet to be made cannot be the same; past this line both sides
        // have the same fields filled in.
        if (exists != other.exists) return false;
        return exists ? device == other.device && inode == other.inode : path == other.path;
    }
};

std::string resolvedPath(const std::string& name) {
    const size_t slash = name.find_last_of('/');
    // "out.png" gives ".", "/out.png" gives "/" and "d/out.png" gives "d". Only the directory is
    // resolved, since realpath fails on a last part that does not exist yet.
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    char* real = ::realpath(dir.c_str(), nullptr);
    if (!real) return name;  // a directory that does not exist: the write will say so
    std::string path(real);
    std::free(real);
    // The root already ends in a slash, so it is emptied to give "/out.png" and not "//out.png".
    return (path == "/" ? "" : path) + "/" + leaf;
}

Identity identityOf(const std::string& name) {
    Identity id;
    struct stat info {};
    // stat follows links, so a symbolic or hard link to a file has that file's device and inode.
    if (::stat(name.c_str(), &info) == 0) {
        id.exists = true;
        id.regular = S_ISREG(info.st_mode);
        id.device = info.st_dev;
        id.inode = info.st_ino;
    } else {
        id.path = resolvedPath(name);
    }
    return id;
}

// Outputs that cannot lose anything: standard output, and what is written
// into rather than replaced (FIFOs, devices, sockets). A directory is left
// for the write to refuse.
bool neverClashes(const std::string& name, const Identity& id) {
    return isStandardStream(name) || (id.exists && !id.regular);
}

// Only an existing regular file gives the same bytes when read twice; standard input or a FIFO
// named twice does not count as one input.
bool sameRegularFile(const std::string& a, const std::string& b) {
    if (isStandardStream(a) || isStandardStream(b)) return false;
    const Identity x = identityOf(a), y = identityOf(b);
    return x.exists && x.regular && x.sameAs(y);
}

std::string describe(const PlannedOutput& o) { return o.option + " of " + shownName(o.input); }

}  // namespace

std::string outputFor(const std::string& pattern, const std::string& input) {
    if (pattern.find("{}") == std::string::npos) return pattern;
    std::string stem = input == "-" ? "stdin" : input;
    const size_t slash = stem.find_last_of('/');
    if (slash != std::string::npos) stem = stem.substr(slash + 1);
    const size_t dot = stem.find_last_of('.');
    // Only the last suffix goes, and a leading dot is no suffix: "scans/a.tar.gz" gives "a.tar",
    // and ".hidden" stays whole. With the pattern "out/{}.png" the first becomes "out/a.tar.png".
    if (dot != std::string::npos && dot > 0) stem = stem.substr(0, dot);
    std::string name = pattern;
    for (size_t at; (at = name.find("{}")) != std::string::npos;) name.replace(at, 2, stem);
    return name;
}

void checkOutputs(const std::vector<PlannedOutput>& outputs, const std::vector<std::string>& inputs, bool force) {
    std::vector<Identity> read;
    // Standard input gets an empty entry so that read[i] stays in step with inputs[i]; the loop
    // over the inputs skips it before comparing.
    for (const std::string& input : inputs) read.push_back(isStandardStream(input) ? Identity{} : identityOf(input));
    std::vector<Identity> written;
    const PlannedOutput* standard_output = nullptr;
    for (size_t k = 0; k < outputs.size(); ++k) {
        const PlannedOutput& o = outputs[k];
        written.push_back(identityOf(o.name));
        if (isStandardStream(o.name)) {
            // Two results on one stream would run together, so this is refused even with `force`.
            if (standard_output) {
                throw UsageError("only one output can be standard output (-): " + describe(*standard_output) +
                                 " and " + describe(o) + " both are");
            }
            standard_output = &o;
        }
        if (neverClashes(o.name, written[k])) continue;
        // Comparing with the earlier outputs only takes each pair once, and the message names them
        // in the order given.
        for (size_t j = 0; j < k; ++j) {
            if (neverClashes(outputs[j].name, written[j]) || !written[j].sameAs(written[k])) continue;
            // One file named twice as an input gives the same result twice.
            if (outputs[j].option == o.option && sameRegularFile(outputs[j].input, o.input)) continue;
            // The hint depends on the cause. Two options given one name need none. Under one
            // option, "a/x.png" and "b/x.tif" both have the stem "x", so {} cannot tell them
            // apart, while for "x.png" and "y.png" adding {} to the name would.
            const bool one_pattern = outputs[j].option == o.option;
            // {} takes the input's name without its directory and suffix.
            const bool one_stem = outputFor("{}", outputs[j].input) == outputFor("{}", o.input);
            const std::string hint =
                !one_pattern ? ""
                : one_stem   ? " (the inputs' names are one without their directories and suffixes, which {} "
                               "leaves out: rename one, or run them apart)"
                             : " (put {} in " + o.option + "'s name: it becomes each input's name)";
            throw UsageError(describe(outputs[j]) + " and " + describe(o) + " would both be " + o.name + hint);
        }
        // `force` allows only the replacing of an input; clashes between outputs have been refused
        // by now.
        if (force) continue;
        for (size_t i = 0; i < inputs.size(); ++i) {
            // Writing to a FIFO or device does not replace it, so such inputs are passed over. An
            // input that does not exist is still compared, by its path.
            if (isStandardStream(inputs[i]) || (read[i].exists && !read[i].regular)) continue;
            if (!read[i].sameAs(written[k])) continue;
            throw UsageError(describe(o) + " (" + o.name + ") is the input " + inputs[i] +
                             ": it would be replaced; name another file, or give --force to replace it");
        }
    }
}

}  // namespace cli
