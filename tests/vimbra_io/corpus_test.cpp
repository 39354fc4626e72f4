// Every file of the fuzzing corpus (the seeds and every input that ever
// troubled a reader) goes through le into every image type, and through
// leValores: each read either succeeds or makes one report, and a report
// leaves the image as it was.
#include <filesystem>
#include <string>

#include "io_support.h"

#ifndef OCELO_FUZZ_CORPUS
#error "OCELO_FUZZ_CORPUS must name the fuzzing corpus folder"
#endif

namespace io_test {
namespace {

class Corpus : public FileTest {
protected:
    template <class Image>
    void readOne(const std::string& file, const std::string& what,
                 void (*reader)(Image&, const std::string&) = &le) {
        Image image;
        image = Image(1, 1);
        const Image before = image;
        reader(image, file);
        if (RecordErros::messages().empty()) {
            EXPECT_GT(image.rows(), 0) << what;
            EXPECT_GT(image.cols(), 0) << what;
            return;
        }
        EXPECT_EQ(RecordErros::messages().size(), 1u) << what;
        EXPECT_EQ(RecordErros::messages()[0].rfind("Erro le: ", 0), 0u) << what << ": " << RecordErros::messages()[0];
        EXPECT_TRUE(samePixels(image, before)) << what;
        RecordErros::clear();
    }
};

TEST_F(Corpus, EveryFileReadsOrIsReported) {
    const struct {
        const char* folder;
        const char* suffix;
    } readers[] = {{"netpbm", "pgm"}, {"bmp", "bmp"}, {"tga", "tga"}, {"jpeg", "jpg"},
                   {"mat", "mat"},    {"txt", "txt"}, {"img", "img"}};
    recordReports();
    int files = 0;
    for (const auto& reader : readers) {
        const std::filesystem::path folder = std::filesystem::path(OCELO_FUZZ_CORPUS) / reader.folder;
        ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            ++files;
            // The suffix names the reader, which then speaks for a file without a known header.
            const std::string copy = path(std::string("input.") + reader.suffix);
            writeBytes(copy, readBytes(entry.path().string()));
            const std::string what = entry.path().filename().string();
            readOne<IMGGRY>(copy, what);
            readOne<IMGCOR>(copy, what);
            readOne<IMGBIN>(copy, what);
            readOne<IMGFLT>(copy, what);
            readOne<IMGFLT>(copy, what + " (values)", &leValores);
            TipoImg(copy);
        }
    }
    EXPECT_GT(files, 30);
}

}  // namespace
}  // namespace io_test
