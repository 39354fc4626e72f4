// Every file of the text-matrix and format-sniffing fuzzing corpora (the
// seeds and every input that ever troubled them) through the same calls as
// their harnesses: a matrix within the caps or a Failure naming the input,
// and a format that depends on the first bytes alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "args.h"
#include "matrix_text.h"
#include "sniff.h"

#ifndef OCELO_FUZZ_CORPUS
#error "OCELO_FUZZ_CORPUS must name the fuzzing corpus folder"
#endif

namespace {

std::vector<std::filesystem::path> corpus(const char* folder) {
    const std::filesystem::path dir = std::filesystem::path(OCELO_FUZZ_CORPUS) / folder;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Corpus, EveryMatrixInputReadsWithinTheCapsOrFailsNamingIt) {
    const std::vector<std::filesystem::path> files = corpus("matrix");
    EXPECT_GE(files.size(), 10u);
    int read = 0;
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string bytes = contents(file);
        std::istringstream probe(bytes);
        cli::looksLikeMatrixText(probe);
        std::istringstream in(bytes);
        try {
            const IMGFLT m = cli::readMatrixText(in, "input");
            EXPECT_GT(m.rows(), 0);
            EXPECT_GT(m.cols(), 0);
            EXPECT_LE(m.rows(), cli::kMostMatrixRows);
            EXPECT_LE(static_cast<size_t>(m.total()), cli::kMostMatrixNumbers);
            ++read;
        } catch (const cli::Failure& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind("input", 0), 0u) << message;
        }
    }
    EXPECT_GT(read, 0) << "the seeds hold valid matrices too";
}

TEST(Corpus, EverySniffInputIsToldFromItsFirstBytes) {
    const std::vector<std::filesystem::path> files = corpus("sniff");
    EXPECT_GE(files.size(), 10u);
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string text = contents(file);
        const std::vector<unsigned char> bytes(text.begin(), text.end());
        const char* format = cli::formatOfBytes(bytes.data(), bytes.size());
        // The command sniffs the first 64 bytes of a file.
        const std::vector<unsigned char> head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
        EXPECT_EQ(cli::formatOfBytes(head.data(), head.size()), format);
        EXPECT_NE(cli::suffixOfFormat(format), nullptr);
    }
}

}  // namespace
