// Headers of the Netpbm family: PBM, PGM and PPM (P1 ... P6), PAM (P7) and
// PFM (PF, Pf), and the decimal numbers of text headers.
#include <string>

#include "header_claim.h"

namespace ocelo {

namespace {

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Bits that hold values up to `maxval`.
int bitsOf(int64_t maxval) {
    // For a maxval of 255 the loop stops at 8, since 1 << 7 = 128 is not above it and 1 << 8 = 256
    // is; 256 itself needs 9. Values of 0 and 1 give 1 bit, and the count never passes 32.
    int bits = 1;
    while (bits < 32 && (int64_t{1} << bits) <= maxval) ++bits;
    return bits;
}

// PAM: lines "KEYWORD value" up to ENDHDR.
bool pamHeader(HeaderText& text, CABECALHO& header) {
    int64_t rows = 0, cols = 0, depth = 0, maxval = 0;
    // Each pass takes one comment or one keyword line, so the bound ends the search in a file that
    // never says ENDHDR.
    for (int lines = 0; lines < 4096; ++lines) {
        std::string key;
        int c;
        while ((c = text.peek()) >= 0 && isBlank(c)) text.next();
        if (c == '#') {
            while ((c = text.next()) >= 0 && c != '\n') {
            }
            continue;
        }
        while ((c = text.peek()) >= 0 && !isBlank(c)) {
            // Longer words are cut but still consumed; no keyword compared below has more than 6
            // characters, so a cut word matches none.
            if (key.size() < 16) key += static_cast<char>(c);
            text.next();
        }
        if (c < 0) return false;
        if (key == "ENDHDR") return setClaim(header, "pam", rows, cols, static_cast<int>(depth), bitsOf(maxval), true);
        // Other keywords, such as TUPLTYPE, give null and their line is skipped; a repeated
        // keyword overwrites the earlier value.
        int64_t* field = key == "WIDTH" ? &cols : key == "HEIGHT" ? &rows : key == "DEPTH" ? &depth
                         : key == "MAXVAL" ? &maxval : nullptr;
        if (field && !textNumber(text, false, *field)) return false;
        while ((c = text.next()) >= 0 && c != '\n') {
        }
    }
    return false;
}

}  // namespace

// Leaves the text at the first character after the digits, so calls can follow one another. A sign
// or the end of the text is a failure.
bool textNumber(HeaderText& text, bool comments, int64_t& value) {
    int c;
    while ((c = text.peek()) >= 0) {
        if (isBlank(c)) {
            text.next();
        } else if (comments && c == '#') {
            while ((c = text.next()) >= 0 && c != '\n') {
            }
        } else {
            break;
        }
    }
    if (c < '0' || c > '9') return false;
    value = 0;
    while ((c = text.peek()) >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        // Checking after every digit keeps the value at or below 2^40 before the next
        // multiplication, which therefore cannot overflow.
        if (value > (int64_t{1} << 40)) return false;
        text.next();
    }
    return true;
}

bool netpbmHeader(HeaderBytes& in, CABECALHO& header, bool opencv) {
    HeaderText text(in, 0);
    text.next();  // 'P'
    const int form = text.next();
    if (form == '7') return pamHeader(text, header);
    // Bitmaps have no maxval in their header, so the 1 stays and bitsOf gives 1 bit.
    int64_t cols, rows, maxval = 1;
    if (!textNumber(text, true, cols) || !textNumber(text, true, rows)) return false;
    // PFM leaves before the maxval is read: its third number is a scale that may be negative or
    // fractional, which textNumber would refuse.
    if (form == 'F' || form == 'f') return setClaim(header, "pfm", rows, cols, form == 'F' ? 3 : 1, 32, true);
    if (form != '1' && form != '4' && !textNumber(text, true, maxval)) return false;
    if (maxval < 1) return false;
    const bool bitmap = form == '1' || form == '4';
    const bool colour = form == '3' || form == '6';
    return setClaim(header, bitmap ? "pbm" : colour ? "ppm" : "pgm", rows, cols, colour ? 3 : 1, bitsOf(maxval),
                    opencv);
}

}  // namespace ocelo
