#include "messages.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

#include "args.h"
#include "ocelo.h"
#include "sniff.h"
#include "streams.h"

namespace cli {

namespace {

// How a sentence is completed from the library's message.
enum class Then {
    Nothing,    // the sentence alone
    FileName,   // ": NAME", the name being what follows the reason
    Diagnose,   // the file itself tells which of "not an image" or "damaged"
};

struct Phrase {
    const char* contains;  // a part of the library's message
    const char* sentence;
    Then then;
};

// First match wins: the more particular parts come before the general ones.
// Messages of the file readers and writers are "Erro le: REASON: NAME" and
// "Erro imp: REASON: NAME", REASON followed by the system's reason in
// parentheses where the system gave one.
const Phrase kPhrases[] = {
    {"Erro le: arquivo inexistente", "no such file", Then::FileName},
    {"Erro le: nao foi possivel ler", "the file cannot be opened for reading", Then::Diagnose},
    {"Erro le: arquivo grande demais", "the file is larger than any image this program reads", Then::FileName},
    {"Erro le: formato desconhecido", "not an image", Then::Diagnose},  // and "damaged", as the file tells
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
    {"zkImp formato invalido", "no image format is known for this file name's suffix", Then::Nothing},
    {"A menor que B", "in the valid mode the first image must be at least as large as the second in both sizes",
     Then::Nothing},
    {"matriz vazia", "an input image has no pixels", Then::Nothing},
    {"zkHouCir: argumentos invalidos", "the radius range or the radius step is invalid", Then::Nothing},
    {"zkMultNCC: pilha de modelos invalida", "the templates must all be of one size, at least one and at most 32,768",
     Then::Nothing},
    {"zkMultNCC: imagem vazia", "the image has no pixels", Then::Nothing},
    {"profundidade nao suportada", "a sample depth that cannot be read at its own depth", Then::FileName},
    {"mascara de tamanho diferente", "the mask image is not of the template's size", Then::Nothing},
    {"zkMultConv: pilha ou imagem invalida", "the kernel stack or the image is empty", Then::Nothing},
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
    {"Erro inesperado", "an unexpected internal fault", Then::Nothing},
    // Windows: whatever the library says when no display can be reached.
    {"display", "no display to show a window on", Then::Nothing},
    {"Display", "no display to show a window on", Then::Nothing},
    {"tela", "no display to show a window on", Then::Nothing},
    {"janela", "no display to show a window on", Then::Nothing},
};

const char* const kGenerically = "the library refused the operation";

// "Erro le: REASON: NAME", or with the system's reason "Erro le: REASON
// (SYSTEM REASON): NAME": the NAME, what follows the second ": ", and the
// system's reason when it is there.
struct Named {
    std::string name;
    std::string reason;
};

Named partsOf(const std::string& message) {
    const size_t first = message.find(": ");
    if (first == std::string::npos) return {};
    const size_t second = message.find(": ", first + 2);
    if (second == std::string::npos) return {};
    Named parts{message.substr(second + 2), ""};
    const std::string middle = message.substr(first + 2, second - first - 2);
    const size_t open = middle.rfind(" (");
    if (open != std::string::npos && middle.back() == ')') {
        parts.reason = middle.substr(open + 2, middle.size() - open - 3);
    }
    return parts;
}

// ": NAME", and ": REASON" when the system gave one.
std::string naming(const Named& parts) { return ": " + parts.name + (parts.reason.empty() ? "" : ": " + parts.reason); }

std::string withLibrary(const std::string& sentence, const std::string& library) {
    return sentence + " (" + library + ")";
}

const char* const kCouldNotWrite = "could not write image file ";

std::string explainOpenCV(const cv::Exception& e) {
    const std::string said = e.err.empty() ? std::string(e.what()) : e.err;
    std::string sentence = "OpenCV refused the operation";
    if (said.find("could not find a writer") != std::string::npos ||
        said.find("could not find encoder") != std::string::npos) {
        sentence = "no image format is known for this file name's suffix";
    } else if (const size_t at = said.find(kCouldNotWrite); at != std::string::npos) {
        // "could not write image file NAME", then ": REASON" when one is known.
        const std::string rest = said.substr(at + std::strlen(kCouldNotWrite));
        const size_t colon = rest.rfind(": ");
        sentence = "the file cannot be written: " +
                   (colon == std::string::npos ? rest : rest.substr(0, colon) + ": " + rest.substr(colon + 2));
    } else if (e.code == cv::Error::StsNoMem || said.find("Failed to allocate") != std::string::npos) {
        sentence = "not enough memory";
    }
    return withLibrary(sentence, "OpenCV: " + said);
}

// The operations that check their memory, as the sentence names them.
struct Operation {
    const char* name;
    const char* told;
};

const Operation kOperations[] = {
    {"zkNCC", "the cross-correlation"},
    {"zkMultNCC", "the cross-correlation of several templates"},
    {"zkNCCMascara", "the masked cross-correlation"},
    {"zkMultNCCMascara", "the masked cross-correlation of several templates"},
    {"zkConvV", "the convolution"},
    {"zkConv", "the convolution"},
    {"zkMultConvV", "the convolution of several kernels"},
    {"zkMultConv", "the convolution of several kernels"},
    {"zkSpomf", "the phase-only filter"},
    {"zkMatchTemplate", "the template matching"},
    {"zkHouCir", "the circle transform"},
    {"zkGradiente", "the gradient"},
    {"zkConvGauss", "the smoothing"},
    {"zkCanny", "the edge detection"},
    {"pyrdown", "the pyramid"},
    {"piramide", "the pyramid"},
};

const char* const kShortOfMemory = ": memoria insuficiente: precisa de ";

// "Erro OPERATION: memoria insuficiente: precisa de N MiB, limite L MiB",
// zkLe's followed by ": ROWS x COLS FORMAT: NAME": "not enough memory:
// OPERATION would need N MiB, more than the memory limit of L MiB
// (--max-memory)"; "" for another message.
std::string explainShortOfMemory(const std::string& message) {
    const size_t at = message.find(kShortOfMemory);
    const size_t limit_at = message.find(" MiB, limite ");
    const size_t space = message.find(' ');
    if (at == std::string::npos || limit_at == std::string::npos || space == std::string::npos || space > at) {
        return "";
    }
    const std::string operation = message.substr(space + 1, at - space - 1);
    const size_t need_at = at + std::strlen(kShortOfMemory);
    const std::string need = message.substr(need_at, limit_at - need_at);
    const size_t limit_end = message.find(" MiB", limit_at + 13);
    const std::string limit = message.substr(limit_at + 13, limit_end - limit_at - 13);
    std::string told = "the operation";
    for (const Operation& o : kOperations) {
        if (operation == o.name) told = o.told;
    }
    if (operation == "zkLe" || operation == "zkLeValores") {
        // What follows the limit: ": 30000 x 30000 png: big.png".
        const std::string rest = limit_end == std::string::npos ? "" : message.substr(limit_end + 4);
        const size_t name_at = rest.find(": ", 2);
        told = rest.size() > 2 && name_at != std::string::npos
                   ? "reading " + rest.substr(name_at + 2) + " (" + rest.substr(2, name_at - 2) + ")"
                   : "reading the file";
    }
    return "not enough memory: " + told + " would need " + need + " MiB, more than the memory limit of " + limit +
           " MiB (--max-memory)";
}

}  // namespace

std::string explainLibraryMessage(const std::string& message) {
    const std::string short_of_memory = explainShortOfMemory(message);
    if (!short_of_memory.empty()) return short_of_memory;
    for (const Phrase& p : kPhrases) {
        if (message.find(p.contains) == std::string::npos) continue;
        const Named parts = partsOf(message);
        // The system's reason, where there is one, says more than the file,
        // but for a directory, which the file tells in plainer words.
        if (p.then == Then::Diagnose && !parts.name.empty() &&
            (parts.reason.empty() || parts.reason == "Is a directory")) {
            return whyUnreadable(parts.name) + naming(parts);
        }
        if (p.then != Then::Nothing && !parts.name.empty()) return p.sentence + naming(parts);
        return p.sentence;
    }
    return kGenerically;
}

std::string whyUnreadable(const std::string& name) {
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? "no such file" : "the file cannot be opened for reading";
    }
    if (S_ISDIR(info.st_mode)) return "a directory, not an image";
    std::ifstream in(name, std::ios::binary);
    if (!in) return "the file cannot be opened for reading";
    unsigned char head[64] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const size_t got = static_cast<size_t>(in.gcount());
    if (got == 0) return "an empty file, not an image";
    const char* format = formatOfBytes(head, got);
    if (!format) return "not an image";
    return std::string("a known format (") + format + "), but damaged or cut short";
}

std::string noDisplayMessage(const std::string& what) {
    return "no display to show " + what +
           " on (DISPLAY is not set or its server cannot be reached; "
           "write the image to a file instead)";
}

namespace {

// Whether the X server that DISPLAY names accepts a connection: the window
// system would otherwise end the process when a window is opened.
bool xServerAnswers(const std::string& display) {
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos) return false;
    const std::string host = display.substr(0, colon);
    const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
    if (host.empty() || host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + number;
        for (bool abstract : {true, false}) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0) return false;
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const size_t offset = abstract ? 1 : 0;
            std::memcpy(address.sun_path + offset, path.c_str(),
                        std::min(path.size(), sizeof address.sun_path - 1 - offset));
            const socklen_t length =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
            const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
            ::close(fd);
            if (ok) return true;
        }
        return false;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(6000 + std::atoi(number.c_str()));
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
    bool ok = false;
    for (addrinfo* a = found; a && !ok; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0) continue;
        ok = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return ok;
}

}  // namespace

bool haveDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (x && *x) return xServerAnswers(x);
    return wayland && *wayland;
}

namespace {

Complaint complaintAbout(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const UsageError& e) {
        return {2, e.what()};
    } catch (const Failure& e) {
        return {1, e.what()};
    } catch (const Erro& e) {
        const std::string said = e.detail().empty() ? e.what() : std::string(e.what()) + " " + e.detail();
        return {1, withLibrary(explainLibraryMessage(e.what()), said)};
    } catch (const cv::Exception& e) {
        return {1, explainOpenCV(e)};
    } catch (const std::bad_alloc&) {
        return {1, "not enough memory"};
    } catch (const std::exception& e) {
        return {1, e.what()};
    }
    return {1, "an unknown failure"};
}

}  // namespace

Complaint complaintOf(std::exception_ptr error) {
    Complaint c = complaintAbout(error);
    c.message = withShownNames(c.message);
    return c;
}

}  // namespace cli
