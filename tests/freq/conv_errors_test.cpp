// The reports of zkConv (matrix and image forms) and zkConvV, their order, and
// what each call leaves after a report: every call runs once under the
// default handler (Erro thrown) and once under a handler that returns.
#include <gtest/gtest.h>

#include <vector>

#include "freq/freq_support.h"

namespace {

using namespace freqtest;

// Reports are compared as exact strings, so these texts must match the library's character for
// character. The type and emptiness texts name zkConv but are expected from zkConvV as well, and
// the size text from the image form of zkConv in mode 'v'.
const char kBadType[] = "Erro zkConv: tipo de matriz invalido";
const char kBadMode[] = "Erro: Modo invalido";
const char kEmpty[] = "Erro zkConv: matriz vazia";
const char kSmaller[] = "Erro zkConvV: A menor que B";
const char kImageBadMode[] = "Erro: zkConv modo invalido";

// zkConv on fresh matrices ar x ac of type ta and br x bc of type tb.
FailingCall matrixConv(const char* name, const char* message, int ar, int ac, int ta, int br, int bc, int tb,
                       char mode) {
    // Everything is captured by value because the lambda runs after this function has returned,
    // and runs twice. Each run builds its own operands, and their owners release them even when
    // Erro is thrown out of the call.
    return {name, message, [=] {
                OwnedMat a = onesMat(ar, ac, ta), b = onesMat(br, bc, tb);
                return isNull(zkConv(a.get(), b.get(), mode));
            }};
}

FailingCall validConv(const char* name, const char* message, int ar, int ac, int ta, int br, int bc, int tb) {
    return {name, message, [=] {
                OwnedMat a = onesMat(ar, ac, ta), b = onesMat(br, bc, tb);
                return isNull(zkConvV(a.get(), b.get()));
            }};
}

// Image is IMGFLT or IMGCPX. The element type is fixed by the class, so the image forms have no
// type report to test, and failure shows as a 0 x 0 image instead of a null matrix.
template <class Image>
FailingCall imageConv(const char* name, const char* message, int ar, int ac, int br, int bc, char mode) {
    return {name, message, [=] {
                Image a(ar, ac), b(br, bc);
                a.fill(1.0f);
                b.fill(1.0f);
                return isEmptyImage(zkConv(a, b, mode));
            }};
}

TEST(ConvMatrixErrors, TypeThenModeThenEmptiness) {
    const int R = CV_32FC1, C = CV_32FC2, D = CV_64FC1;
    // Rows with two faults fix the order of the checks: real with complex and letter 'x' must give
    // the type text alone, since the recording run accepts exactly one report.
    std::vector<FailingCall> calls = {
        matrixConv("real with complex", kBadType, 4, 4, R, 2, 2, C, 'f'),
        matrixConv("complex with real", kBadType, 4, 4, C, 2, 2, R, 's'),
        matrixConv("double matrices", kBadType, 4, 4, D, 2, 2, D, 'v'),
        matrixConv("wrong letter F", kBadMode, 4, 4, R, 2, 2, R, 'F'),
        matrixConv("letter zero", kBadMode, 4, 4, C, 2, 2, C, '\0'),
        matrixConv("wrong types and letter report the type only", kBadType, 4, 4, R, 2, 2, C, 'x'),
        matrixConv("empty with wrong type reports the type", kBadType, 0, 0, R, 2, 2, C, 'f'),
        matrixConv("empty with wrong letter reports the letter", kBadMode, 0, 0, R, 2, 2, R, 'S'),
    };
    // Emptiness is reached only with matching types and a good letter, hence the three valid
    // modes. One empty operand is enough, on either side. onesMat makes zero-size matrices only as
    // real or complex floats, so an empty double matrix can't be requested here.
    for (char mode : {'f', 's', 'v'}) {
        calls.push_back(matrixConv("empty A", kEmpty, 0, 0, R, 2, 2, R, mode));
        calls.push_back(matrixConv("A without rows", kEmpty, 0, 5, C, 2, 2, C, mode));
        calls.push_back(matrixConv("B without columns", kEmpty, 4, 4, R, 3, 0, R, mode));
    }
    for (const FailingCall& c : calls) expectFailsInBothErroModes(c);
}

TEST(ConvValidErrors, SizeThenTypeThenEmptiness) {
    const int R = CV_32FC1, C = CV_32FC2, D = CV_64FC1;
    // One dimension too large is enough: 4 x 1 against 3 x 3 fails on rows although its column
    // fits. Two operands without rows have equal sizes, so they pass the size check and reach the
    // emptiness report.
    const FailingCall calls[] = {
        validConv("B taller", kSmaller, 3, 3, R, 4, 1, R),
        validConv("B wider", kSmaller, 3, 5, C, 2, 6, C),
        validConv("size reported before type", kSmaller, 3, 3, R, 4, 1, C),
        validConv("real with complex", kBadType, 5, 5, R, 3, 3, C),
        validConv("double matrices", kBadType, 5, 5, D, 3, 3, D),
        validConv("empty B", kEmpty, 5, 5, R, 0, 0, R),
        validConv("both without rows", kEmpty, 0, 3, C, 0, 3, C),
    };
    for (const FailingCall& c : calls) expectFailsInBothErroModes(c);
}

TEST(ConvImageErrors, ValidModeNeedsALargerImageAndOtherLettersAreRefused) {
    // Each size case exceeds A in one dimension only, as 4 x 2 does against 3 x 8. The empty
    // operands use 'f' and 's', where no size rule comes first.
    const FailingCall calls[] = {
        imageConv<IMGFLT>("float, B taller", kSmaller, 3, 8, 4, 2, 'v'),
        imageConv<IMGFLT>("float, B wider", kSmaller, 8, 3, 2, 4, 'v'),
        imageConv<IMGCPX>("complex, B taller", kSmaller, 3, 8, 4, 2, 'v'),
        imageConv<IMGCPX>("complex, B wider", kSmaller, 8, 3, 2, 4, 'v'),
        imageConv<IMGFLT>("float, letter F", kImageBadMode, 5, 5, 2, 2, 'F'),
        imageConv<IMGFLT>("float, letter x", kImageBadMode, 5, 5, 2, 2, 'x'),
        imageConv<IMGFLT>("float, letter zero", kImageBadMode, 5, 5, 2, 2, '\0'),
        imageConv<IMGCPX>("complex, letter F", kImageBadMode, 5, 5, 2, 2, 'F'),
        imageConv<IMGCPX>("complex, letter x", kImageBadMode, 5, 5, 2, 2, 'x'),
        imageConv<IMGCPX>("complex, letter zero", kImageBadMode, 5, 5, 2, 2, '\0'),
        imageConv<IMGFLT>("float, empty A", kEmpty, 0, 0, 2, 2, 'f'),
        imageConv<IMGCPX>("complex, empty B", kEmpty, 4, 4, 0, 0, 's'),
    };
    for (const FailingCall& c : calls) expectFailsInBothErroModes(c);
}

}  // namespace
