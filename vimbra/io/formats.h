// The readers and writers of each file format, over memory buffers.
//
// Every reader parses `size` bytes at `data` as untrusted input and returns
// null when it has filled `out`, or the reason (see decoded.h) why the file is
// refused, in which case `out` may hold part of the image: decode() runs a
// reader, reports and keeps the caller's image whole. Every probe reads the
// header only (the buffer may hold just the file's start) and returns the
// file's TipoImg code (a FileCode), or 0, without reporting.
// Every writer appends the whole file to `out` and returns null, or the
// reason (see decoded.h) why the image cannot go into that format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "decoded.h"
#include "system_reason.h"

namespace vimbra::io {

/// Reports "Erro le: <reason>: <name>" when `reason` is not null; true when it is null.
bool readOk(Fail reason, const std::string& name);

/// The same for a failed file read, with the system's reason when a call
/// failed: "Erro le: <reason> (<system reason>): <name>".
bool readOk(const FileFail& failure, const std::string& name);

/// A file format's reader.
using FormatReader = Fail (*)(const uint8_t* data, size_t size, DecodedImage& out);

/// Runs `reader`: on success `out` receives the image and the result is true;
/// otherwise "Erro le: <why>: <name>" is reported, `out` is untouched and the
/// result is false.
bool decode(FormatReader reader, const uint8_t* data, size_t size, const std::string& name, DecodedImage& out);

// Netpbm: P1…P6 read; P4, P5 and P6 written.
Fail readNetpbm(const uint8_t* data, size_t size, DecodedImage& out);
/// The same, but grey and colour files of a maxval above 255 keep their
/// samples, into a float image (colour as its luma); see leValores.
Fail readNetpbmSamples(const uint8_t* data, size_t size, DecodedImage& out);
int probeNetpbm(const uint8_t* data, size_t size);
Fail encodePbm(const IMGBIN& image, std::vector<uint8_t>& out);
Fail encodePgm(const IMGGRY& image, std::vector<uint8_t>& out);
Fail encodePpm(const IMGCOR& image, std::vector<uint8_t>& out);

// Windows bitmap: 1-, 4-, 8- and 24-bit, 4- and 8-bit also run-length encoded.
Fail readBmp(const uint8_t* data, size_t size, DecodedImage& out);
int probeBmp(const uint8_t* data, size_t size);
Fail encodeBmp(const IMGBIN& image, std::vector<uint8_t>& out);
Fail encodeBmp(const IMGGRY& image, std::vector<uint8_t>& out);
Fail encodeBmp(const IMGCOR& image, std::vector<uint8_t>& out);

// Truevision TGA: types 2, 3, 10 and 11 read; 2 and 3 written.
Fail readTga(const uint8_t* data, size_t size, DecodedImage& out);
/// `file_size` is the whole file's length, of which `size` bytes are at `data`.
int probeTga(const uint8_t* data, size_t size, uint64_t file_size);
Fail encodeTga(const IMGGRY& image, std::vector<uint8_t>& out);
Fail encodeTga(const IMGCOR& image, std::vector<uint8_t>& out);

// JPEG through libjpeg.
Fail readJpeg(const uint8_t* data, size_t size, DecodedImage& out);
int probeJpeg(const uint8_t* data, size_t size);
Fail encodeJpeg(const IMGGRY& image, std::vector<uint8_t>& out);
Fail encodeJpeg(const IMGCOR& image, std::vector<uint8_t>& out);

// MATLAB level-4 MAT-file holding one real full matrix.
Fail readMat(const uint8_t* data, size_t size, DecodedImage& out);
int probeMat(const uint8_t* data, size_t size);
Fail encodeMat(const IMGBIN& image, std::vector<uint8_t>& out);
Fail encodeMat(const IMGGRY& image, std::vector<uint8_t>& out);
Fail encodeMat(const IMGCOR& image, std::vector<uint8_t>& out);
Fail encodeMat(const IMGFLT& image, std::vector<uint8_t>& out);

// The text form: "<kind> <rows> <cols>", then one line per row.
Fail readText(const uint8_t* data, size_t size, DecodedImage& out);
int probeText(const uint8_t* data, size_t size);
Fail encodeText(const IMGBIN& image, std::vector<uint8_t>& out);
Fail encodeText(const IMGGRY& image, std::vector<uint8_t>& out);
Fail encodeText(const IMGCOR& image, std::vector<uint8_t>& out);
Fail encodeText(const IMGFLT& image, std::vector<uint8_t>& out);

// The library's binary form "img".
Fail readNative(const uint8_t* data, size_t size, DecodedImage& out);
int probeNative(const uint8_t* data, size_t size);
Fail encodeNative(const IMGGRY& image, std::vector<uint8_t>& out);
Fail encodeNative(const IMGCOR& image, std::vector<uint8_t>& out);
Fail encodeNative(const IMGFLT& image, std::vector<uint8_t>& out);

/// The formats that le tells apart by their first bytes.
enum class Format { Unknown, Netpbm, Bmp, Tga, Jpeg, Mat, Text, Native };

/// The format whose magic the buffer starts with. TGA, which has no magic, is
/// chosen when no other format matches and probeTga accepts the header.
/// `file_size` is the whole file's length, of which `size` bytes are at `data`.
Format sniff(const uint8_t* data, size_t size, uint64_t file_size);

/// Runs the reader of `format` (Unknown reports "formato desconhecido").
bool decodeAs(Format format, const uint8_t* data, size_t size, const std::string& name, DecodedImage& out);

}  // namespace vimbra::io
