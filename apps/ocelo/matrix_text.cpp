// The text is read a character at a time and never a line at a time: a
// line may be any length, so only the field being read is held, and each
// number is stored as soon as its field ends.
#include "matrix_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "args.h"
#include "sniff.h"

namespace cli {

namespace {

constexpr int kEnd = std::char_traits<char>::eof();
constexpr size_t kSignatureBytes = 64;

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\r'; }
bool endsLine(int c) { return c == '\n' || c == kEnd; }

// The bytes of a stream, after the few already taken from it. A file
// buffer throws when a read fails (a directory, an I/O error): that ends
// the bytes, and failed() tells it.
class Bytes {
public:
    Bytes(std::streambuf* source, std::string taken) : source_(source), taken_(std::move(taken)) {}

    int next() {
        if (at_ < taken_.size()) return static_cast<unsigned char>(taken_[at_++]);
        if (!source_) return kEnd;
        try {
            return source_->sbumpc();
        } catch (const std::exception&) {
            source_ = nullptr;
            failed_ = true;
            return kEnd;
        }
    }

    bool failed() const { return failed_; }

private:
    std::streambuf* source_;
    std::string taken_;
    size_t at_ = 0;
    bool failed_ = false;
};

// The first character of a line that is not blank.
int firstOfLine(Bytes& bytes) {
    int c = bytes.next();
    while (isBlank(c)) c = bytes.next();
    return c;
}

// Reads on to the line's end from `c`.
void skipLine(Bytes& bytes, int c) {
    while (!endsLine(c)) c = bytes.next();
}

bool toNumber(const std::string& field, double& value) {
    if (field.empty()) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(field.c_str(), &end);
    // The whole field: a NUL inside it ends strtod's reading, not the field.
    return end == field.c_str() + field.size() && errno != ERANGE;
}

// A field as a message quotes it: control characters as '?'.
std::string quoted(std::string field) {
    for (char& c : field) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return "'" + field + "'";
}

std::string numbersText(size_t n) { return std::to_string(n) + (n == 1 ? " number" : " numbers"); }

// The numbers read so far, in blocks, so that growing never copies them
// nor holds room for twice as many.
class Numbers {
public:
    size_t size() const { return size_; }

    void push(float value) {
        if (size_ % kBlock == 0) {
            blocks_.emplace_back();
            blocks_.back().reserve(std::min(kBlock, std::max<size_t>(size_, 64)));
        }
        blocks_.back().push_back(value);
        ++size_;
    }

    void copyTo(float* out) const {
        for (const std::vector<float>& block : blocks_) out = std::copy(block.begin(), block.end(), out);
    }

private:
    static constexpr size_t kBlock = size_t{1} << 16;
    std::vector<std::vector<float>> blocks_;
    size_t size_ = 0;
};

// The matrix as its lines arrive. A line's fields are separated by commas
// once it has one, else by runs of blanks; which it is shows only at its
// first comma, so both readings are kept up to there: the blank-separated
// word, taken as a field as soon as it ends, and the text since the line's
// start, which becomes the first comma-separated field.
class MatrixReader {
public:
    explicit MatrixReader(std::string shown) : shown_(std::move(shown)) {}

    // The line whose first character that is not blank is `c` (neither a
    // line's end nor a #), up to and including its end.
    void readLine(Bytes& bytes, int c) {
        startLine();
        for (; !endsLine(c); c = bytes.next()) {
            if (c == ',') {
                comma();
            } else if (isBlank(c)) {
                blank(static_cast<char>(c));
            } else {
                character(static_cast<char>(c));
            }
        }
        endLine();
    }

    void nextLineNumber() { ++line_; }

    IMGFLT matrix() const {
        if (rows_ == 0) throw Failure(shown_ + ": no numbers in the file");
        IMGFLT result;
        result.resizeUninitialised(rows_, static_cast<int>(cols_));
        numbers_.copyTo(result.data());
        return result;
    }

private:
    [[noreturn]] void refuse(const std::string& why) const {
        throw Failure(shown_ + " line " + std::to_string(line_) + ": " + why);
    }

    [[noreturn]] void refuseLongField() const {
        refuse("a field longer than " + std::to_string(kLongestMatrixField) + " characters is not a number");
    }

    void startLine() {
        commas_ = false;
        fields_ = 0;
        words_ = 0;
        word_.clear();
        field_.clear();
        blanks_.clear();
        blank_count_ = 0;
        field_too_long_ = false;
        bad_.clear();
        has_bad_ = false;
    }

    void character(char c) {
        if (word_.size() == kLongestMatrixField) refuseLongField();
        word_ += c;
        if (!field_too_long_) {
            // Blanks between two characters of a field are part of it.
            const size_t joined = field_.empty() ? 0 : blank_count_;
            if (field_.size() + joined + 1 > kLongestMatrixField) {
                if (commas_) refuseLongField();
                // Before a comma the words may yet be fields of their own.
                field_too_long_ = true;
            } else {
                if (joined > 0) field_ += blanks_;
                field_ += c;
            }
        }
        blanks_.clear();
        blank_count_ = 0;
    }

    // Blanks are kept only as far as a field could take them; more of them
    // make it too long only if a character follows.
    void blank(char c) {
        endWord();
        if (field_.empty()) return;
        if (blanks_.size() < kLongestMatrixField) blanks_ += c;
        ++blank_count_;
    }

    void comma() {
        endWord();
        if (commas_) {
            endField();
        } else {
            commas_ = true;
            // One word before the comma is the first field already; none
            // is an empty field, and several one field with blanks inside.
            if (words_ != 1) {
                if (field_too_long_) refuseLongField();
                fields_ = 1;
                bad_ = field_;
                has_bad_ = true;
            }
        }
        field_.clear();
        blanks_.clear();
        blank_count_ = 0;
        field_too_long_ = false;
    }

    void endWord() {
        if (word_.empty()) return;
        if (!commas_) {
            take(word_);
            ++words_;
        }
        word_.clear();
    }

    void endField() {
        if (field_too_long_) refuseLongField();
        take(field_);
    }

    void take(const std::string& field) {
        double value = 0;
        if (!toNumber(field, value)) {
            if (!has_bad_) bad_ = field;
            has_bad_ = true;
        } else if (rows_ == 0 || fields_ < cols_) {
            // A longer row than the first is only counted, for the message.
            if (numbers_.size() == kMostMatrixNumbers) {
                refuse("too large a matrix: more than " + std::to_string(kMostMatrixNumbers) + " numbers");
            }
            numbers_.push(static_cast<float>(value));
        }
        ++fields_;
    }

    void endLine() {
        endWord();
        if (commas_) endField();
        if (rows_ > 0 && fields_ != cols_) {
            throw Failure(shown_ + " line " + std::to_string(line_) + " has " + numbersText(fields_) +
                          ", but the first row has " + numbersText(cols_));
        }
        if (has_bad_) refuse(quoted(bad_) + " is not a number");
        if (rows_ == 0) cols_ = fields_;
        if (++rows_ > kMostMatrixRows) {
            refuse("too large a matrix: more than " + std::to_string(kMostMatrixRows) + " rows");
        }
    }

    const std::string shown_;
    int line_ = 1;
    int rows_ = 0;
    size_t cols_ = 0;
    Numbers numbers_;

    // The line being read.
    bool commas_ = false;
    size_t fields_ = 0;
    size_t words_ = 0;       // blank-separated words before the first comma
    std::string word_;       // the blank-separated word being read
    std::string field_;      // the text since the line's start or its last comma, without blanks at either end
    std::string blanks_;     // blanks after field_, which a character joins to it
    size_t blank_count_ = 0;  // how many there are, of which blanks_ keeps up to the cap
    bool field_too_long_ = false;
    std::string bad_;        // the line's first field that is not a number
    bool has_bad_ = false;
};

}  // namespace

bool looksLikeMatrixText(std::istream& in) {
    std::string head(kSignatureBytes, '\0');
    in.read(&head[0], static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    if (in.bad()) return false;
    if (formatOfBytes(reinterpret_cast<const unsigned char*>(head.data()), head.size())) return false;
    Bytes bytes(in.rdbuf(), std::move(head));
    for (;;) {
        int c = firstOfLine(bytes);
        if (c == kEnd) return false;
        if (c == '\n') continue;
        if (c == '#') {
            skipLine(bytes, c);
            continue;
        }
        std::string word;
        for (; !endsLine(c) && !isBlank(c) && c != ','; c = bytes.next()) {
            if (word.size() == kLongestMatrixField) return false;
            word += static_cast<char>(c);
        }
        double value = 0;
        return toNumber(word, value);
    }
}

bool looksLikeMatrixText(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return in && looksLikeMatrixText(in);
}

IMGFLT readMatrixText(std::istream& in, const std::string& shown) {
    Bytes bytes(in.rdbuf(), "");
    MatrixReader reader(shown);
    for (;;) {
        const int c = firstOfLine(bytes);
        if (c == kEnd) break;
        if (c == '#') {
            skipLine(bytes, c);
        } else if (c != '\n') {
            reader.readLine(bytes, c);
        }
        reader.nextLineNumber();
    }
    if (bytes.failed()) throw Failure("cannot read " + shown);
    return reader.matrix();
}

IMGFLT readMatrixText(const std::string& name, const std::string& shown) {
    std::ifstream in(name, std::ios::binary);
    if (!in) throw Failure("cannot read " + shown);
    return readMatrixText(in, shown);
}

}  // namespace cli
