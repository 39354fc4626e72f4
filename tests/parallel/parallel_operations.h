// The operations that spread their work over OpenCV's pool, each on fixed
// operands large enough that the transforms are split into passes and the
// score rows into several bands, and giving the bytes of its results.
#pragma once

#include <complex>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <opencv2/core/core_c.h>

#include "common/random_images.h"
#include "ocelo.h"

namespace paralleltest {

using Bytes = std::vector<unsigned char>;

// Appends the raw object bytes of count elements, so count is in elements, not bytes: three floats
// add 12 bytes. Comparing such bytes is stricter than comparing values, as 0.0 and -0.0 are equal
// as floats but differ here.
template <class T>
void append(Bytes& out, const T* data, size_t count) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    out.insert(out.end(), p, p + count * sizeof(T));
}

// Relies on data() reaching total() elements in one unbroken run. The shape is not written out, so
// a 2 x 6 and a 3 x 4 image with the same elements give equal bytes.
template <class Image>
Bytes bytesOf(const Image& image) {
    Bytes out;
    append(out, image.data(), static_cast<size_t>(image.total()));
    return out;
}

template <class Stack>
Bytes bytesOfStack(Stack& stack) {
    Bytes out;
    // Each plane is read through its own data() pointer, so nothing here assumes that plane k + 1
    // follows plane k in memory.
    for (int k = 0; k < stack.planes(); ++k) append(out, stack(k).data(), static_cast<size_t>(stack(k).total()));
    return out;
}

// Operands in [-1, 1).
inline IMGFLT randomFloat(int rows, int cols, unsigned seed) { return testcommon::randomFloat(rows, cols, seed, -1.0f, 1.0f); }
inline IMGCPX randomComplex(int rows, int cols, unsigned seed) { return testcommon::randomComplex(rows, cols, seed, -1.0f, 1.0f); }
inline I3DCPX complexStack(int planes, int rows, int cols, unsigned seed) {
    return testcommon::randomComplexStack(planes, rows, cols, seed, -1.0f, 1.0f);
}

// Planes cut from the image itself, so that scores near 1 are common, and
// repeated planes (0 and 2; 1 and 7), so that ties decide template numbers,
// also between planes that different workers take.
inline I3DGRY templateStack(const IMGGRY& image, int rows, int cols, int planes) {
    // One origin (row, column) per plane, so planes may be at most 9. How many a caller asks for
    // decides which repeats it gets: one plane has none, three to seven planes have the pair 0 and
    // 2, eight or more have both pairs.
    const int origins[][2] = {{40, 60}, {150, 20}, {40, 60}, {200, 210}, {7, 250},
                              {90, 90}, {250, 5}, {150, 20}, {120, 180}};
    I3DGRY stack(planes, rows, cols);
    for (int k = 0; k < planes; ++k)
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) stack(k)(i, j) = image(origins[k][0] + i, origins[k][1] + j);
    return stack;
}

// The same planes as floats around a large offset, for the float forms.
inline I3DFLT floatStack(const I3DGRY& grey) {
    // Floats near 5e6 are 0.5 apart, so the steps of 0.25 are rounded: greys 0 and 1 both become
    // 5000000.0, 2 becomes 5000000.5 and 3 becomes 5000001.0.
    I3DFLT stack(grey.planes(), grey.rows(), grey.cols());
    for (int k = 0; k < grey.planes(); ++k)
        for (int p = 0; p < grey(k).total(); ++p) stack(k).data()[p] = 5e6f + 0.25f * grey(k).data()[p];
    return stack;
}

// Must keep the same offset and scale as floatStack. Equal greys then round to equal floats, and a
// template cut from the grey image still matches its origin exactly.
inline IMGFLT floatImage(const IMGGRY& grey) {
    IMGFLT image(grey.rows(), grey.cols());
    for (int p = 0; p < grey.total(); ++p) image.data()[p] = 5e6f + 0.25f * grey.data()[p];
    return image;
}

// Counted where (u + 2 v) mod 3 is not 0.
inline IMGGRY stripedMask(int rows, int cols) {
    // Row 0 runs 0, 255, 255, 0, ... and row 1 runs 255, 0, 255, ..., so the zeros lie on
    // diagonals and take a third of the pixels.
    IMGGRY mask(rows, cols);
    for (int u = 0; u < rows; ++u)
        for (int v = 0; v < cols; ++v) mask(u, v) = (u + 2 * v) % 3 != 0 ? 255 : 0;
    return mask;
}

// Takes over the matrix and releases it. The pointer is passed by value, so only the local copy is
// set to null and a caller must not use its own afterwards. A null matrix gives empty bytes, which
// the thread count test rejects.
inline Bytes matrixBytes(CvMat* m) {
    Bytes out;
    if (!m) return out;
    // The step is in bytes and data.ptr is a byte pointer, so append copies one whole row per
    // call. The cast keeps the row offset from overflowing an int.
    for (int i = 0; i < m->rows; ++i) append(out, m->data.ptr + static_cast<size_t>(i) * m->step, m->step);
    cvReleaseMat(&m);
    return out;
}

// The name becomes part of a GoogleTest parameter name, so it must be unique and hold only
// letters, digits and underscores. The test calls run twice and compares the results, so a run
// must not use up or change its operands.
struct Operation {
    std::string name;
    std::function<Bytes()> run;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of Operation; a
// failure then prints the name instead of raw bytes.
inline std::ostream& operator<<(std::ostream& out, const Operation& op) { return out << op.name; }

// The shared operands are built once here and captured by value, so the closures stay valid after
// the return. Nothing is computed until run is called, and so under the thread count set at that
// moment.
inline std::vector<Operation> operations() {
    const IMGGRY grey = testcommon::randomGrey(300, 283, 1);
    const IMGFLT real = randomFloat(300, 283, 2);
    const IMGFLT real_kernel = randomFloat(15, 15, 3);
    const IMGCPX complex_image = randomComplex(290, 270, 4);
    const IMGCPX complex_kernel = randomComplex(9, 12, 5);
    return {
        {"zkConvRealSame", [=] { return bytesOf(zkConv(real, real_kernel, 's')); }},
        {"zkConvRealFull", [=] { return bytesOf(zkConv(real, real_kernel, 'f')); }},
        {"zkConvRealValid", [=] { return bytesOf(zkConv(real, real_kernel, 'v')); }},
        {"zkConvComplexSame", [=] { return bytesOf(zkConv(complex_image, complex_kernel, 's')); }},
        {"zkConvDiretaSame", [=] { return bytesOf(zkConvDireta(real, real_kernel, 's')); }},
        {"zkConvDiretaFull", [=] { return bytesOf(zkConvDireta(real, real_kernel, 'f')); }},
        {"zkConvDiretaValid", [=] { return bytesOf(zkConvDireta(real, real_kernel, 'v')); }},
        // A small kernel takes the direct sums, a large one the transforms.
        {"zkConvAutoSmallKernel", [=] { return bytesOf(zkConvAuto(real, randomFloat(5, 4, 6), 's')); }},
        {"zkConvAutoLargeKernel", [=] { return bytesOf(zkConvAuto(real, randomFloat(81, 81, 7), 'f')); }},
        {"zkConvMatrixFull",
         [=]() mutable {
             // The headers only point at the captured pixels; they neither copy nor own them. The
             // captures come from const objects and stay const even in a mutable lambda, hence the
             // const_cast.
             CvMat a = cvMat(real.rows(), real.cols(), CV_32FC1, const_cast<float*>(real.data()));
             CvMat b = cvMat(15, 15, CV_32FC1, const_cast<float*>(real_kernel.data()));
             return matrixBytes(zkConv(&a, &b, 'f'));
         }},
        {"zkConvVComplex",
         [=] {
             // The captures are const here, while cvMat takes a writable pointer. These locals
             // provide one and must outlive the call, since the headers just refer to them.
             IMGCPX a = complex_image, b = complex_kernel;
             CvMat ma = cvMat(a.rows(), a.cols(), CV_32FC2, a.data());
             CvMat mb = cvMat(b.rows(), b.cols(), CV_32FC2, b.data());
             return matrixBytes(zkConvV(&ma, &mb));
         }},
        {"zkMultConvFull",
         [=] {
             const I3DCPX kernels = complexStack(3, 9, 12, 20);
             I3DCPX results;
             zkMultConv(complex_image, kernels, results, 'f');
             return bytesOfStack(results);
         }},
        {"zkMultConvSame",
         [=] {
             const I3DCPX kernels = complexStack(3, 16, 5, 30);
             I3DCPX results;
             zkMultConv(complex_image, kernels, results, 's');
             return bytesOfStack(results);
         }},
        {"zkMultConvManyKernels",
         [=] {
             // Nine kernels are more than the largest thread count tested, 8, whereas the stacks
             // of three above fall short of it.
             const I3DCPX kernels = complexStack(9, 7, 7, 50);
             I3DCPX results;
             zkMultConv(complex_image, kernels, results, 's');
             return bytesOfStack(results);
         }},
        {"zkMultConvV",
         [=] {
             const I3DCPX kernels = complexStack(3, 9, 12, 40);
             I3DCPX results;
             zkMultConvV(complex_image, kernels, results);
             return bytesOfStack(results);
         }},
        {"zkSpomf", [=] { return bytesOf(zkSpomf(complex_image, complex_kernel, 's')); }},
        {"zkNCC", [=] { return bytesOf(zkNCC(grey, testcommon::randomGrey(21, 17, 6), false)); }},
        {"zkNCCMask", [=] { return bytesOf(zkNCC(grey, templateStack(grey, 40, 36, 5)(3), true)); }},
        // Templates too tall for a band of their height per thread: the
        // bands are cut shorter as the threads grow.
        {"zkNCCTallTemplate", [=] { return bytesOf(zkNCC(grey, testcommon::randomGrey(120, 31, 7), false)); }},
        {"zkNCCFloatTallTemplate",
         [=] { return bytesOf(zkNCC(floatImage(grey), floatStack(templateStack(grey, 47, 9, 1))(0), false)); }},
        {"zkMultNCCTallTemplates",
         [=] {
             IMGFLT best;
             IMGSHT number;
             zkMultNCC(grey, templateStack(grey, 49, 20, 3), best, number, false, false);
             Bytes out = bytesOf(best);
             // The template numbers are compared as well as the scores. Planes 0 and 2 are
             // identical and score the same, so a tie settled differently would leave best
             // unchanged and show in number alone.
             const Bytes numbers = bytesOf(number);
             out.insert(out.end(), numbers.begin(), numbers.end());
             return out;
         }},
        {"zkMultNCCStack",
         [=] {
             IMGFLT best;
             IMGSHT number;
             zkMultNCC(grey, templateStack(grey, 20, 23, 5), best, number, false, false);
             Bytes out = bytesOf(best);
             const Bytes numbers = bytesOf(number);
             out.insert(out.end(), numbers.begin(), numbers.end());
             return out;
         }},
        {"zkMultNCCAbsoluteMask",
         [=] {
             IMGFLT best;
             IMGSHT number;
             // Nine planes bring in both repeated pairs, so ties between 1 and 7 count too.
             zkMultNCC(grey, templateStack(grey, 33, 8, 9), best, number, true, true);
             Bytes out = bytesOf(best);
             const Bytes numbers = bytesOf(number);
             out.insert(out.end(), numbers.begin(), numbers.end());
             return out;
         }},
        {"zkMultNCCOneTemplate",
         [=] {
             I3DGRY one(1, 21, 17);
             // The same size and seed as the template of zkNCC above, here passed as a stack of
             // one plane.
             one(0) = testcommon::randomGrey(21, 17, 6);
             IMGFLT best;
             IMGSHT number;
             zkMultNCC(grey, one, best, number, false, false);
             return bytesOf(best);
         }},
        {"zkNCCFloat", [=] { return bytesOf(zkNCC(floatImage(grey), floatStack(templateStack(grey, 21, 17, 6))(5), false)); }},
        {"zkNCCFloatMask",
         [=] { return bytesOf(zkNCC(floatImage(grey), floatStack(templateStack(grey, 40, 36, 5))(3), true)); }},
        {"zkMultNCCFloatStack",
         [=] {
             IMGFLT best;
             IMGSHT number;
             zkMultNCC(floatImage(grey), floatStack(templateStack(grey, 33, 8, 9)), best, number, true, false);
             Bytes out = bytesOf(best);
             const Bytes numbers = bytesOf(number);
             out.insert(out.end(), numbers.begin(), numbers.end());
             return out;
         }},
        {"zkMultNCCFloatOneTemplate",
         [=] {
             IMGFLT best;
             IMGSHT number;
             zkMultNCC(floatImage(grey), floatStack(templateStack(grey, 20, 23, 1)), best, number, false, true);
             return bytesOf(best);
         }},
        {"zkNCCMascara",
         [=] { return bytesOf(zkNCCMascara(grey, templateStack(grey, 31, 25, 5)(4), stripedMask(31, 25))); }},
        {"zkNCCMascaraFloat",
         [=] {
             // The mask is built with the template's own size, 24 x 30; change the two together.
             return bytesOf(zkNCCMascara(floatImage(grey), floatStack(templateStack(grey, 24, 30, 5))(1),
                                         stripedMask(24, 30)));
         }},
        {"zkHouCir",
         [=] {
             IMGBIN mask(grey.rows(), grey.cols());
             // Set explicitly, so the votes do not depend on what a new mask happens to hold.
             mask.fill(true);
             I3DFLT votes;
             zkHouCir(grey, mask, votes, 3, 5, 24, 1, 1);
             return bytesOfStack(votes);
         }},
    };
}

}  // namespace paralleltest
