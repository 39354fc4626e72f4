// What the command says when a file cannot be read or the library refuses:
// an English sentence first, then the library's own message; and the three
// reasons a file is not read told apart (no such file, not an image,
// damaged or cut short).
#include <sys/stat.h>

#include <opencv2/core.hpp>

#include "apps/cli_support.h"
#include "ocelo/messages.h"  // the command's, under apps/

namespace {

using namespace clitest;

// One row of the table below, checked by handing the first string to the command's explainer and
// looking for the second in what comes back. A new row needs no other change, since the test walks
// the whole table.
struct Explained {
    // Passed to the explainer unchanged, so spelling, punctuation and any file name or reason in
    // brackets must be exactly as the library writes them.
    const char* library;  // the library's message
    // Matched as a case-sensitive fragment anywhere in the sentence, so a row may quote just the
    // words that tell its case apart. Rows that end in a file name also check that the name is
    // carried over.
    const char* english;  // the sentence the user reads first
};

// Messages of each form the library gives, with the key words of the
// sentence the command puts before them: files with and without the
// system's reason, work past the memory limit, and messages that no table
// knows. That every message in the library's sources has a sentence of its
// own is checked against the sources themselves, with the table.
const Explained kExplained[] = {
    {"Erro le: arquivo inexistente: a.png", "no such file: a.png"},
    {"Erro le: arquivo grande demais: a.png", "larger than any image"},
    {"Erro le: cabecalho invalido: a.bmp", "damaged or cut short (its header is invalid): a.bmp"},
    {"Erro le: formato nao suportado: a.bmp", "a variant of it that cannot be read: a.bmp"},
    {"Erro le: dimensoes invalidas: a.pgm", "size is invalid or too large"},
    {"Erro le: arquivo truncado: a.pgm", "a known format, but damaged or cut short: a.pgm"},
    {"Erro le: conteudo invalido: a.tga", "damaged or cut short (its pixel data is invalid)"},
    {"Erro le: imagem vazia: a.txt", "without pixels"},
    {"Erro imp: nao foi possivel gravar: out/a.png", "cannot be written: out/a.png"},
    {"Erro imp: formato desconhecido: a.xyz", "no image format is known for this file name's suffix: a.xyz"},
    {"Erro imp: imagem vazia: a.pgm", "no image to write"},
    {"Erro imp: dimensoes invalidas: a.tga", "too large for this file format"},
    {"Erro: zkImp formato invalido", "no image format is known"},
    {"Erro zkConvV: A menor que B", "at least as large as the second"},
    {"Erro zkMultConvV: A menor que B", "at least as large as the second"},
    {"Erro zkConv: matriz vazia", "has no pixels"},
    {"Erro zkSpomf: matriz vazia", "has no pixels"},
    {"Erro zkConv: tipo de matriz invalido", "of a kind this operation does not take"},
    {"Erro zkSpomf: tipo de matriz invalido", "of a kind this operation does not take"},
    {"Erro: Tipo de matriz invalido", "of a kind this operation does not take"},
    {"Erro: Tipo nao implementado", "of a kind this operation does not take"},
    {"Erro zkHouCir: argumentos invalidos", "radius range or the radius step"},
    {"Erro zkMultNCC: pilha de modelos invalida", "all be of one size"},
    {"Erro zkMultNCC: imagem vazia", "the image has no pixels"},
    {"Erro zkMultConv: pilha ou imagem invalida", "kernel stack or the image is empty"},
    {"Erro: zkConv modo invalido", "mode must be f, s or v"},
    {"Erro: zkSpomf modo invalido", "mode must be f, s or v"},
    {"Erro: Modo invalido", "mode must be f, s or v"},
    {"Erro zkLe: flags invalido", "invalid reading mode"},
    {"Erro: zk2IMGGRY formato invalido", "layout the conversion does not take"},
    {"Erro: zk2IMGCOR formato invalido", "layout the conversion does not take"},
    {"Erro: zk2IMGBIN formato invalido", "layout the conversion does not take"},
    {"Erro: IMGGRY2zk", "handed over to OpenCV"},
    {"Erro: IMGCOR2zk", "handed over to OpenCV"},
    {"Erro: IMGBIN2zk", "handed over to OpenCV"},
    {"Erro: WEBCAM::open", "camera or video cannot be opened"},
    {"Erro: WEBCAM::getframe sem quadro", "gave no frame"},
    {"Erro IMGGRY: dimensoes invalidas", "negative or too large"},
    {"Erro I3DFLT::operator() - Indice invalido", "index outside the image stack"},
    {"Erro integralRow64: linha invalida", "the library refused the operation"},
    {"Erro inesperado 1", "unexpected internal fault"},
    {"Erro zkAlgoNovo: qualquer coisa", "the library refused the operation"},
    // With the system's reason, which the sentence then carries.
    {"Erro imp: nao foi possivel gravar (No space left on device): out.png",
     "the file cannot be written: out.png: No space left on device"},
    {"Erro le: nao foi possivel ler (Permission denied): locked.png",
     "the file cannot be opened for reading: locked.png: Permission denied"},
    {"Erro le: arquivo inexistente (No such file or directory): a.png",
     "no such file: a.png: No such file or directory"},
    {"Erro le: arquivo truncado (Input/output error): a.pgm",
     "a known format, but damaged or cut short: a.pgm: Input/output error"},
    // Work past the memory limit: the operation, its need and the limit.
    {"Erro zkNCC: memoria insuficiente: precisa de 27204 MiB, limite 12000 MiB",
     "not enough memory: the cross-correlation would need 27204 MiB, more than the memory limit of 12000 MiB "
     "(--max-memory)"},
    {"Erro zkHouCir: memoria insuficiente: precisa de 6.4 MiB, limite 5.0 MiB",
     "not enough memory: the circle transform would need 6.4 MiB, more than the memory limit of 5.0 MiB"},
    {"Erro zkConvV: memoria insuficiente: precisa de 12 MiB, limite 10 MiB", "the convolution would need 12 MiB"},
    {"Erro zkLe: memoria insuficiente: precisa de 1717 MiB, limite 512 MiB: 30000 x 30000 png: dir/big.png",
     "not enough memory: reading dir/big.png (30000 x 30000 png) would need 1717 MiB, more than the memory limit "
     "of 512 MiB (--max-memory)"},
    {"Erro zkAlgoNovo: memoria insuficiente: precisa de 20 MiB, limite 10 MiB",
     "not enough memory: the operation would need 20 MiB"},
};

// Calls the explainer directly, without running the command. The checks are EXPECTs, so one wrong
// sentence does not hide the rows after it, and the trace names the message at fault.
TEST(Messages, EveryLibraryMessageGetsItsEnglishSentence) {
    for (const Explained& e : kExplained) {
        SCOPED_TRACE(e.library);
        const std::string sentence = cli::explainLibraryMessage(e.library);
        EXPECT_NE(sentence.find(e.english), std::string::npos) << sentence;
        // The table's messages all begin with "Erro", so this catches a sentence that merely
        // echoes its input. The search is case-sensitive: "Input/output error" passes, while a
        // sentence holding "Error" with a capital would fail, because its first four letters
        // match.
        EXPECT_EQ(sentence.find("Erro"), std::string::npos) << "English only: " << sentence;
    }
}

// Here the text comes from an OpenCV exception instead of the library, and the whole complaint is
// checked: exit status, opening sentence and the quoted original. The cases cover a write with a
// system reason, one without, and a suffix that has no encoder.
TEST(Messages, OpenCvsRefusedWritesNameTheFileAndTheReason) {
    const struct {
        const char* opencv;   // what OpenCV's exception says
        // Unlike the fragments of the first table, this must be the very start of the complaint.
        const char* english;  // the sentence
    } cases[] = {
        {"could not write image file out.png: No space left on device",
         "the file cannot be written: out.png: No space left on device"},
        {"could not write image file out/a b.tif", "the file cannot be written: out/a b.tif"},
        {"could not find encoder for the specified extension", "no image format is known"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opencv);
        // complaintOf takes an exception_ptr, so the exception can be built in place without a
        // throw and catch. Only the description varies between the cases; the source file is left
        // empty and the line is 0.
        const cli::Complaint complaint =
            cli::complaintOf(std::make_exception_ptr(cv::Exception(cv::Error::StsError, c.opencv, "imwrite", "", 0)));
        EXPECT_EQ(complaint.status, 1);
        // rfind with position 0 can match only at the start, which makes this a prefix test: a
        // sentence found later in the message gives npos and fails.
        EXPECT_EQ(complaint.message.rfind(c.english, 0), 0u) << complaint.message;
        // The description must follow "(OpenCV: " directly. The exception's what() would not do,
        // since OpenCV puts its version, place and error code before the description.
        EXPECT_NE(complaint.message.find(std::string("(OpenCV: ") + c.opencv), std::string::npos)
            << complaint.message;
    }
}

// One kind of bad input, with what the command must print about it. The file itself is prepared in
// the test body, so a new row needs its file made there too.
struct Unreadable {
    const char* why;
    const char* file;  // in the scratch directory
    // Each is searched for after the end of the one before, so listing the "(Erro le:" part last
    // proves that the English comes before the library's message.
    std::vector<std::string> words;  // in the first line, in this order
};

// The suffix does not tell the content: junk.png holds plain text and folder.png is a directory.
// none.png is the one name that the test must not create.
const Unreadable kUnreadable[] = {
    {"a missing file", "none.png", {"no such file: ", "none.png", "(Erro le: arquivo inexistente"}},
    {"text that is no image", "junk.png", {"not an image: ", "junk.png", "(Erro le: formato desconhecido"}},
    {"an empty file", "empty.pgm", {"an empty file, not an image"}},
    {"a directory", "folder.png", {"a directory, not an image"}},
    {"a PNG cut short", "cut.png", {"a known format (PNG), but damaged or cut short: ", "cut.png", "(Erro le:"}},
    {"a PGM cut short", "cut.pgm",
     {"a known format, but damaged or cut short: ", "cut.pgm", "(Erro le: arquivo truncado"}},
    {"a BMP with a bad header", "bad.bmp", {"damaged or cut short", "bad.bmp"}},
};

// Each bad file is given to two commands, info and ncc, to show that the explanation does not
// depend on which of them reads the image.
TEST(Messages, FilesThatCannotBeReadAreToldApart) {
    ScratchDir dir;
    const IMGGRY image = roughGrey(30, 40, 1);
    // The whole images serve only as a source of valid bytes for the two cut files; no command is
    // run on them.
    zkImp(image, dir.file("whole.png"));
    imp(image, dir.file("whole.pgm"));
    const std::string png = slurp(dir.file("whole.png")), pgm = slurp(dir.file("whole.pgm"));
    // The first half keeps the PNG signature, which is why the format can still be named although
    // the pixel data breaks off. The stream is a temporary, closed at the end of the statement, so
    // the bytes are on disk before any command runs.
    std::ofstream(dir.file("cut.png"), std::ios::binary) << png.substr(0, png.size() / 2);
    // A PGM states its size at the front, so the half that is kept still announces 30 x 40 pixels
    // but runs out of samples.
    std::ofstream(dir.file("cut.pgm"), std::ios::binary) << pgm.substr(0, pgm.size() / 2);
    std::ofstream(dir.file("junk.png")) << "hello, world\n";
    // Opening the stream creates the file, and nothing is written to it, which leaves a length of
    // zero.
    std::ofstream(dir.file("empty.pgm"));
    // The right signature followed by 60 bytes of 0x7f: every header field is absurd, a 32-bit one
    // reading 2139062143, while the file is long enough not to fail merely for being short.
    std::ofstream(dir.file("bad.bmp"), std::ios::binary) << std::string("BM") + std::string(60, '\x7f');
    ::mkdir(dir.file("folder.png").c_str(), 0700);
    // A valid template, so that the first operand is the only thing ncc can complain about.
    imp(roughGrey(5, 5, 2), dir.file("templ.pgm"));
    for (const Unreadable& u : kUnreadable) {
        SCOPED_TRACE(u.why);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"info", dir.file(u.file)},
              std::vector<std::string>{"ncc", dir.file(u.file), dir.file("templ.pgm")}}) {
            const Outcome run = ocelo(args, dir);
            EXPECT_EQ(run.status, 1) << describe(run);
            // The command's own line, English words first, in order.
            const std::string line = run.err.substr(run.err.find("ocelo " + args[0] + ": "));
            // Where the next search starts; it moves past each phrase found.
            size_t at = 0;
            for (const std::string& w : u.words) {
                const size_t found = line.find(w, at);
                EXPECT_NE(found, std::string::npos) << "'" << w << "' in order in: " << firstLine(line);
                // A missing phrase leaves the position alone, so the remaining ones are still
                // checked. Adding to npos would wrap round: with the 8 letters of "none.png" it
                // would give 7.
                if (found != std::string::npos) at = found + w.size();
            }
        }
    }
}

}  // namespace
