// English sentences for the reports of the library and of the image library,
// for programs that show them to people. The reports themselves stay as they
// are (each begins "Erro"); a program puts the sentence first and keeps the
// report after it, in parentheses, for whoever looks it up:
//     "an input image has no pixels (Erro zkConv: matriz vazia)"
// The ocelo command and the Python module both read their reports here, so a
// report reads the same wherever it is met.
#pragma once

#include <string>

#include "ocelo/export.h"

/// A report read in English, in its parts.
struct FRASE_ERRO {
    std::string sentence;     ///< lower case, without a final stop: "no such file"
    std::string file;         ///< the file that a file report names, "" for none
    std::string reason;       ///< what it says in parentheses before the file: the system's reason
                              ///< ("Permission denied"), or a depth ("16 bits"); "" for none
    bool file_tells = false;  ///< a file that was not read as an image, without a system reason (or
                              ///< only "Is a directory"): its own first bytes tell better than the
                              ///< report whether it is none, a directory or a damaged image
    bool own = false;         ///< the report has a sentence of its own (else the general one)
};

/// The English reading of `message`, a report of ocelo or of vimbra (it
/// begins "Erro"), in its parts. Every report that the two libraries make
/// has a sentence of its own. A message that is none of them gets a general
/// sentence naming its operation where the message names a known one ("the
/// library refused the cross-correlation"), "the library refused the
/// operation" otherwise. A report of work past the memory limit reads "not
/// enough memory: the cross-correlation would need N MiB, more than the
/// memory limit of L MiB", zkLe's "not enough memory: reading NAME (ROWS x
/// COLS FORMAT) would need ...", each followed by " (" + `limit_setting` +
/// ")" when the caller names the way its users set the limit
/// ("--max-memory").
OCELO_API FRASE_ERRO zkFraseErro(const std::string& message, const std::string& limit_setting = "");

/// The whole sentence of `message`: zkFraseErro's sentence, then ": FILE"
/// and ": REASON" when it names them ("no such file: a.png: No such file or
/// directory", "a sample depth that cannot be read at its own depth:
/// deep.tif: 16 bits").
OCELO_API std::string zkFraseErroCompleta(const std::string& message, const std::string& limit_setting = "");

/// The English sentence for what OpenCV said when it refused an operation
/// (`said`: a cv::Exception's err, or its what(); `code`: its code): "no image
/// format is known for this file name's suffix", "the file cannot be written:
/// NAME" (": REASON" after it when OpenCV gave one), "not enough memory", or
/// "OpenCV refused the operation".
OCELO_API std::string zkFraseOpenCV(const std::string& said, int code);
