// What every read checks before it decodes: the reader that the name's
// suffix chooses for float targets, and the header's claim against the
// memory limit.
#pragma once

#include <string>

#include "ocelo/memory.h"

namespace ocelo {

/// True when the name's suffix, cut to three characters and compared
/// case-sensitively, is "img", "txt" or "mat": a float read then goes to
/// the image library's reader without trying OpenCV.
bool isLibraryFloatSuffix(const std::string& name);

/// Reads the named file's header into `header` (`known` tells whether it
/// could be read) and checks the claim, read into `target` (a zkMemoriaLe
/// letter), against the memory limit: false, having reported "Erro
/// <operation>: memoria insuficiente: precisa de N MiB, limite L MiB: R x C
/// FORMAT: NAME", when it would need more. A file whose header cannot be
/// read passes: the readers tell what is wrong with it.
bool readClaimFits(const std::string& name, char target, const char* operation, CABECALHO& header, bool& known);

}  // namespace ocelo
