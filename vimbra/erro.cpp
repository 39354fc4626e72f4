/*
 * Sends error reports to one replaceable handler, held atomically; the default throws Erro. When a
 * handler returns instead, erro() returns too, so its callers must be ready to continue.
 */
#include "vimbra/erro.h"

#include <atomic>
#include <limits>

#include "vimbra/constants.h"

Erro::Erro(const std::string& message, const std::string& detail) : std::runtime_error(message), detail_(detail) {}

namespace {

void throwErro(const std::string& message, const std::string& detail) { throw Erro(message, detail); }

std::atomic<ErroHandler> current_handler{&throwErro};

}  // namespace

void erro(const std::string& message, const std::string& detail) { current_handler.load()(message, detail); }

ErroHandler setErroHandler(ErroHandler handler) {
    // Null reinstates the throwing default.
    return current_handler.exchange(handler ? handler : &throwErro);
}

extern const double epsilon = 1e-9;
extern const double infinito = std::numeric_limits<double>::infinity();
