// Validation of image sizes, shared by every image class.
#pragma once

#include "export.h"

namespace vimbra {

/// True when rows and cols are not negative and rows × cols fits in an int.
/// Otherwise reports "Erro <kind>: dimensoes invalidas" and returns false
/// (if the error handler returns).
VIMBRA_API bool checkSize(long long rows, long long cols, const char* kind);

}  // namespace vimbra
