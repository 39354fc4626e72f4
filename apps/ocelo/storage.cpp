/*
 * Works out how a file stores its samples by starting from what the decoded picture's kind implies
 * and then overwriting that with what the file's header says. storageOf reads the head of the file
 * once, has its format told, and hands the bytes to one helper per format. A helper that finds its
 * header too short or its values unknown returns early, so the kind's values stand. Only formats
 * without a helper, and read by no library code, cost a second decode through OpenCV.
 */
#include "storage.h"

#include <opencv2/imgcodecs.hpp>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "sniff.h"

namespace cli {

namespace {

// Enough for any Netpbm header with its comments, and PNG's first chunk.
constexpr size_t kHeaderBytes = 4096;

// A short file gives only the bytes it has, and one that cannot be opened gives an empty vector,
// so users of the head must check its size.
std::vector<unsigned char> headOf(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::vector<unsigned char> head(kHeaderBytes);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    return head;
}

// Goes from the highest byte down: bytes 18 00 (hex) give 0, then 24. The caller makes sure that
// at + bytes lies within the vector.
unsigned littleEndian(const std::vector<unsigned char>& b, size_t at, int bytes) {
    unsigned value = 0;
    for (int k = bytes - 1; k >= 0; --k) value = value << 8 | b[at + static_cast<size_t>(k)];
    return value;
}

// The header's words after the magic (P1 ... P6), comments skipped.
class NetpbmWords {
public:
    // Keeps a reference, so the head must outlive this object.
    explicit NetpbmWords(const std::vector<unsigned char>& head) : head_(head) {}

    // Returns the next word, or an empty one when the head runs out. After "P5", the text " #
    // note\n640 480\n255" gives 640, 480 and 255.
    std::string next() {
        for (;;) {
            while (at_ < head_.size() && std::isspace(head_[at_])) ++at_;
            if (at_ < head_.size() && head_[at_] == '#') {
                while (at_ < head_.size() && head_[at_] != '\n') ++at_;
                // Whitespace or another comment may follow this one, so both are skipped again.
                continue;
            }
            break;
        }
        std::string word;
        while (at_ < head_.size() && !std::isspace(head_[at_]) && head_[at_] != '#') {
            word += static_cast<char>(head_[at_++]);
        }
        return word;
    }

private:
    const std::vector<unsigned char>& head_;
    // Starts behind the two characters of the magic.
    size_t at_ = 2;
};

// An empty or non-numeric word converts to 0 and so counts as 8 bits.
int bitsOfMaxval(const std::string& word) {
    const long maxval = std::strtol(word.c_str(), nullptr, 10);
    return maxval > 255 ? 16 : 8;
}

void netpbmStorage(const std::vector<unsigned char>& head, Storage& s) {
    NetpbmWords words(head);
    // Reading head[1] needs no check here, because a head is named Netpbm only from three bytes
    // on. Bitmaps return early: their header has no maxval.
    switch (head[1]) {
        case '1':
        case '4': s.channels = 1; s.bits = 1; return;
        default:
            s.channels = head[1] == '3' || head[1] == '6' ? 3 : 1;
            words.next();  // width
            words.next();  // height
            s.bits = bitsOfMaxval(words.next());
    }
}

// A PNG file's header says it all (OpenCV reports grey with alpha as four
// channels).
void pngStorage(const std::vector<unsigned char>& head, Storage& s) {
    // The signature takes 8 bytes and the chunk length 4, so IHDR stands at 12; width and height
    // follow, which puts the depth at 24 and the colour type at 25.
    if (head.size() < 26 || std::memcmp(head.data() + 12, "IHDR", 4) != 0) return;
    const int depth = head[24], colour_type = head[25];
    switch (colour_type) {
        case 0: s.channels = 1; break;
        case 2: s.channels = 3; break;
        case 3: s.channels = 3; break;  // a palette of 8-bit colours
        case 4: s.channels = 2; break;
        case 6: s.channels = 4; break;
        default: return;
    }
    // For a palette the depth field is the size of an index, not of a colour: a 4-bit palette file
    // is told as three channels of 8 bits.
    s.bits = colour_type == 3 ? 8 : depth;
    s.floating = false;
}

// The type word's precision digit: double, single, int32, int16, uint16,
// uint8. Colour is packed into one value per pixel, 8 bits a channel.
void matStorage(const std::vector<unsigned char>& head, Kind kind, Storage& s) {
    if (kind == Kind::Colour) return;
    static const int kBits[] = {64, 32, 32, 16, 16, 8};
    // The precision is the tens digit of the type word: type 50 gives 5, so 8 bits, and type 0
    // gives 64-bit floating point.
    const unsigned precision = littleEndian(head, 0, 4) / 10 % 10;
    if (precision > 5) return;
    s.bits = kBits[precision];
    s.floating = precision <= 1;
}

void bmpStorage(const std::vector<unsigned char>& head, Storage& s) {
    if (head.size() < 30) return;
    // The bits per pixel, all channels together. Depths not listed below, such as 8 and 24, keep
    // the values of the pixel kind.
    const unsigned depth = littleEndian(head, 28, 2);
    if (depth == 1) s.bits = 1;
    if (depth == 16) s.bits = 5;
    if (depth == 32) s.channels = 4;
}

void tgaStorage(const std::vector<unsigned char>& head, Storage& s) {
    if (head.size() < 18) return;
    // The low four bits of the descriptor byte count the alpha bits: 0x28 gives 8, so a 32-bit
    // file has four channels.
    const int depth = head[16], alpha_bits = head[17] & 0x0f;
    if (depth == 16) s.bits = 5;
    if ((depth == 32 || depth == 16) && alpha_bits > 0) s.channels = 4;
}

// A format only OpenCV reads: its own channels and depth, which the 8-bit
// colour read does not show.
void openCvStorage(const std::string& name, Storage& s) {
    // Opens and decodes the whole file again, so the name must still be readable after the first
    // read.
    const cv::Mat raw = cv::imread(name, cv::IMREAD_UNCHANGED);
    if (raw.empty()) return;
    s.channels = raw.channels();
    s.floating = false;
    switch (raw.depth()) {
        case CV_8U:
        case CV_8S: s.bits = 8; break;
        case CV_16U:
        case CV_16S: s.bits = 16; break;
        case CV_16F: s.bits = 16; s.floating = true; break;
        case CV_32S: s.bits = 32; break;
        case CV_32F: s.bits = 32; s.floating = true; break;
        case CV_64F: s.bits = 64; s.floating = true; break;
        default: break;
    }
}

// Netpbm's forms by their magic digit; other tokens as they are.
std::string netpbmToken(const std::vector<unsigned char>& head, const std::string& token) {
    // All Netpbm digits share the token pnm, so the digit decides: P5 becomes pgm, P7 becomes pam.
    if (token != "pnm") return token;
    switch (head[1]) {
        case '1':
        case '4': return "pbm";
        case '2':
        case '5': return "pgm";
        case '3':
        case '6': return "ppm";
        default: return "pam";
    }
}

bool isTga(int code) { return code == vimbra::kTgaGrey || code == vimbra::kTgaColour; }

}  // namespace

Storage storageOf(const std::string& name, const Picture& picture) {
    Storage s;
    switch (picture.kind) {
        case Kind::Grey: break;
        case Kind::Colour: s.channels = 3; break;
        case Kind::Binary: s.bits = 1; break;
        case Kind::Float:
            s.bits = 32;
            s.floating = true;
            break;
    }
    const std::vector<unsigned char> head = headOf(name);
    const char* format = formatOfBytes(head.data(), head.size());
    // No signature matched. TGA is known only from the code the reader left in the picture, and a
    // float picture without an image file's code is a text matrix; anything else stays "unknown"
    // with the kind's values.
    if (!format) {
        if (isTga(picture.code)) {
            s.format = "tga";
            tgaStorage(head, s);
        } else if (picture.code == vimbra::kNoImageFile && picture.kind == Kind::Float) {
            s.format = "matrix-text";
        }
        return s;
    }
    s.format = suffixOfFormat(format);
    const std::string token = netpbmToken(head, s.format);
    s.format = token;
    // The token pam is left out on purpose of this test: its header holds keywords, so counting
    // words would not find the maxval.
    if (token == "pbm" || token == "pgm" || token == "ppm") {
        netpbmStorage(head, s);
    } else if (token == "png") {
        pngStorage(head, s);
    } else if (token == "mat") {
        matStorage(head, picture.kind, s);
    } else if (token == "bmp") {
        bmpStorage(head, s);
    } else if (picture.code == vimbra::kNoImageFile) {
        // Reached by tokens without a helper, such as tif or webp; with another code the kind's
        // values stay.
        openCvStorage(name, s);
    }
    return s;
}

}  // namespace cli
