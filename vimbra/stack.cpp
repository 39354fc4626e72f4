/*
 * Reports an invalid index through erro, prefixed with kind, which must not be null.
 */
#include "vimbra/stack.h"

#include <string>

#include "vimbra/erro.h"

namespace vimbra {

void reportBadPlane(const char* kind) { erro(std::string("Erro ") + kind + "::operator() - Indice invalido", ""); }

}  // namespace vimbra
