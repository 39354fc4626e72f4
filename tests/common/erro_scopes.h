// Error-handler scopes shared by the test programs: while one is alive, the
// reports of erro are recorded and erro returns (RecordErros), or the default
// handler that throws Erro is in place (ThrowErros); the handler in place
// before comes back afterwards.
#pragma once

#include <string>
#include <vector>

#include "vimbra/erro.h"

namespace testcommon {

class RecordErros {
public:
    RecordErros() : previous_(setErroHandler(&RecordErros::record)) { clear(); }
    ~RecordErros() { setErroHandler(previous_); }
    RecordErros(const RecordErros&) = delete;
    RecordErros& operator=(const RecordErros&) = delete;

    /// The messages reported since the newest scope began.
    static std::vector<std::string>& messages() {
        static std::vector<std::string> recorded;
        return recorded;
    }

    /// Their details (erro's second argument), in the same order.
    static std::vector<std::string>& details() {
        static std::vector<std::string> recorded;
        return recorded;
    }

    /// Forgets what was recorded so far.
    static void clear() {
        messages().clear();
        details().clear();
    }

private:
    static void record(const std::string& message, const std::string& detail) {
        messages().push_back(message);
        details().push_back(detail);
    }
    ErroHandler previous_;
};

class ThrowErros {
public:
    ThrowErros() : previous_(setErroHandler(nullptr)) {}
    ~ThrowErros() { setErroHandler(previous_); }
    ThrowErros(const ThrowErros&) = delete;
    ThrowErros& operator=(const ThrowErros&) = delete;

private:
    ErroHandler previous_;
};

}  // namespace testcommon
