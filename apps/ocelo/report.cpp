#include "report.h"

#include <opencv2/core.hpp>

#include <exception>
#include <fstream>

#include "messages.h"
#include "streams.h"

namespace cli {

std::vector<std::string> inputNames(const Args& args, size_t first, size_t trailing) {
    const std::vector<std::string>& all = args.positionals();
    std::vector<std::string> names;
    for (size_t k = first; k + trailing < all.size(); ++k) names.push_back(all[k]);
    if (args.has("--list")) {
        const std::string list = args.text("--list");
        std::ifstream in(list);
        if (!in) throw UsageError("--list: cannot read " + list);
        std::string line;
        while (std::getline(in, line)) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
            const size_t start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line[start] == '#') continue;
            names.push_back(line.substr(start));
        }
    }
    if (names.empty()) throw UsageError("no input image named");
    return names;
}

std::string outputFor(const std::string& pattern, const std::string& input, bool several, const std::string& option) {
    const size_t at = pattern.find("{}");
    if (!several) return pattern;
    if (at == std::string::npos) {
        throw UsageError(option + " with several inputs needs {} in the name, for each input's own file");
    }
    std::string stem = input == "-" ? "stdin" : input;
    const size_t slash = stem.find_last_of('/');
    if (slash != std::string::npos) stem = stem.substr(slash + 1);
    const size_t dot = stem.find_last_of('.');
    if (dot != std::string::npos && dot > 0) stem = stem.substr(0, dot);
    return pattern.substr(0, at) + stem + pattern.substr(at + 2);
}

void runEach(const std::vector<std::string>& inputs, const Work& work, Report& report) {
    report.several = inputs.size() > 1 || !report.sections.empty();
    if (inputs.size() == 1 && !report.several) {
        Section s = work(inputs[0], readableName(inputs[0]));
        s.file = shownName(inputs[0]);
        report.sections.push_back(std::move(s));
        return;
    }
    // Pipes and standard input are read here, one after the other, before
    // the parallel part.
    std::vector<std::string> readable(inputs.size());
    std::vector<std::exception_ptr> failed(inputs.size());
    for (size_t k = 0; k < inputs.size(); ++k) {
        try {
            readable[k] = readableName(inputs[k]);
        } catch (const UsageError&) {
            throw;
        } catch (...) {
            failed[k] = std::current_exception();
        }
    }
    std::vector<Section> sections(inputs.size());
    cv::parallel_for_(cv::Range(0, static_cast<int>(inputs.size())), [&](const cv::Range& range) {
        for (int k = range.start; k < range.end; ++k) {
            try {
                if (!failed[k]) sections[k] = work(inputs[k], readable[k]);
            } catch (...) {
                failed[k] = std::current_exception();
            }
        }
    });
    for (size_t k = 0; k < inputs.size(); ++k) {
        if (failed[k]) {
            Complaint c = complaintOf(failed[k]);
            if (c.status == 2) std::rethrow_exception(failed[k]);
            sections[k] = Section{};
            sections[k].error = c.message;
        }
        sections[k].file = shownName(inputs[k]);
        report.sections.push_back(std::move(sections[k]));
    }
}

int printReport(const Report& report, const Args& args, std::FILE* out) {
    int status = 0;
    for (const Section& s : report.sections) {
        if (s.error.empty()) continue;
        status = 1;
        std::fflush(out);
        std::fprintf(stderr, "ocelo %s: %s: %s\n", report.command.c_str(), s.file.c_str(), s.error.c_str());
    }
    if (args.flag("--json")) {
        Json document = Json::object();
        document.set("command", Json::text(report.command));
        document.set("parameters", report.parameters);
        Json inputs = Json::array();
        for (const Section& s : report.sections) {
            Json item = Json::object();
            item.set("file", Json::text(s.file));
            if (!s.error.empty()) {
                item.set("error", Json::text(s.error));
            } else {
                item.set("input", s.about);
                item.set("results", s.table.toJson());
            }
            inputs.push(std::move(item));
        }
        document.set("inputs", std::move(inputs));
        std::fputs(document.dump().c_str(), out);
        return status;
    }
    std::vector<std::string> header;
    for (const Section& s : report.sections) {
        if (s.error.empty()) {
            header = s.table.header();
            break;
        }
    }
    if (header.empty()) return status;  // every input failed
    if (report.several) header.insert(header.begin(), "file");
    Table all(header);
    for (const Section& s : report.sections) {
        for (const auto& row : s.table.rows()) {
            std::vector<std::string> line = row;
            if (report.several) line.insert(line.begin(), s.file);
            all.add(std::move(line));
        }
    }
    all.print(args.flag("--pretty"), out);
    return status;
}

}  // namespace cli
