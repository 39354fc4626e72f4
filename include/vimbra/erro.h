// Error reporting of the image library, shared by every caller of it.
#pragma once

#include <stdexcept>
#include <string>

#include "export.h"

/// The exception thrown by the default error handler. what() is the message
/// (it begins with "Erro"), detail() the second argument of erro().
class VIMBRA_API Erro : public std::runtime_error {
public:
    Erro(const std::string& message, const std::string& detail);
    const std::string& detail() const noexcept { return detail_; }

private:
    std::string detail_;
};

/// An error handler receives the message and the detail of every report.
using ErroHandler = void (*)(const std::string& message, const std::string& detail);

/// Reports an error through the current handler. The default handler throws
/// Erro. When another handler returns, erro returns too, and the operation
/// that called it stops at once, leaving its outputs valid.
VIMBRA_API void erro(const std::string& message, const std::string& detail);

/// Installs `handler` (null restores the default) and returns the handler
/// that was in place. The handler is process-wide.
VIMBRA_API ErroHandler setErroHandler(ErroHandler handler);
