// Encoders, into memory, of the formats whose OpenCV encoders write only to
// named files (and through a named file in /tmp even for imencode): Portable
// Float Map, Sun raster, Radiance HDR, JPEG 2000 and OpenEXR. Their bytes then replace
// the target like every other format's, so a FIFO or a device stays what it
// is and an interrupted write leaves no named file behind. Each gives the
// pixels that OpenCV's writer gives for the same matrix (see the functions).
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace ocelo {

/// True when `extension` (with its dot, any case) names a format whose
/// OpenCV encoder writes only to named files: .pfm, .sr, .ras, .hdr, .pic,
/// .jp2, .exr.
bool isFileOnlyFormat(const std::string& extension);

/// Encodes `pixels` (1, 3 or 4 channels, OpenCV's blue, green, red order, any
/// depth) in the file-only format that `extension` names and appends the
/// whole file to `out`. A depth that the format does not hold is first
/// saturated into 8 bits, as cv::imwrite does, except for EXR, which, as
/// OpenCV's writer, takes float data only. Throws cv::Exception for what the
/// format cannot hold: 2 channels or more than 4; 4 channels in PFM and HDR;
/// anything but float in EXR.
void encodeFileOnlyFormat(const std::string& extension, const cv::Mat& pixels, std::vector<uint8_t>& out);

/// Portable Float Map: "Pf" (grey) or "PF" (red, green, blue), little-endian
/// floats, bottom row first; values converted to float unscaled. 1 or 3
/// channels.
void encodePfm(const cv::Mat& pixels, std::vector<uint8_t>& out);

/// Sun raster, uncompressed: 8-bit grey with a grey colour map (so that
/// OpenCV's reader, which reads a grey file without one as black, reads the
/// pixels), 24-bit blue, green, red, or 32-bit as the 4 channels lie. 8-bit
/// data, 1, 3 or 4 channels.
void encodeSunRaster(const cv::Mat& pixels, std::vector<uint8_t>& out);

/// Radiance HDR (RGBE), run-length encoded scanlines for widths of 8 to
/// 32767, flat ones otherwise. Float data as it is; other depths scaled by
/// 1/255 (grey repeated into three channels), as OpenCV's encoder does.
/// 1 or 3 channels.
void encodeRadiance(const cv::Mat& pixels, std::vector<uint8_t>& out);

/// JPEG 2000 (JP2 container) through libopenjp2 with OpenCV's writer's
/// settings: one quality layer at a compression ratio of 4, the reversible
/// wavelet, no colour transform, red, green, blue (alpha). 8- or 16-bit data,
/// 1, 3 or 4 channels. Images narrower or lower than 32 pixels, which
/// OpenCV's writer refuses, get fewer resolution levels.
void encodeJpeg2000(const cv::Mat& pixels, std::vector<uint8_t>& out);

/// OpenEXR, scanlines ZIP compressed, float channels named Y (grey) or B, G,
/// R and A, as OpenCV's writer names them: lossless. Float data only, 1, 3
/// or 4 channels.
void encodeExr(const cv::Mat& pixels, std::vector<uint8_t>& out);

}  // namespace ocelo
