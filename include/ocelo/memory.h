// One memory budget for the whole process, and what each operation and each
// read will hold, so that work that cannot fit is refused before anything
// is allocated or decoded.
//
// Every exported operation (and every zkLe) first checks its arguments, then
// compares the bytes it will hold at its peak beyond its arguments (the
// zkMemoria... estimate of its sizes: transform buffers, spectra, copies,
// score tables, the stacks' per-worker buffers, accumulators, the result)
// with the limit. One that would need more reports, through erro,
//     "Erro <operation>: memoria insuficiente: precisa de N MiB, limite L MiB"
// and leaves its result and the caller's outputs as they were. A call made
// inside another operation is covered by the outer one's check.
//
// The estimates count the workers of OpenCV's pool where each keeps buffers
// of its own, so they follow cv::setNumThreads: ask for one after setting
// the thread count. They are measured against the operations' peaks
// (docs/performance.md): within 1.5 times either way above a few MiB.
//
// The work blocks of the frequency-domain operations and cross-correlations
// are kept between calls, up to a bound (zkMemoriaRetida and the functions
// after it). What is kept counts against the limit: an operation whose
// estimate fits the limit but not beside what is kept has it given back
// first, so a refusal never depends on what earlier calls left.
#pragma once

#include <cstdint>
#include <string>

#include "ocelo/export.h"

/// Sets the limit, in bytes, that every operation and read checks its
/// estimate against; 0 brings back the default (zkLimiteMemoriaPadrao).
/// The memory kept between calls is trimmed to its new bound
/// (zkLimiteMemoriaRetida). Thread-safe; a call already past its check is
/// not affected.
OCELO_API void zkDefineLimiteMemoria(uint64_t bytes);

/// The limit in force, in bytes.
OCELO_API uint64_t zkLimiteMemoria();

/// The default limit: a quarter of the memory the process may use, which is
/// the machine's physical memory or, when lower, its control group's limit
/// (cgroup v2 memory.max, v1 memory.limit_in_bytes, the lowest along the
/// group's path). A quarter, because an estimate may lie up to 1.5 times
/// below the peak it stands for, and the work is seldom the only thing in
/// memory: the peak then stays within three eighths of the memory, leaving
/// the rest to the system, the caller's own images (which the estimates do
/// not count) and the other programs. Computed once, when first asked for.
OCELO_API uint64_t zkLimiteMemoriaPadrao();

/// The bytes of work memory kept between calls: the transform buffers and
/// score tables that the frequency-domain operations and cross-correlations
/// gave back, kept so that the next call finds them already in memory
/// rather than faulting fresh pages in. Blocks in use are not counted.
OCELO_API uint64_t zkMemoriaRetida();

/// The most that is kept: the smaller of an eighth of the limit in force
/// and 1 GiB. Past it, the blocks kept longest are given back first.
OCELO_API uint64_t zkLimiteMemoriaRetida();

/// Gives everything kept back to the system (it is also given back at
/// exit). Thread-safe; blocks in use are not affected and are kept again
/// when their calls end.
OCELO_API void zkLiberaMemoriaRetida();

/// Whether blocks are kept between calls (true, the default) or given back
/// to the system as each call ends (false, which also gives back what is
/// kept): for a program that plans its own memory and wants what a call
/// gave back free for anything else at once. Thread-safe.
OCELO_API void zkRetemMemoria(bool keep);

/// True when `bytes` fit the limit; what is kept between calls
/// (zkMemoriaRetida) is given back first, as far as needed, when `bytes`
/// fit the limit only without it. Otherwise reports "Erro <operation>:
/// memoria insuficiente: precisa de N MiB, limite L MiB" (the need rounded
/// up, the limit down; one decimal below 10 MiB) and returns false.
OCELO_API bool zkCabeNaMemoria(const std::string& operation, uint64_t bytes);

// Estimates, in bytes, of what each operation holds at its peak beyond its
// arguments, from the sizes of its operands (rows before columns) and, for
// the stacks and the score bands, cv::getNumThreads(). Sizes that the
// operation would refuse (not positive, a mode letter it does not know) give
// the little the operation holds before refusing them.

/// zkConv in mode 'f', 's' or 'v', for an Ar x Ac operand A and a Br x Bc B;
/// `complex` for CV_32FC2 operands or IMGCPX images. Both forms (matrices
/// and images) hold the same.
OCELO_API uint64_t zkMemoriaConv(int ar, int ac, int br, int bc, char mode, bool complex);

/// zkConvV (and zkConv in mode 'v').
OCELO_API uint64_t zkMemoriaConvV(int ar, int ac, int br, int bc, bool complex);

/// zkConvDireta in mode 'f', 's' or 'v' (float images only).
OCELO_API uint64_t zkMemoriaConvDireta(int ar, int ac, int br, int bc, char mode);

/// zkConvAuto: the estimate of the method it takes for these sizes (complex
/// images always take the transforms of zkConv).
OCELO_API uint64_t zkMemoriaConvAuto(int ar, int ac, int br, int bc, char mode, bool complex);

/// zkMultConv in mode 'f', 's' or 'v' for an Ar x Ac image and `planes`
/// kernels of Kr x Kc, the result stack included.
OCELO_API uint64_t zkMemoriaMultConv(int ar, int ac, int planes, int kr, int kc, char mode);

/// zkMultConvV.
OCELO_API uint64_t zkMemoriaMultConvV(int ar, int ac, int planes, int kr, int kc);

/// zkSpomf on images (IMGCPX), which also holds matrix copies of both
/// operands; the matrix entry holds less and checks its own figure.
OCELO_API uint64_t zkMemoriaSpomf(int ar, int ac, int br, int bc, char mode);

/// zkNCC of a Tr x Tc template over an Ir x Ic image (the grey form).
OCELO_API uint64_t zkMemoriaNCC(int ir, int ic, int tr, int tc);

/// zkNCC; `real` for the float form (IMGFLT), else the grey one.
OCELO_API uint64_t zkMemoriaNCC(int ir, int ic, int tr, int tc, bool real);

/// zkMultNCC of `planes` templates of Tr x Tc over an Ir x Ic image, both
/// outputs included (the grey form).
OCELO_API uint64_t zkMemoriaMultNCC(int ir, int ic, int planes, int tr, int tc);

/// zkMultNCC; `real` for the float form, else the grey one.
OCELO_API uint64_t zkMemoriaMultNCC(int ir, int ic, int planes, int tr, int tc, bool real);

/// zkNCCMascara; `real` for the float form, else the grey one.
OCELO_API uint64_t zkMemoriaNCCMascara(int ir, int ic, int tr, int tc, bool real);

/// zkMultNCCMascara of `planes` templates of Tr x Tc over an Ir x Ic image,
/// both outputs included; `real` for the float form, else the grey one.
OCELO_API uint64_t zkMemoriaMultNCCMascara(int ir, int ic, int planes, int tr, int tc, bool real);

/// zkMatchTemplate; `real` for the float form, else the grey one.
OCELO_API uint64_t zkMemoriaMatchTemplate(int ir, int ic, int tr, int tc, bool real);

/// zkHouCir on an R x C image with `edge_pixels` set mask pixels in its
/// first R x C pixels (R * C bounds it when the mask is not known yet).
OCELO_API uint64_t zkMemoriaHouCir(int rows, int cols, int rmin, int rmax, int step, int64_t edge_pixels);

/// zkGradiente.
OCELO_API uint64_t zkMemoriaGradiente(int rows, int cols);

/// zkConvGauss with `sigma`; `real` for the float form, else the grey one.
OCELO_API uint64_t zkMemoriaConvGauss(int rows, int cols, double sigma, bool real);

/// zkCanny.
OCELO_API uint64_t zkMemoriaCanny(int rows, int cols);

/// pyrdown and piramide; `colour` for IMGCOR.
OCELO_API uint64_t zkMemoriaPyrdown(int rows, int cols, bool colour);
OCELO_API uint64_t zkMemoriaPiramide(int rows, int cols, bool colour);

/// What an image file's header claims, read from its first bytes (and, for
/// the formats that keep it further on, from the few bytes that the header
/// points to), without decoding anything.
struct CABECALHO {
    int64_t rows = 0;           ///< as claimed: may exceed what a reader takes
    int64_t cols = 0;
    int channels = 0;           ///< samples per pixel in the file (a palette counts as its colours)
    int bits = 0;               ///< bits per sample (1 for bitmaps, 16 for a PGM of maxval 65535)
    const char* format = "";    ///< "png", "jpeg", "webp", "tiff", "bmp", "pbm", "pgm", "ppm", "pam",
                                ///< "pfm", "sunraster", "hdr", "exr", "jp2", "j2k", "dicom", "tga",
                                ///< "mat", "txt", "img"
    uint64_t file_bytes = 0;    ///< the file's length
    bool opencv = false;        ///< zkLe hands it to OpenCV (else to the image library's reader)
    uint64_t decoder_bytes = 0; ///< what the file's decoder holds beside its pixels, as far as the
                                ///< header tells: a progressive JPEG's coefficients, a TIFF's strip
                                ///< or tile, a lossless WebP's frame; 0 for most files
};

/// Reads the header of the named file into `header`: the formats of OpenCV's
/// readers here (PNG, JPEG, WebP, TIFF, BMP, Netpbm, PAM, PFM, Sun raster,
/// Radiance HDR, OpenEXR, JPEG 2000 jp2 and j2k, DICOM) and of the image
/// library's (Netpbm, BMP, TGA, JPEG, MAT, txt, img), told by their first
/// bytes. Reads a few KiB at most, never the pixels. False (and `header` as
/// it was) for a file that cannot be opened, or whose header is not one of
/// these or cannot be read; nothing is reported.
OCELO_API bool zkLeCabecalho(const std::string& name, CABECALHO& header);

/// What zkLe holds at its peak reading such a file into `target`: 'g'
/// IMGGRY, 'c' IMGCOR, 'b' IMGBIN, 'f' IMGFLT, '0' and '1' the IplImage
/// form with those flags (the returned image included), 'v' zkLeValores.
/// The decoder's own buffers in the file's channels and depth, its
/// conversion, the copies on the way and the result; for the image
/// library's reader the whole file too. 0 for another letter.
OCELO_API uint64_t zkMemoriaLe(const CABECALHO& header, char target);
