/*
 * Turns the inputs named on the command line into a report: inputNames gathers the names, runEach
 * plans, reserves and works on them, and printReport writes the outcome. Failures wait as
 * exception pointers in slots indexed by input, so one bad input does not stop the others, and
 * become error texts once the work has ended. A Section then counts as failed when its error text
 * is not empty, and both output forms branch on that.
 */
#include "report.h"

#include <opencv2/core.hpp>

#include <exception>

#include "messages.h"
#include "streams.h"

namespace cli {

std::vector<std::string> inputNames(const Args& args, size_t first, size_t trailing) {
    const std::vector<std::string>& all = args.positionals();
    const bool list_on_stdin = args.text("--list", "") == "-";
    // Looks at all positionals, also those before `first` and the trailing ones, because the list
    // uses up standard input whichever argument asks for it.
    for (const std::string& word : all) {
        if (list_on_stdin && word == "-") {
            throw UsageError("--list - reads the names from standard input, so - cannot also be an image");
        }
    }
    std::vector<std::string> names;
    // Adding `trailing` to k avoids the unsigned wrap of all.size() - trailing when there are too
    // few words. Five words with first 1 and trailing 1 give words 1, 2 and 3, counting from 0.
    for (size_t k = first; k + trailing < all.size(); ++k) names.push_back(all[k]);
    if (args.has("--list")) {
        // Trimming the end also drops the \r of CRLF lists. Inner spaces survive, so "  a b.png
        // \r" becomes "a b.png".
        for (std::string line : listedNames(args.text("--list"))) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
            const size_t start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line[start] == '#') continue;
            names.push_back(line.substr(start));
            if (list_on_stdin && names.back() == "-") {
                throw UsageError("--list - reads the names from standard input, so - cannot also be an image");
            }
        }
    }
    if (names.empty()) throw UsageError("no input image named");
    return names;
}

void runEach(const std::vector<std::string>& inputs, MemoryBudget& budget, const Planner& plan, const Work& work,
             Report& report) {
    report.several = inputs.size() > 1 || !report.sections.empty();
    // Pipes and standard input are read here, one after the other, before
    // the parallel part.
    std::vector<std::string> readable(inputs.size());
    // One slot per input, written by whoever works on that input, so the parallel part needs no
    // lock.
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
    auto workOn = [&](size_t k) {
        if (failed[k]) return;
        // No exception may leave this lambda, since it can run on OpenCV's worker threads; it is
        // stored and judged after the loop.
        try {
            const MemoryNeed need = plan(inputs[k], readable[k]);
            // One input's refusal names it where the report will not.
            Reservation memory = budget.reserve(need, report.several ? "" : shownName(inputs[k]) + ": ");
            sections[k] = work(inputs[k], readable[k], memory);
            if (need.planned) {
                sections[k].about.set("memory_bytes", Json::integer(static_cast<long long>(memory.plannedBytes())));
            }
        } catch (...) {
            failed[k] = std::current_exception();
        }
    };
    // Outside parallel_for_, a lone input's work can still spread its own OpenCV loops over the
    // threads; nested ones run serially.
    if (inputs.size() == 1) {
        workOn(0);
    } else {
        cv::parallel_for_(cv::Range(0, static_cast<int>(inputs.size())), [&](const cv::Range& range) {
            for (int k = range.start; k < range.end; ++k) workOn(static_cast<size_t>(k));
        });
    }
    for (size_t k = 0; k < inputs.size(); ++k) {
        if (failed[k]) {
            Complaint c = complaintOf(failed[k]);
            // The earliest input with status 2 decides what is rethrown, whichever thread failed
            // first.
            if (c.status == 2) std::rethrow_exception(failed[k]);
            // Drops whatever was stored before the failure, so no half-made results are reported.
            sections[k] = Section{};
            sections[k].error = c.message;
        }
        sections[k].file = shownName(inputs[k]);
        report.sections.push_back(std::move(sections[k]));
    }
}

namespace {

Json documentOf(const Report& report) {
    Json document = Json::object();
    document.set("command", Json::text(report.command));
    document.set("parameters", report.parameters);
    Json inputs = Json::array();
    for (const Section& s : report.sections) {
        Json item = Json::object();
        item.set("file", Json::text(s.file));
        // A failed input keeps its place in the array, with "error" instead of "input" and
        // "results".
        if (!s.error.empty()) {
            item.set("error", Json::text(s.error));
        } else {
            item.set("input", s.about);
            item.set("results", s.table.toJson());
        }
        inputs.push(std::move(item));
    }
    document.set("inputs", std::move(inputs));
    return document;
}

}  // namespace

int printReport(const Report& report, const Args& args, Stream stream) {
    int status = 0;
    // Failures are told in both output modes and before any results; one is enough for status 1.
    for (const Section& s : report.sections) {
        if (s.error.empty()) continue;
        status = 1;
        tell("ocelo " + report.command + ": " + (report.several ? s.file + ": " : "") + s.error);
    }
    if (args.flag("--json")) {
        emit(stream, documentOf(report).dump());
        return status;
    }
    // Rows of all sections go under the header of the first that succeeded, so their tables must
    // share the same columns. With several inputs, a header of x and y becomes file, x and y, and
    // rows get the file name in front to match.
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
    emit(stream, all.text(args.flag("--pretty")));
    return status;
}

// Has the keys of documentOf plus a top-level "error", with the parameters and inputs left empty.
std::string failedRunJson(const std::string& command, const std::string& error) {
    return Json::object()
        .set("command", Json::text(command))
        .set("parameters", Json::object())
        .set("inputs", Json::array())
        .set("error", Json::text(error))
        .dump();
}

}  // namespace cli
