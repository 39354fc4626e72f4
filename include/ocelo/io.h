// Windows, image files and camera capture.
#pragma once

#include <opencv2/core/core_c.h>
#include <string>

#include "ocelo/export.h"
#include "vimbra/vimbra.h"

struct CvCapture;

/// Numbers the windows opened without a name; 0 when the library is loaded.
/// Only zkMostra reads it and adds one to it; a caller may read or set it.
OCELO_API extern int zkNumJanela;

/// Shows an image in a HighGUI window and returns the key that cvWaitKey
/// gives (-1 when none was pressed). `flags` bit 0 (1): wait for a key
/// without time limit, else 1 ms; bit 1 (2): destroy the window before
/// returning; other bits are ignored. An empty `name` names the window after
/// zkNumJanela ("0", "1", ...), which then goes up by one. On the key h (or
/// H), the image is written to "hardcopy.png" in the current directory with
/// the zkImp overload of its type.
/// The IplImage form opens an autosized window and shows the caller's image;
/// the image-library forms show a converted copy (binary as 255 and 0) in a
/// resizable window sized to the image. An existing window of that name is
/// reused. OpenCV reports what it refuses (an empty or null image). When no
/// display can be reached (DISPLAY unset or naming a server that does not
/// answer, with Qt's X11 platform) it reports "Erro zkMostra: nenhuma tela
/// disponivel para abrir janelas", opens nothing, leaves zkNumJanela and
/// returns -1.
OCELO_API int zkMostra(IplImage* image, int flags, std::string name);
OCELO_API int zkMostra(IMGCOR image, int flags, std::string name);
OCELO_API int zkMostra(IMGGRY image, int flags, std::string name);
OCELO_API int zkMostra(IMGBIN image, int flags, std::string name);

/// Closes the named window.
OCELO_API void zkDestroiJanela(std::string name);

/// Waits for a key without time limit, then closes every window.
OCELO_API void zkEsperaDestroiTodasJanelas();

/// Writes an image to a file. The name "tela" shows it instead (zkMostra with
/// flags 3, a numbered window). Otherwise the suffix, cut to three
/// characters and compared case-sensitively, chooses the writer:
///
///   overload    written by imp (the image library)        anything else
///   IplImage*   tga txt mat img jpg pgm ppm               OpenCV (cvSaveImage)
///   IMGCOR      tga txt mat img jpg ppm                   OpenCV
///   IMGGRY      tga txt mat img jpg pgm                   OpenCV
///   IMGFLT      tga txt mat img jpg pgm (img, txt and     OpenCV, after the grey conversion
///               mat as float data)
///   IMGBIN      bmp pbm txt mat                           zkImp(IMGGRY(image), name)
///
/// An IplImage routed to imp must have 1 or 3 channels, else "Erro: zkImp
/// formato invalido"; a depth other than 8 bits is reported by the
/// conversion. Every format is encoded in memory: OpenCV's by OpenCV, except
/// PFM, Sun raster, Radiance HDR, JPEG 2000 and EXR (float data only, as
/// OpenCV's writer), whose OpenCV encoders write only to named files and
/// which the library encodes itself. A regular file is then replaced only whole: the
/// new one has no name until it is complete and synced (vimbra's
/// replaceFile), so a write that fails or is interrupted (full disk, size
/// limit, no permission, a directory as target, a signal) leaves the
/// previous file as it was and nothing beside it; a FIFO or device, or a
/// link to one, is written into. A failure is reported by imp (erro) or by
/// OpenCV (a cv::Exception "could not write image file NAME: WHY", WHY the
/// system's reason when a call failed), never silently. "tela" without a
/// display reports as zkMostra does.
OCELO_API void zkImp(IplImage* image, std::string name);
OCELO_API void zkImp(const IMGCOR& image, std::string name);
OCELO_API void zkImp(const IMGGRY& image, std::string name);
OCELO_API void zkImp(const IMGFLT& image, std::string name);
OCELO_API void zkImp(const IMGBIN& image, std::string name);

/// Reads an image file into a new 8-bit IplImage that the caller releases
/// (cvReleaseImage): `flags` 0 gives one channel, 1 three (blue, green, red).
/// OpenCV reads first; when it cannot, or when it would decode the file
/// wrongly (Netpbm with a maxval other than 255, run-length bitmaps, a JPEG
/// without its end marker), the image library's le does (its report, for a
/// file it cannot read, gives a null result). Any other flags value reports
/// "Erro zkLe: flags invalido" and gives null.
OCELO_API IplImage* zkLe(std::string name, int flags);

/// Reads into a colour or grey image, resized to the file's size: OpenCV
/// first (colour or grey as the image), le when OpenCV cannot or would
/// decode the file wrongly (as above).
OCELO_API void zkLe(IMGCOR& image, std::string name);
OCELO_API void zkLe(IMGGRY& image, std::string name);

/// Reads into a binary image: le when the file's type code (TipoImg) is one
/// of the binary ones (4, 5, 61, 64); otherwise a grey read as above, set
/// where the grey value is 128 or more.
OCELO_API void zkLe(IMGBIN& image, std::string name);

/// Reads into a float image: le when the suffix begins with "img", "txt" or
/// "mat" (float data kept exactly); otherwise OpenCV's grey read with le as
/// fallback.
OCELO_API void zkLe(IMGFLT& image, std::string name);

/// Reads a file's grey values at their own depth into a float image, resized
/// to the file's size (zkLe(IMGFLT&) goes through 8 bits instead):
///
///   file                                          values
///   8-bit and fewer bits (PNG, JPEG, BMP, ...)    0 ... 255, exactly as zkLe(IMGFLT&) reads them
///   16-bit PNG, TIFF, JPEG 2000, PAM              the samples, 0 ... 65535
///   PGM/PPM of maxval above 255                   the samples, 0 ... maxval (not scaled)
///   float TIFF, PFM, EXR, Radiance HDR            the values, 64-bit ones rounded to float
///   signed 16- and 32-bit TIFF                    the values, negative ones included
///   img, txt, mat float data                      the values (le's float read)
///   one bit a sample (PBM, 1-bit PNG, TIFF,       1 for a set (white) pixel, 0 for a clear one
///   BMP; binary mat and txt)
///
/// Colour files deeper than 8 bits give the luma 0.299 R + 0.587 G +
/// 0.114 B of their samples, summed in double and rounded once to float;
/// 8-bit colour files the grey that zkLe(IMGGRY&) reads. Alpha is dropped.
/// NaN and infinities are kept as the file holds them (and values past
/// float's range become infinities): a caller that cannot take them
/// refuses them.
/// Routing as zkLe(IMGFLT&): the image library's leValores for suffixes
/// beginning with "img", "txt" or "mat"; otherwise OpenCV (cv::imread with
/// IMREAD_ANYDEPTH for files whose header claims more than 8 bits a
/// sample), and leValores for what OpenCV cannot read or would read
/// wrongly (Netpbm of a maxval other than 255, run-length bitmaps, a JPEG
/// without its end marker). Reports: a header whose claim would need more
/// than the memory limit (zkMemoriaLe with 'v'), before anything is
/// decoded, "Erro zkLeValores: memoria insuficiente: precisa de N MiB,
/// limite L MiB: R x C FORMAT: NAME"; a file that claims more than 8 bits
/// a sample which OpenCV gives in 8 (a 16-bit grey TIFF with alpha)
/// "Erro zkLeValores: profundidade nao suportada (16 bits): NAME"; a file
/// that neither reader can read, as zkLe reports it ("Erro le: ...:
/// NAME"). After a report the image is left as it was.
OCELO_API void zkLeValores(IMGFLT& image, std::string name);

/// A camera (or a video file) and the number of frames asked of it. The
/// frames belong to the capture: each request overwrites the last one.
class OCELO_API WEBCAM {
public:
    WEBCAM() = default;
    ~WEBCAM();
    WEBCAM(const WEBCAM&) = delete;
    WEBCAM& operator=(const WEBCAM&) = delete;

    /// Opens camera `index` and asks for frames of width x height (the width
    /// first). A capture already held is released first. No camera reports
    /// "Erro: WEBCAM::open" and leaves no capture.
    void open(int index, int height, int width);

    /// Opens a video file as the capture, likewise ("Erro: WEBCAM::open").
    void open(const std::string& video);

    /// Stores the next frame (owned by the capture) or null when there is none.
    void getframe(IplImage** frame);

    /// Fills `image` with the next frame in red, green, blue order, resized
    /// to the frame. No frame reports "Erro: WEBCAM::getframe sem quadro" and
    /// leaves the image as it was. Every request counts in nframes.
    void getframe(IMGCOR& image);

    CvCapture* capture = nullptr;
    int nframes = 0;
};
