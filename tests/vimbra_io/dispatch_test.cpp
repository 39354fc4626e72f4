// le, imp, sufixo and TipoImg across formats: suffixes, the codes of every
// written file, reports for files that cannot be read or written, and the
// image left as it was after a report.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "io_support.h"
#include "reference.h"

namespace io_test {
namespace {

// Checks what the formats share: how a suffix picks the writer, how the header alone identifies a
// written file, and what is reported when reading or writing fails. Images go out through imp,
// come back through TipoImg and le, and failures are compared with the exact message, made of the
// operation, the reason and the path. Tests that expect messages call recordReports() first;
// without it a report is thrown as an Erro.
class Dispatch : public FileTest {};

// Only a dot after the last slash counts, so "a.d/b" has no suffix, while a leading dot does count
// and ".bashrc" gives "bashrc". Letter case is kept as it stands.
TEST(Sufixo, TakesWhatFollowsTheLastDotOfTheLastComponent) {
    const struct {
        const char* name;
        const char* suffix;
    } cases[] = {
        {"a.pgm", "pgm"},       {"a/b.tar.gz", "gz"}, {"a.d/b", ""},        {"x.", ""},
        {"noext", ""},          {".bashrc", "bashrc"}, {"dir/.hidden", "hidden"}, {"A.JPEG", "JPEG"},
        {"/abs/p.a/b.MaT", "MaT"}, {"", ""},          {"trailing/", ""},    {"two..dots", "dots"},
    };
    for (const auto& c : cases) EXPECT_EQ(sufixo(c.name), c.suffix) << c.name;
}

// The code of each file that imp writes, by image type and suffix.
TEST_F(Dispatch, TipoImgOfEveryWrittenFile) {
    const IMGGRY grey = randomGrey(6, 10, 1);
    const IMGCOR colour = randomColour(6, 10, 2);
    const IMGBIN binary = randomBinary(6, 10, 3);
    const IMGFLT real = randomFloat(6, 10, 4);
    using namespace vimbra;
    // For pgm, ppm and pbm the suffix alone decides the code, whatever the image type. The other
    // formats choose by type: tga and jpg store binary and float images as grey, img does so for
    // binary ones, and mat and txt keep all four types apart.
    const struct {
        const char* suffix;
        int grey, colour, binary, real;
    } table[] = {
        // suffix  IMGGRY          IMGCOR           IMGBIN          IMGFLT
        {"pgm", kPgm, kPgm, kPgm, kPgm},
        {"ppm", kPpm, kPpm, kPpm, kPpm},
        {"pbm", kPbm, kPbm, kPbm, kPbm},
        {"bmp", kBmpPalette, kBmpColour, kBmpBinary, kBmpPalette},
        {"tga", kTgaGrey, kTgaColour, kTgaGrey, kTgaGrey},
        {"jpg", kJpegGrey, kJpegColour, kJpegGrey, kJpegGrey},
        {"jpeg", kJpegGrey, kJpegColour, kJpegGrey, kJpegGrey},
        {"mat", kMatGrey, kMatColour, kMatBinary, kMatFloat},
        {"txt", kTxtGrey, kTxtColour, kTxtBinary, kTxtFloat},
        {"img", kImgGrey, kImgColour, kImgGrey, kImgFloat},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.suffix);
        // The names carry another suffix as well: TipoImg reads the header only.
        const std::string g = path(std::string("g.") + row.suffix), c = path(std::string("c.") + row.suffix);
        const std::string b = path(std::string("b.") + row.suffix), f = path(std::string("f.") + row.suffix);
        imp(grey, g);
        imp(colour, c);
        imp(binary, b);
        imp(real, f);
        // From here on the name no longer points to a format, so both TipoImg and le must work
        // from the content.
        for (const std::string& name : {g, c, b, f}) std::rename(name.c_str(), (name + ".dat").c_str());
        EXPECT_EQ(TipoImg(g + ".dat"), row.grey);
        EXPECT_EQ(TipoImg(c + ".dat"), row.colour);
        EXPECT_EQ(TipoImg(b + ".dat"), row.binary);
        EXPECT_EQ(TipoImg(f + ".dat"), row.real);
        // le finds the format by the header too.
        IMGGRY read;
        // A colour file is read into a grey image, so this also passes through the conversion.
        // Only the sides are compared, because pbm and jpg do not keep the exact pixels.
        le(read, c + ".dat");
        EXPECT_EQ(read.rows(), 6);
        EXPECT_EQ(read.cols(), 10);
    }
}

// No recordReports() here: a report would be thrown and fail the test, so TipoImg must answer 0
// quietly even for a missing file or a folder.
TEST_F(Dispatch, TipoImgOfOtherFilesIsZero) {
    writeBytes(path("empty.pgm"), {});
    writeBytes(path("text.txt"), textBytes("hello world\n"));
    writeBytes(path("p7.pgm"), textBytes("P7\nWIDTH 1\n"));
    // The magic number is right but both sides are 0, so recognising "P5" is not enough to give a
    // code.
    writeBytes(path("bad.pgm"), textBytes("P5 0 0 255\n"));
    writeBytes(path("zeros.bin"), Bytes(64, 0));
    mkdir(path("folder.pgm").c_str(), 0700);
    for (const char* name : {"missing.pgm", "empty.pgm", "text.txt", "p7.pgm", "bad.pgm", "zeros.bin", "folder.pgm"}) {
        EXPECT_EQ(TipoImg(path(name)), vimbra::kNoImageFile) << name;
    }
    // Compares with a literal 0, which also pins the value of kNoImageFile that callers may test
    // against.
    EXPECT_EQ(TipoImg(path("no/such/dir/x.pgm")), 0);
}

// The binary files are exactly the codes of vimbra::holdsBinary, 4, 5, 61 and 64.
TEST_F(Dispatch, BinaryCodes) {
    const IMGBIN binary = randomBinary(3, 3, 5);
    // These are the suffixes under which a binary image is stored as binary; pgm, ppm, tga, jpg
    // and img turn it into grey or colour, as the table above shows.
    for (const char* suffix : {"pbm", "bmp", "mat", "txt"}) {
        imp(binary, path(std::string("b.") + suffix));
        const int code = TipoImg(path(std::string("b.") + suffix));
        EXPECT_TRUE(vimbra::holdsBinary(code)) << suffix << " " << code;
    }
}

TEST_F(Dispatch, ReportsFilesThatCannotBeRead) {
    // A known suffix does not help an empty file: the expected reason is an unknown format, not a
    // truncated file.
    writeBytes(path("empty.pgm"), {});
    writeBytes(path("notes.dat"), textBytes("just some text\n"));
    // A folder exists, so the reason must differ from that of a missing file: the system's "Is a
    // directory" has to reach the message.
    mkdir(path("folder.img").c_str(), 0700);
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        // A failed system call's reason, in English, follows the library's.
        {"missing.pgm", "arquivo inexistente (No such file or directory)"},
        {"missing/x.pgm", "arquivo inexistente (No such file or directory)"},
        {"folder.img", "nao foi possivel ler (Is a directory)"},
        {"empty.pgm", "formato desconhecido"},
        {"notes.dat", "formato desconhecido"},
    };
    recordReports();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        IMGGRY grey = randomGrey(2, 2, 1);
        IMGCOR colour = randomColour(2, 2, 1);
        IMGBIN binary = randomBinary(2, 2, 1);
        IMGFLT real = randomFloat(2, 2, 1);
        // Every image type has its own le, so each gets a copy to compare with after the failed
        // read.
        const IMGGRY g0 = grey;
        const IMGCOR c0 = colour;
        const IMGBIN b0 = binary;
        const IMGFLT f0 = real;
        const std::string message = std::string("Erro le: ") + c.reason + ": " + path(c.file);
        le(grey, path(c.file));
        EXPECT_TRUE(reportedOnce(message));
        le(colour, path(c.file));
        EXPECT_TRUE(reportedOnce(message));
        le(binary, path(c.file));
        EXPECT_TRUE(reportedOnce(message));
        le(real, path(c.file));
        EXPECT_TRUE(reportedOnce(message));
        EXPECT_TRUE(samePixels(grey, g0));
        EXPECT_TRUE(samePixels(colour, c0));
        EXPECT_TRUE(samePixels(binary, b0));
        EXPECT_TRUE(samePixels(real, f0));
    }
}

// Under the default handler a report is an Erro exception, and the image stays as it was.
TEST_F(Dispatch, DefaultHandlerThrows) {
    // recordReports() is not called, which leaves the default handler in place.
    IMGGRY image = randomGrey(2, 2, 8);
    const IMGGRY before = image;
    try {
        le(image, path("missing.pgm"));
        // Reached only if le returns normally; it marks the test as failed without throwing, so
        // the checks after the try block still run.
        ADD_FAILURE() << "no exception";
    } catch (const Erro& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Erro le: arquivo inexistente (No such file or directory): " + path("missing.pgm"));
        EXPECT_EQ(e.detail(), "");
    }
    EXPECT_TRUE(samePixels(image, before));
    // The image has pixels and the folder exists, so the unknown suffix is the only ground for the
    // exception.
    EXPECT_THROW(imp(image, path("x.png")), Erro);
}

TEST_F(Dispatch, ReportsFilesThatCannotBeWritten) {
    const IMGGRY grey = randomGrey(2, 2, 1);
    recordReports();
    // Only the last suffix of the last component counts: "x.pgm.bak" ends in bak, and the dot in
    // "dir.pgm/file" belongs to a folder. That folder does not exist either, yet the format is
    // what gets reported, so the suffix is judged before the file is opened.
    for (const char* name : {"x.png", "noext", "x.", "dir.pgm/file", "x.pgm.bak"}) {
        imp(grey, path(name));
        EXPECT_TRUE(reportedOnce("Erro imp: formato desconhecido: " + path(name))) << name;
        EXPECT_FALSE(std::ifstream(path(name)).good()) << name;
    }
    for (const char* suffix : {"pgm", "ppm", "pbm", "bmp", "tga", "jpg", "mat", "txt", "img"}) {
        SCOPED_TRACE(suffix);
        const std::string inside_missing = path(std::string("missing/x.") + suffix);
        imp(grey, inside_missing);
        EXPECT_TRUE(reportedOnce("Erro imp: nao foi possivel gravar (No such file or directory): " + inside_missing));
        const std::string empty_name = path(std::string("empty.") + suffix);
        // An image is empty when either side is 0, so the cases below include 0 x 5 and 5 x 0 as
        // well as default images.
        imp(IMGGRY(), empty_name);
        EXPECT_TRUE(reportedOnce("Erro imp: imagem vazia: " + empty_name));
        imp(IMGCOR(0, 5), empty_name);
        EXPECT_TRUE(reportedOnce("Erro imp: imagem vazia: " + empty_name));
        imp(IMGBIN(5, 0), empty_name);
        EXPECT_TRUE(reportedOnce("Erro imp: imagem vazia: " + empty_name));
        imp(IMGFLT(), empty_name);
        EXPECT_TRUE(reportedOnce("Erro imp: imagem vazia: " + empty_name));
        // One look after the four attempts is enough: had any of them created the file before
        // refusing, it would still be there.
        EXPECT_FALSE(std::ifstream(empty_name).good());
    }
}

// A device that takes no bytes: every write to it fails, and so must imp.
TEST_F(Dispatch, FullDeviceIsReported) {
    struct stat info;
    if (stat("/dev/full", &info) != 0) GTEST_SKIP() << "no /dev/full";
    recordReports();
    // /dev/full has no suffix; a link to it with one goes through every writer.
    for (const char* suffix : {"pgm", "ppm", "pbm", "bmp", "tga", "jpg", "mat", "txt", "img"}) {
        const std::string link = path(std::string("full.") + suffix);
        ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
        // Nine pixels make such a small file that a buffered writer may meet the error only when
        // it flushes or closes, so the result of those steps matters too.
        imp(randomColour(3, 3, 1), link);
        EXPECT_TRUE(reportedOnce("Erro imp: nao foi possivel gravar (No space left on device): " + link)) << suffix;
    }
}

// Sides that the format cannot hold are refused before anything is written.
TEST_F(Dispatch, SidesBeyondAFormat) {
    recordReports();
    // A TGA header holds each side in 16 bits, at most 65535, so this width is one too many for
    // it.
    const IMGBIN wide(1, 65536);
    imp(wide, path("wide.tga"));
    EXPECT_TRUE(reportedOnce("Erro imp: dimensoes invalidas: " + path("wide.tga")));
    // 65501 would still fit the 16-bit sides of a JPEG header, so the refusal has to come from a
    // lower limit than the field's size.
    imp(IMGGRY(1, 65501), path("wide.jpg"));
    EXPECT_TRUE(reportedOnce("Erro imp: dimensoes invalidas: " + path("wide.jpg")));
    // PBM writes its sides as decimal text with no limit of its own; the bound of 65536 is the
    // library's.
    imp(IMGBIN(1, 65537), path("wider.pbm"));
    EXPECT_TRUE(reportedOnce("Erro imp: dimensoes invalidas: " + path("wider.pbm")));
    // 65536 is the largest side that every other format holds.
    imp(wide, path("wide.pbm"));
    imp(wide, path("wide.bmp"));
    // Covers both writes at once: neither the pbm nor the bmp may have left a report.
    EXPECT_TRUE(RecordErros::messages().empty());
    IMGBIN read;
    le(read, path("wide.bmp"));
    EXPECT_TRUE(samePixels(read, wide));
}

}  // namespace
}  // namespace io_test
