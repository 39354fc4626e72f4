// The English sentences of the reports: one table, read by every program
// that shows a report to people.
#include "ocelo/error_sentences.h"

#include <opencv2/core/base.hpp>

#include <cstring>
#include <string>

namespace {

// How a sentence is completed from the report.
enum class Then {
    Nothing,    // the sentence alone
    FileName,   // the file that the report names, after the reason
    Diagnose,   // the file too, whose own bytes tell more than the report
};

struct Phrase {
    const char* contains;  // a part of the report
    const char* sentence;
    Then then;
};

// First match wins: the more particular parts come before the general ones,
// and the file reports first of all, so that a file's name never decides
// the sentence. The file readers and writers report "Erro le: REASON: NAME"
// and "Erro imp: REASON: NAME", REASON followed by the system's reason in
// parentheses where the system gave one. Where a report names its operation
// ("Erro zkMultNCCMascara: ..."), the part matched leaves the operation out
// when the same words mean the same in every operation that says them.
const Phrase kPhrases[] = {
    {"Erro le: arquivo inexistente", "no such file", Then::FileName},
    {"Erro le: nao foi possivel ler", "the file cannot be opened for reading", Then::Diagnose},
    {"Erro le: arquivo grande demais", "the file is larger than any image this program reads", Then::FileName},
    {"Erro le: formato desconhecido", "not an image", Then::Diagnose},
    {"Erro le: cabecalho invalido", "a known format, but damaged or cut short (its header is invalid)",
     Then::FileName},
    {"Erro le: formato nao suportado", "a known format, but a variant of it that cannot be read", Then::FileName},
    {"Erro le: dimensoes invalidas", "the image's size is invalid or too large to read", Then::FileName},
    {"Erro le: arquivo truncado", "a known format, but damaged or cut short", Then::FileName},
    {"Erro le: conteudo invalido", "a known format, but damaged or cut short (its pixel data is invalid)",
     Then::FileName},
    {"Erro le: imagem vazia", "the file holds an image without pixels", Then::FileName},
    {"Erro le:", "the file cannot be read", Then::FileName},
    {"Erro imp: nao foi possivel gravar", "the file cannot be written", Then::FileName},
    {"Erro imp: formato desconhecido", "no image format is known for this file name's suffix", Then::FileName},
    {"Erro imp: imagem vazia", "there is no image to write", Then::FileName},
    {"Erro imp: dimensoes invalidas", "the image is too large for this file format", Then::FileName},
    {"Erro imp:", "the file cannot be written", Then::FileName},
    {": profundidade nao suportada", "a sample depth that cannot be read at its own depth", Then::FileName},
    {"zkImp formato invalido", "no image format is known for this file name's suffix", Then::Nothing},
    {"A menor que B", "in the valid mode the first image must be at least as large as the second in both sizes",
     Then::Nothing},
    {"matriz vazia", "an input image has no pixels", Then::Nothing},
    {"zkHouCir: argumentos invalidos",
     "the radius range or the radius step is invalid, or the mask is smaller than the image", Then::Nothing},
    {"zkCirculos: argumentos invalidos",
     "the circle search's radius range, radius step, count or least votes is invalid", Then::Nothing},
    {"zkCasamentos: argumentos invalidos",
     "the match search's template size, count, least score or least distance is invalid", Then::Nothing},
    {"zkCasamentos: mapas de tamanhos diferentes", "the score map and the map of template numbers differ in size",
     Then::Nothing},
    {"zkSinaisCasamentos: modelo inexistente", "a match names a template that is not in the stack", Then::Nothing},
    {": pilha de modelos invalida", "the templates must all be of one size, at least one and at most 32,768",
     Then::Nothing},
    {": imagem vazia", "the image has no pixels", Then::Nothing},
    {"imagem com valor nao finito", "the image holds NaN or infinite values", Then::Nothing},
    {"modelo com valor nao finito", "a template holds NaN or infinite values", Then::Nothing},
    {"mascara de tamanho diferente", "the mask image is not of the template's size", Then::Nothing},
    {"cena de tamanho diferente do preparado", "the scene is not of the size that the template was prepared for",
     Then::Nothing},
    {"cena de tipo diferente do modelo", "the scene's sample type (8-bit or float) is not the prepared template's",
     Then::Nothing},
    {"MODELO_NCC: modelo vazio", "the prepared template is empty (never prepared, or moved from)", Then::Nothing},
    {"zkMultConv: pilha ou imagem invalida",
     "the kernel stack or the image is empty, or the kernels are not all of one size", Then::Nothing},
    {"zkCanny: limiar invalido", "a threshold of the edge detection is not a number", Then::Nothing},
    {"zkConvGauss: sigma acima de 1000", "the smoothing's sigma is above 1000", Then::Nothing},
    {"zkConvDireta: resultado de tamanho ou tipo invalido",
     "the result matrix is not a float plane of the convolution's size", Then::Nothing},
    {"zkConvDireta: resultado sobre um operando", "the result matrix lies over an operand's memory", Then::Nothing},
    {"modo invalido", "the mode must be f, s or v", Then::Nothing},
    {"Modo invalido", "the mode must be f, s or v", Then::Nothing},
    {"zkLe: flags invalido", "an invalid reading mode", Then::Nothing},
    {"Tipo nao implementado", "an image of a kind this operation does not take", Then::Nothing},
    {"ipo de matriz invalido", "an image of a kind this operation does not take", Then::Nothing},
    {"formato invalido", "an image whose layout the conversion does not take", Then::Nothing},
    {"2zk", "the image could not be handed over to OpenCV", Then::Nothing},
    {"WEBCAM::open", "the camera or video cannot be opened", Then::Nothing},
    {"WEBCAM::getframe", "the camera or video gave no frame", Then::Nothing},
    {"dimensoes invalidas", "an image size that is negative or too large", Then::Nothing},
    {"Indice invalido", "an index outside the image stack (an internal fault)", Then::Nothing},
    {"integralRow64: linha invalida", "the library refused the operation: the row asked for lies outside the image",
     Then::Nothing},
    {"Erro inesperado", "an unexpected internal fault", Then::Nothing},
    {"nenhuma tela disponivel", "no display to show a window on", Then::Nothing},
};

// The operations that reports name, as the sentences name them.
struct Operation {
    const char* name;
    const char* told;
};

const Operation kOperations[] = {
    {"zkNCC", "the cross-correlation"},
    {"zkMultNCC", "the cross-correlation of several templates"},
    {"zkNCCMascara", "the masked cross-correlation"},
    {"zkMultNCCMascara", "the masked cross-correlation of several templates"},
    {"MODELO_NCC", "the cross-correlation with a prepared template"},
    {"zkConvV", "the convolution"},
    {"zkConv", "the convolution"},
    {"zkConvDireta", "the convolution by direct sums"},
    {"zkMultConvV", "the convolution of several kernels"},
    {"zkMultConv", "the convolution of several kernels"},
    {"zkSpomf", "the phase-only filter"},
    {"zkMatchTemplate", "the template matching"},
    {"zkCasamentos", "the search for matches"},
    {"zkSinaisCasamentos", "the signs of the matches"},
    {"zkHouCir", "the circle transform"},
    {"zkCirculos", "the search for circles"},
    {"zkGradiente", "the gradient"},
    {"zkConvGauss", "the smoothing"},
    {"zkCanny", "the edge detection"},
    {"pyrdown", "the pyramid"},
    {"piramide", "the pyramid"},
    {"zkMostra", "the window"},
    {"IMGGRY2zk", "the conversion to an OpenCV image"},
    {"IMGCOR2zk", "the conversion to an OpenCV image"},
    {"IMGBIN2zk", "the conversion to an OpenCV image"},
    {"zk2IMGGRY", "the conversion of an OpenCV image"},
    {"zk2IMGCOR", "the conversion of an OpenCV image"},
    {"zk2IMGBIN", "the conversion of an OpenCV image"},
    {"zk2IMGSHT", "the conversion of an OpenCV image"},
    {"zk2IMGFLT", "the conversion of an OpenCV image"},
    {"zk2IMGCPX", "the conversion of an OpenCV image"},
    {"integralRow64", "the summed-area tables"},
    {"zkImp", "writing the file"},
    {"imp", "writing the file"},
    {"zkLe", "reading the file"},
    {"zkLeValores", "reading the file"},
    {"le", "reading the file"},
};

const char* const kTheOperation = "the operation";

// The operation that a report names: the word after "Erro " up to its
// colon ("Erro zkConv: ..."), or after "Erro: " up to the next space
// ("Erro: zkConv modo invalido"); "" for none.
std::string operationOf(const std::string& message) {
    if (message.rfind("Erro: ", 0) == 0) {
        const size_t end = message.find_first_of(" :", 6);
        return message.substr(6, end == std::string::npos ? std::string::npos : end - 6);
    }
    if (message.rfind("Erro ", 0) != 0) return "";
    const size_t colon = message.find(':', 5);
    if (colon == std::string::npos) return "";
    const std::string name = message.substr(5, colon - 5);
    return name.find(' ') == std::string::npos ? name : "";
}

const char* toldOf(const std::string& operation) {
    for (const Operation& o : kOperations) {
        if (operation == o.name) return o.told;
    }
    return kTheOperation;
}

// "Erro le: REASON: NAME", or with the system's reason "Erro le: REASON
// (SYSTEM REASON): NAME": the NAME, what follows the second ": ", and the
// words in parentheses when they are there (the system's reason, or the
// depth of "profundidade nao suportada (16 bits)").
void nameTheFile(const std::string& message, FRASE_ERRO& read) {
    const size_t first = message.find(": ");
    if (first == std::string::npos) return;
    const size_t second = message.find(": ", first + 2);
    if (second == std::string::npos) return;
    read.file = message.substr(second + 2);
    const std::string middle = message.substr(first + 2, second - first - 2);
    const size_t open = middle.rfind(" (");
    if (open != std::string::npos && middle.back() == ')') {
        read.reason = middle.substr(open + 2, middle.size() - open - 3);
    }
}

const char* const kShortOfMemory = ": memoria insuficiente: precisa de ";
const char* const kLimitAt = " MiB, limite ";

// "Erro OPERATION: memoria insuficiente: precisa de N MiB, limite L MiB",
// zkLe's followed by ": ROWS x COLS FORMAT: NAME": "not enough memory:
// OPERATION would need N MiB, more than the memory limit of L MiB"; ""
// for another message.
std::string shortOfMemory(const std::string& message, const std::string& limit_setting) {
    const size_t at = message.find(kShortOfMemory);
    const size_t limit_at = message.find(kLimitAt);
    const size_t space = message.find(' ');
    if (at == std::string::npos || limit_at == std::string::npos || space == std::string::npos || space > at) {
        return "";
    }
    const std::string operation = message.substr(space + 1, at - space - 1);
    const size_t need_at = at + std::strlen(kShortOfMemory);
    const std::string need = message.substr(need_at, limit_at - need_at);
    const size_t limit_from = limit_at + std::strlen(kLimitAt);
    const size_t limit_end = message.find(" MiB", limit_from);
    const std::string limit = message.substr(limit_from, limit_end - limit_from);
    std::string told = toldOf(operation);
    if (operation == "zkLe" || operation == "zkLeValores") {
        // What follows the limit: ": 30000 x 30000 png: big.png".
        const std::string rest = limit_end == std::string::npos ? "" : message.substr(limit_end + 4);
        const size_t name_at = rest.find(": ", 2);
        told = rest.size() > 2 && name_at != std::string::npos
                   ? "reading " + rest.substr(name_at + 2) + " (" + rest.substr(2, name_at - 2) + ")"
                   : "reading the file";
    }
    return "not enough memory: " + told + " would need " + need + " MiB, more than the memory limit of " + limit +
           " MiB" + (limit_setting.empty() ? "" : " (" + limit_setting + ")");
}

}  // namespace

FRASE_ERRO zkFraseErro(const std::string& message, const std::string& limit_setting) {
    FRASE_ERRO read;
    read.sentence = shortOfMemory(message, limit_setting);
    if (!read.sentence.empty()) {
        read.own = true;
        return read;
    }
    for (const Phrase& p : kPhrases) {
        if (message.find(p.contains) == std::string::npos) continue;
        read.sentence = p.sentence;
        read.own = true;
        if (p.then != Then::Nothing) nameTheFile(message, read);
        // The system's reason, where there is one, says more than the file,
        // but for a directory, which the file tells in plainer words.
        read.file_tells = p.then == Then::Diagnose && !read.file.empty() &&
                          (read.reason.empty() || read.reason == "Is a directory");
        return read;
    }
    const char* told = toldOf(operationOf(message));
    read.sentence = std::string("the library refused ") + told;
    return read;
}

std::string zkFraseErroCompleta(const std::string& message, const std::string& limit_setting) {
    const FRASE_ERRO read = zkFraseErro(message, limit_setting);
    if (read.file.empty()) return read.sentence;
    return read.sentence + ": " + read.file + (read.reason.empty() ? "" : ": " + read.reason);
}

namespace {

const char* const kCouldNotWrite = "could not write image file ";

}  // namespace

std::string zkFraseOpenCV(const std::string& said, int code) {
    if (said.find("could not find a writer") != std::string::npos ||
        said.find("could not find encoder") != std::string::npos) {
        return "no image format is known for this file name's suffix";
    }
    if (const size_t at = said.find(kCouldNotWrite); at != std::string::npos) {
        // "could not write image file NAME", then ": REASON" when one is known.
        return "the file cannot be written: " + said.substr(at + std::strlen(kCouldNotWrite));
    }
    if (code == cv::Error::StsNoMem || said.find("Failed to allocate") != std::string::npos) {
        return "not enough memory";
    }
    return "OpenCV refused the operation";
}
