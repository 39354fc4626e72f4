// Numeric constants shared by the image library and its callers.
#pragma once

#include "export.h"

/// A small positive value that keeps divisions defined: 1e-9.
VIMBRA_API extern const double epsilon;

/// A value above every finite double: positive infinity, so that -infinito
/// stays below every score also after conversion to float.
VIMBRA_API extern const double infinito;
