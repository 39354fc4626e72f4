// What a file reader hands back: the image in the pixel kind that the file
// holds, and the reasons a reader gives when it refuses a file.
#pragma once

#include <cstdint>

#include "vimbra/imgbin.h"
#include "vimbra/images.h"

namespace vimbra::io {

/// The pixel kind of a decoded image.
enum class Kind { Grey, Colour, Binary, Float };

/// A decoded image: exactly the member that `kind` names holds the pixels.
struct DecodedImage {
    Kind kind = Kind::Grey;
    IMGGRY grey;
    IMGCOR colour;
    IMGBIN binary;
    IMGFLT real;
};

/// Why a file was refused: null for success, otherwise one of `why`'s words,
/// which go into the report between "Erro le: " and the file's name.
using Fail = const char*;

namespace why {
inline constexpr Fail missing = "arquivo inexistente";
inline constexpr Fail unreadable = "nao foi possivel ler";
inline constexpr Fail too_large = "arquivo grande demais";
inline constexpr Fail unknown = "formato desconhecido";
inline constexpr Fail header = "cabecalho invalido";
inline constexpr Fail unsupported = "formato nao suportado";
inline constexpr Fail dimensions = "dimensoes invalidas";
inline constexpr Fail truncated = "arquivo truncado";
inline constexpr Fail content = "conteudo invalido";
inline constexpr Fail unwritable = "nao foi possivel gravar";
inline constexpr Fail empty = "imagem vazia";
}  // namespace why

}  // namespace vimbra::io
