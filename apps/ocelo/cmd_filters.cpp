// conv, spomf, canny and gauss: the filters, from files to files.
#include <algorithm>
#include <cmath>
#include <string>

#include "commands.h"
#include "draw.h"
#include "output.h"
#include "picture.h"

namespace cli {

namespace {

// Names whose format keeps float data (zkImp writes them through imp).
bool keepsFloats(const std::string& name) {
    const std::string key = sufixo(name).substr(0, 3);
    return key == "img" || key == "txt" || key == "mat";
}

// Float files get the values; pictures get them stretched to 0 ... 255,
// since plain convolution sums rarely lie in the grey range.
void writeValues(const IMGFLT& values, const std::string& name) {
    if (keepsFloats(name)) {
        zkImp(values, name);
    } else {
        zkImp(stretched(values), name);
    }
}

// One line: the result's size, range and where its maximum lies.
void printSummary(const IMGFLT& values, bool pretty) {
    float low = INFINITY, high = -INFINITY;
    int at_row = 0, at_col = 0;
    for (int i = 0; i < values.rows(); ++i) {
        for (int j = 0; j < values.cols(); ++j) {
            const float v = values(i, j);
            if (!std::isfinite(v)) continue;
            low = std::min(low, v);
            if (v > high) {
                high = v;
                at_row = i;
                at_col = j;
            }
        }
    }
    Table table({"rows", "cols", "min", "max", "max_row", "max_col"});
    table.add({integer(values.rows()), integer(values.cols()), amount(low), amount(high), integer(at_row),
               integer(at_col)});
    table.print(pretty);
}

IMGCPX complexOf(const IMGFLT& real) {
    IMGCPX values(real.rows(), real.cols());
    for (int k = 0; k < real.total(); ++k) values.data()[k] = std::complex<float>(real.data()[k], 0.0f);
    return values;
}

IMGFLT realPart(const IMGCPX& values) {
    IMGFLT real(values.rows(), values.cols());
    for (int k = 0; k < values.total(); ++k) real.data()[k] = values.data()[k].real();
    return real;
}

int runConv(const Args& args) {
    const char mode = args.mode("--mode", 's');
    const std::string out = args.text("--out");
    const IMGFLT result = zkConv(readFloat(args.positionals()[0]), readFloat(args.positionals()[1]), mode);
    writeValues(result, out);
    printSummary(result, args.flag("--pretty"));
    return 0;
}

int runSpomf(const Args& args) {
    const char mode = args.mode("--mode", 's');
    const std::string out = args.text("--out");
    const IMGCPX a = complexOf(readFloat(args.positionals()[0]));
    const IMGCPX b = complexOf(readFloat(args.positionals()[1]));
    const IMGFLT result = realPart(zkSpomf(a, b, mode));
    writeValues(result, out);
    printSummary(result, args.flag("--pretty"));
    return 0;
}

int runCanny(const Args& args) {
    const double low = args.real("--low");
    const double high = args.real("--high");
    const int aperture = args.integer("--aperture", 3, -1000, 1000);  // OpenCV judges it
    const std::string out = args.text("--out");
    const IMGBIN edges = zkCanny(readGrey(args.positionals()[0]), low, high, aperture);
    zkImp(edges, out);
    long long count = 0;
    for (int i = 0; i < edges.rows(); ++i)
        for (int j = 0; j < edges.cols(); ++j) count += edges.get(i, j);
    Table table({"rows", "cols", "edges"});
    table.add({integer(edges.rows()), integer(edges.cols()), integer(count)});
    table.print(args.flag("--pretty"));
    return 0;
}

IMGGRY channel(const IMGCOR& colour, uint8_t COR::*member) {
    IMGGRY grey(colour.rows(), colour.cols());
    for (int k = 0; k < colour.total(); ++k) grey.data()[k] = colour.data()[k].*member;
    return grey;
}

int runGauss(const Args& args) {
    const double sigma = args.real("--sigma");
    if (!(sigma > 0)) throw UsageError("--sigma must be positive");
    const std::string out = args.text("--out");
    Picture picture = readPicture(args.positionals()[0]);
    switch (picture.kind) {
        case Kind::Colour: {
            // Each channel on its own, as the grey form smooths it.
            const IMGGRY r = zkConvGauss(channel(picture.colour, &COR::r), sigma);
            const IMGGRY g = zkConvGauss(channel(picture.colour, &COR::g), sigma);
            const IMGGRY b = zkConvGauss(channel(picture.colour, &COR::b), sigma);
            for (int k = 0; k < picture.colour.total(); ++k)
                picture.colour.data()[k] = COR{r.data()[k], g.data()[k], b.data()[k]};
            break;
        }
        case Kind::Float: picture.values = zkConvGauss(picture.values, sigma); break;
        case Kind::Binary:
            picture.grey = IMGGRY(picture.binary);
            picture.kind = Kind::Grey;
            [[fallthrough]];
        case Kind::Grey: picture.grey = zkConvGauss(picture.grey, sigma); break;
    }
    writePicture(picture, out);
    return 0;
}

}  // namespace

std::vector<Command> filterCommands() {
    return {
        {"conv", "convolution of two images through the Fourier transform",
         "conv IMAGE KERNEL [--mode f|s|v] --out FILE [--pretty]",
         "Convolves IMAGE with KERNEL (zkConv; both read as float: .img, .txt and .mat\n"
         "files keep their values, other files give their grey values). The result is\n"
         "the plain sum, neither flipped nor normalised. Prints one line:\n"
         "rows cols min max max_row max_col.\n"
         "\n"
         "  --mode M   f full, s the image's size (default), v the valid part\n"
         "  --out FILE .img, .txt or .mat keep the values; any other picture gets them\n"
         "             stretched from min ... max to 0 ... 255\n"
         "  --pretty   aligned columns under a header line",
         Syntax{{{"--mode", true}, {"--out", true}, {"--pretty", false}}, 2, 2}, runConv},
        {"spomf", "symmetric phase-only filtering of two images",
         "spomf A B [--mode f|s|v] --out FILE [--pretty]",
         "Symmetric phase-only filtering of A and B (zkSpomf, their values taken as\n"
         "complex numbers with imaginary part 0); the result's real part is written.\n"
         "Prints one line: rows cols min max max_row max_col.\n"
         "\n"
         "  --mode M   f full, s A's size (default), v the valid part\n"
         "  --out FILE as in ocelo conv\n"
         "  --pretty   aligned columns under a header line",
         Syntax{{{"--mode", true}, {"--out", true}, {"--pretty", false}}, 2, 2}, runSpomf},
        {"canny", "Canny edges", "canny IMAGE --low T1 --high T2 [--aperture A] --out FILE [--pretty]",
         "Canny edges of IMAGE (zkCanny, read as grey) with the hysteresis thresholds\n"
         "T1 and T2 and Sobel aperture A (default 3), written as a binary image (edges\n"
         "white). Prints one line: rows cols edges (the number of edge pixels).",
         Syntax{{{"--low", true}, {"--high", true}, {"--aperture", true}, {"--out", true}, {"--pretty", false}},
                1,
                1},
         runCanny},
        {"gauss", "Gaussian smoothing", "gauss IMAGE --sigma S --out FILE",
         "Gaussian smoothing with standard deviation S (zkConvGauss): grey and float\n"
         "images as they are, colour images channel by channel, binary ones as grey.",
         Syntax{{{"--sigma", true}, {"--out", true}}, 1, 1}, runGauss},
    };
}

}  // namespace cli
