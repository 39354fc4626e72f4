// Every operation refuses, through erro, work whose estimate passes the
// memory limit, leaving its result and the caller's outputs as they were,
// and does the work once the limit reaches the estimate.
#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/cv_owners.h"
#include "common/erro_scopes.h"
#include "common/random_images.h"
#include "common/scratch_dir.h"
#include "ocelo.h"

namespace {

using testcommon::OwnedIpl;
using testcommon::OwnedMat;
using testcommon::randomBinary;
using testcommon::randomColour;
using testcommon::randomComplex;
using testcommon::randomComplexStack;
using testcommon::randomFloat;
using testcommon::randomGrey;
using testcommon::randomGreyStack;
using testcommon::RecordErros;
using testcommon::ScratchDir;

// What a call left: a result of the expected size, or the outputs exactly
// as they were before it.
struct Outcome {
    // Judged by size or by a non-null result, not by values, so a wrong but well-sized result
    // still counts as produced.
    bool produced;
    // Separate from produced because a call could fail both ways, for example by resizing an
    // output before giving up; such a call leaves both flags false.
    bool untouched;
};

// One entry of the tables that expectRefusedThenDone works through. It asks for the estimate once,
// then calls run twice, first with the limit one byte short and then with the limit equal to the
// estimate.
struct OperationCase {
    // Goes into the failure trace, so it tells variants of one operation apart by mode, pixel type
    // or file.
    std::string name;
    std::string operation;  // as the report names it
    // A function rather than a number, so the figure is worked out when the case is checked and
    // not when the table is built.
    std::function<uint64_t()> estimate;
    // Must build its own outputs on every call, since the second run has to start from the same
    // state as the first. Inputs are captured by copy, because the locals of the building function
    // are gone by then.
    std::function<Outcome()> run;
};

// Outputs start as this image, so that a refusal is seen to leave them.
template <class Image, class Value>
Image sentinel(const Value& value) {
    // 3 x 2 is a size that no case expects of a finished result, so the dimensions alone tell a
    // kept output from a new one.
    Image image(3, 2);
    image.fill(value);
    return image;
}

// True if the image still has both the size and the values of the expected one.
template <class Image>
bool isSentinel(const Image& image, const Image& expected) {
    // The sizes must be compared first: the loops run over the image's own dimensions and index
    // the expected one with them, so a larger image would read past its end.
    if (image.rows() != expected.rows() || image.cols() != expected.cols()) return false;
    for (int i = 0; i < image.rows(); ++i)
        for (int j = 0; j < image.cols(); ++j)
            if (!(image(i, j) == expected(i, j))) return false;
    return true;
}

// An operation whose result comes back by value: refused, it is empty.
template <class Image>
Outcome byValue(const Image& result, int rows, int cols) {
    // The expected sizes are non-zero, so the two flags cannot both be true. A result of any other
    // size sets neither and fails both runs.
    return {result.rows() == rows && result.cols() == cols, result.rows() == 0 && result.cols() == 0};
}

// Builds the table of computing operations. Some entries run an operation while the table is being
// built, so it must be called with a limit that lets them through.
std::vector<OperationCase> computeCases() {
    const IMGFLT fa = randomFloat(40, 50, 1, -1, 1), fb = randomFloat(7, 9, 2, -1, 1);
    const IMGCPX ca = randomComplex(40, 50, 3, -1, 1), cb = randomComplex(7, 9, 4, -1, 1);
    const IMGGRY scene = randomGrey(60, 70, 5), patch = randomGrey(9, 11, 6);
    const I3DGRY patches = randomGreyStack(5, 9, 11, 7);
    const I3DCPX kernels = randomComplexStack(4, 7, 9, 8, -1, 1);
    const IMGBIN edges = randomBinary(60, 70, 9);
    const IMGCOR photo = randomColour(60, 70, 10);
    std::vector<OperationCase> cases;
    {
        // A kernel large enough that zkConvAuto takes the transforms.
        const IMGFLT big = randomFloat(300, 300, 11, -1, 1), wide = randomFloat(101, 101, 12, -1, 1);
        // The full mode gives 300 + 101 - 1 = 400 on each side. The report is expected under
        // zkConv, not zkConvAuto, which is why the label and the operation differ here and in the
        // direct forms below.
        cases.push_back({"zkConvAuto transforms f", "zkConv",
                         [] { return zkMemoriaConvAuto(300, 300, 101, 101, 'f', false); },
                         [=] { return byValue(zkConvAuto(big, wide, 'f'), 400, 400); }});
    }
    for (char mode : {'f', 's', 'v'}) {
        // Holds the result of the current mode, whichever it is, and serves only for its size,
        // which every form below shares because the inputs are all 40 x 50 and 7 x 9. Were this
        // call refused, the expected size would be 0 x 0 and an empty result would count as
        // produced.
        const IMGFLT expected_f = zkConv(fa, fb, mode);
        const std::string m(1, mode);
        cases.push_back({"zkConv real " + m, "zkConv", [=] { return zkMemoriaConv(40, 50, 7, 9, mode, false); },
                         [=] { return byValue(zkConv(fa, fb, mode), expected_f.rows(), expected_f.cols()); }});
        // Same shapes as the real case, so the same expected size holds; only the estimate's last
        // argument changes.
        cases.push_back({"zkConv complex " + m, "zkConv", [=] { return zkMemoriaConv(40, 50, 7, 9, mode, true); },
                         [=] { return byValue(zkConv(ca, cb, mode), expected_f.rows(), expected_f.cols()); }});
        cases.push_back({"zkConv matrices " + m, "zkConv",
                         [=] { return zkMemoriaConv(40, 50, 7, 9, mode, false); },
                         [=] {
                             // The captured images are const while cvMat takes a plain void
                             // pointer, so the call works on local copies. The headers do not own
                             // the pixels, so the copies must outlive the call.
                             IMGFLT a = fa, b = fb;
                             CvMat ma = cvMat(40, 50, CV_32FC1, a.data()), mb = cvMat(7, 9, CV_32FC1, b.data());
                             OwnedMat result(zkConv(&ma, &mb, mode));
                             // A refusal shows as a null pointer here, so the two flags are
                             // opposites and the size is not looked at.
                             return Outcome{static_cast<bool>(result), !result};
                         }});
        cases.push_back({"zkConvDireta " + m, "zkConv", [=] { return zkMemoriaConvDireta(40, 50, 7, 9, mode); },
                         [=] { return byValue(zkConvDireta(fa, fb, mode), expected_f.rows(), expected_f.cols()); }});
        cases.push_back({"zkConvAuto direct " + m, "zkConv",
                         [=] { return zkMemoriaConvAuto(40, 50, 7, 9, mode, false); },
                         [=] { return byValue(zkConvAuto(fa, fb, mode), expected_f.rows(), expected_f.cols()); }});
        cases.push_back({"zkMultConv " + m, "zkMultConv",
                         [=] { return zkMemoriaMultConv(40, 50, 4, 7, 9, mode); },
                         [=] {
                             // Two planes to start with, against the four that the four kernels
                             // give, so the plane count tells the outcomes apart.
                             I3DCPX results(2, 3, 2);
                             zkMultConv(ca, kernels, results, mode);
                             return Outcome{results.planes() == 4, results.planes() == 2 && results.rows() == 3};
                         }});
        cases.push_back({"zkSpomf images " + m, "zkSpomf", [=] { return zkMemoriaSpomf(40, 50, 7, 9, mode); },
                         [=] { return byValue(zkSpomf(ca, cb, mode), expected_f.rows(), expected_f.cols()); }});
    }
    cases.push_back({"zkConvV", "zkConvV", [] { return zkMemoriaConvV(40, 50, 7, 9, false); }, [=] {
                         IMGFLT a = fa, b = fb;
                         CvMat ma = cvMat(40, 50, CV_32FC1, a.data()), mb = cvMat(7, 9, CV_32FC1, b.data());
                         // No mode argument here, so this case stands outside the loop over the
                         // modes; the null check works as in the matrix form of zkConv.
                         OwnedMat result(zkConvV(&ma, &mb));
                         return Outcome{static_cast<bool>(result), !result};
                     }});
    cases.push_back({"zkMultConvV", "zkMultConvV", [] { return zkMemoriaMultConvV(40, 50, 4, 7, 9); }, [=] {
                         // Again two planes before and four after.
                         I3DCPX results(2, 3, 2);
                         zkMultConvV(ca, kernels, results);
                         return Outcome{results.planes() == 4, results.planes() == 2 && results.rows() == 3};
                     }});
    cases.push_back({"zkNCC", "zkNCC", [] { return zkMemoriaNCC(60, 70, 9, 11); },
                     [=] { return byValue(zkNCC(scene, patch, false), 60, 70); }});
    // The stack is filled from patches, which holds five planes, so a count above 5 would read
    // past it.
    for (int planes : {1, 5}) {
        cases.push_back({"zkMultNCC " + std::to_string(planes), "zkMultNCC",
                         [=] { return zkMemoriaMultNCC(60, 70, planes, 9, 11); }, [=] {
                             I3DGRY stack(planes, 9, 11);
                             for (int k = 0; k < planes; ++k) stack(k) = patches(k);
                             IMGFLT best = sentinel<IMGFLT>(7.0f);
                             // The braces give a value of the element type, so the template
                             // deduces int16_t and not int.
                             IMGSHT which = sentinel<IMGSHT>(int16_t{7});
                             zkMultNCC(scene, stack, best, which, true, false);
                             // Both outputs must be kept for the call to count as untouched:
                             // writing one of them before refusing fails the case.
                             return Outcome{best.rows() == 60 && which.rows() == 60,
                                            isSentinel(best, sentinel<IMGFLT>(7.0f)) &&
                                                isSentinel(which, sentinel<IMGSHT>(int16_t{7}))};
                         }});
    }
    const IMGFLT real_scene = randomFloat(60, 70, 11, 5e6, 5.1e6), real_patch = randomFloat(9, 11, 12, 5e6, 5.1e6);
    IMGGRY holes(9, 11);
    // Zero at each fourth element in storage order: k = 0, 4, ... 96, which is 25 zeros among the
    // 99 elements. Rows are 11 wide, not a multiple of 4, so the zeros shift from one row to the
    // next.
    for (int k = 0; k < holes.total(); ++k) holes.data()[k] = k % 4 != 0;
    cases.push_back({"zkNCC float", "zkNCC", [] { return zkMemoriaNCC(60, 70, 9, 11, true); },
                     [=] { return byValue(zkNCC(real_scene, real_patch, false), 60, 70); }});
    for (int planes : {1, 5}) {
        cases.push_back({"zkMultNCC float " + std::to_string(planes), "zkMultNCC",
                         [=] { return zkMemoriaMultNCC(60, 70, planes, 9, 11, true); }, [=] {
                             I3DFLT stack(planes, 9, 11);
                             // The third argument changes with k, so the planes are not all made
                             // from the same arguments.
                             for (int k = 0; k < planes; ++k) stack(k) = randomFloat(9, 11, 13 + k, 0, 1);
                             IMGFLT best = sentinel<IMGFLT>(7.0f);
                             IMGSHT which = sentinel<IMGSHT>(int16_t{7});
                             zkMultNCC(real_scene, stack, best, which, true, false);
                             return Outcome{best.rows() == 60 && which.rows() == 60,
                                            isSentinel(best, sentinel<IMGFLT>(7.0f)) &&
                                                isSentinel(which, sentinel<IMGSHT>(int16_t{7}))};
                         }});
    }
    cases.push_back({"zkNCCMascara grey", "zkNCCMascara", [] { return zkMemoriaNCCMascara(60, 70, 9, 11, false); },
                     [=] { return byValue(zkNCCMascara(scene, patch, holes), 60, 70); }});
    cases.push_back({"zkNCCMascara float", "zkNCCMascara", [] { return zkMemoriaNCCMascara(60, 70, 9, 11, true); },
                     [=] { return byValue(zkNCCMascara(real_scene, real_patch, holes), 60, 70); }});
    // A prepared template checks its own making, then each call on its own
    // figure (the object made beforehand, within the default limit).
    for (const bool masked : {false, true}) {
        for (const bool real : {false, true}) {
            const std::string form = std::string(real ? "float" : "grey") + (masked ? " masked" : "");
            // Shared by the two cases below: the first calls it inside run, under the lowered
            // limit, and the second calls it at once, while the table is being built.
            const auto make = [=] {
                if (masked) return real ? MODELO_NCC(real_patch, holes, 60, 70) : MODELO_NCC(patch, holes, 60, 70);
                return real ? MODELO_NCC(real_patch, 60, 70, false) : MODELO_NCC(patch, 60, 70, false);
            };
            cases.push_back({"MODELO_NCC " + form, "MODELO_NCC",
                             [=] { return zkMemoriaModeloNCC(60, 70, 9, 11, real, masked); }, [=] {
                                 // The making itself is what gets refused here, and a refused
                                 // object reports itself empty.
                                 const MODELO_NCC prepared = make();
                                 return Outcome{!prepared.empty(), prepared.empty()};
                             }});
            // Made now, so that the lowered limit of the case applies to the ncc call alone. The
            // shared pointer lets copies of the lambda use this one object and keeps it alive as
            // long as the table.
            const auto prepared = std::make_shared<MODELO_NCC>(make());
            cases.push_back({"MODELO_NCC::ncc " + form, "MODELO_NCC",
                             [=] { return zkMemoriaModeloNCCCena(60, 70, 9, 11, real, masked); }, [=] {
                                 // The scene must be of the same pixel type as the template the
                                 // object was made from, hence the choice on the same flag.
                                 return byValue(real ? prepared->ncc(real_scene) : prepared->ncc(scene), 60, 70);
                             }});
        }
    }
    for (const bool real : {false, true}) {
        cases.push_back({std::string("zkMultNCCMascara ") + (real ? "float" : "grey"), "zkMultNCCMascara",
                         [=] { return zkMemoriaMultNCCMascara(60, 70, 3, 9, 11, real); }, [=] {
                             IMGFLT best = sentinel<IMGFLT>(7.0f);
                             IMGSHT which = sentinel<IMGSHT>(int16_t{7});
                             // The two pixel types need stacks of different types, so the call is
                             // written out in each branch, while the outputs and their check are
                             // shared.
                             if (real) {
                                 I3DFLT stack(3, 9, 11);
                                 for (int k = 0; k < 3; ++k) stack(k) = real_patch;
                                 zkMultNCCMascara(real_scene, stack, holes, best, which, true);
                             } else {
                                 I3DGRY stack(3, 9, 11);
                                 for (int k = 0; k < 3; ++k) stack(k) = patch;
                                 zkMultNCCMascara(scene, stack, holes, best, which, true);
                             }
                             return Outcome{best.rows() == 60 && which.rows() == 60,
                                            isSentinel(best, sentinel<IMGFLT>(7.0f)) &&
                                                isSentinel(which, sentinel<IMGSHT>(int16_t{7}))};
                         }});
    }
    // The result covers only the positions where the template fits whole: 60 - 9 + 1 = 52 rows and
    // 70 - 11 + 1 = 60 columns.
    cases.push_back({"zkMatchTemplate grey", "zkMatchTemplate",
                     [] { return zkMemoriaMatchTemplate(60, 70, 9, 11, false); },
                     [=] { return byValue(zkMatchTemplate(scene, patch, 5), 52, 60); }});
    // By the same count, 40 - 7 + 1 = 34 and 50 - 9 + 1 = 42.
    cases.push_back({"zkMatchTemplate float", "zkMatchTemplate",
                     [] { return zkMemoriaMatchTemplate(40, 50, 7, 9, true); },
                     [=] { return byValue(zkMatchTemplate(fa, fb, 5), 34, 42); }});
    cases.push_back({"zkHouCir", "zkHouCir", [=] {
                         // The estimate depends on how many pixels of the edge image are set, so
                         // they are counted here; get gives 0 or 1 for each.
                         int64_t set = 0;
                         for (int i = 0; i < 60; ++i)
                             for (int j = 0; j < 70; ++j) set += edges.get(i, j);
                         return zkMemoriaHouCir(60, 70, 5, 20, 1, set);
                     },
                     [=] {
                         I3DFLT votes(2, 3, 2);
                         votes.fill(7.0f);
                         zkHouCir(scene, edges, votes, 3, 5, 20, 1, 1);
                         // The range 5 to 20, both ends counted, gives 20 - 5 + 1 = 16 planes. For
                         // a refusal the plane count and the values of the second plane are
                         // compared.
                         return Outcome{votes.planes() == 16 && votes.rows() == 60,
                                        votes.planes() == 2 && isSentinel(votes(1), sentinel<IMGFLT>(7.0f))};
                     }});
    cases.push_back({"zkGradiente", "zkGradiente", [] { return zkMemoriaGradiente(60, 70); },
                     [=] { return byValue(zkGradiente(scene, 3), 60, 70); }});
    // The 2.0 given to the estimate must match the one given to the call, or the limit would be
    // set for other work.
    cases.push_back({"zkConvGauss grey", "zkConvGauss", [] { return zkMemoriaConvGauss(60, 70, 2.0, false); },
                     [=] { return byValue(zkConvGauss(scene, 2.0), 60, 70); }});
    cases.push_back({"zkConvGauss float", "zkConvGauss", [] { return zkMemoriaConvGauss(40, 50, 2.0, true); },
                     [=] { return byValue(zkConvGauss(fa, 2.0), 40, 50); }});
    cases.push_back({"zkCanny", "zkCanny", [] { return zkMemoriaCanny(60, 70); },
                     [=] { return byValue(zkCanny(scene, 50, 150, 3), 60, 70); }});
    // Each side is halved: 60 to 30 and 70 to 35.
    cases.push_back({"pyrdown grey", "pyrdown", [] { return zkMemoriaPyrdown(60, 70, false); },
                     [=] { return byValue(pyrdown(scene), 30, 35); }});
    cases.push_back({"pyrdown colour", "pyrdown", [] { return zkMemoriaPyrdown(60, 70, true); },
                     [=] { return byValue(pyrdown(photo), 30, 35); }});
    cases.push_back({"piramide grey", "piramide", [] { return zkMemoriaPiramide(60, 70, false); }, [=] {
                         IMGGRY layout = sentinel<IMGGRY>(uint8_t{7});
                         // The layout and the list of boxes are both outputs, so both start with
                         // known content: a 3 x 2 image and a single box.
                         std::vector<BOX> boxes(1, BOX{1, 2, 3, 4});
                         piramide(scene, layout, boxes);
                         // The expected width is one and a half times that of the input, 70 + 35 =
                         // 105. Of the boxes, only their number is checked, and only for a
                         // refusal.
                         return Outcome{layout.rows() == 60 && layout.cols() == 105,
                                        isSentinel(layout, sentinel<IMGGRY>(uint8_t{7})) && boxes.size() == 1};
                     }});
    cases.push_back({"piramide colour", "piramide", [] { return zkMemoriaPiramide(60, 70, true); }, [=] {
                         IMGCOR layout = sentinel<IMGCOR>(COR{7, 7, 7});
                         std::vector<BOX> boxes(1, BOX{1, 2, 3, 4});
                         piramide(photo, layout, boxes);
                         return Outcome{layout.rows() == 60 && layout.cols() == 105,
                                        isSentinel(layout, sentinel<IMGCOR>(COR{7, 7, 7})) && boxes.size() == 1};
                     }});
    return cases;
}

// Reads of files of either reader into every target.
std::vector<OperationCase> readCases(const ScratchDir& dir) {
    const IMGGRY grey = randomGrey(60, 70, 11);
    // The cases keep these paths and not the directory, so the caller's ScratchDir must stay alive
    // until the last case has run.
    const std::string png = dir.file("scene.png"), tga = dir.file("scene.tga"), img = dir.file("scene.img");
    // The cv::Mat constructor takes a non-const pointer, but imwrite only reads the pixels, so
    // casting the const away changes nothing.
    cv::imwrite(png, cv::Mat(60, 70, CV_8UC1, const_cast<uint8_t*>(grey.data())));
    zkImp(grey, tga);
    zkImp(IMGFLT(grey), img);
    std::vector<OperationCase> cases;
    for (const std::string& name : {png, tga, img}) {
        // Returns a function for the given target letter. The inner lambda holds its own copy of
        // the path, since it is called after this loop has ended.
        auto estimate = [name](char target) {
            return [name, target] {
                CABECALHO header;
                // An unreadable header gives 0, which expectRefusedThenDone rejects before it sets
                // any limit.
                return zkLeCabecalho(name, header) ? zkMemoriaLe(header, target) : 0;
            };
        };
        // The label leaves out the directory. With no slash, rfind gives npos, and npos + 1 wraps
        // to 0, which keeps the whole name.
        const std::string file = name.substr(name.rfind('/') + 1);
        cases.push_back({"zkLe grey " + file, "zkLe", estimate('g'), [name] {
                             IMGGRY image = sentinel<IMGGRY>(uint8_t{7});
                             zkLe(image, name);
                             return Outcome{image.rows() == 60, isSentinel(image, sentinel<IMGGRY>(uint8_t{7}))};
                         }});
        cases.push_back({"zkLe colour " + file, "zkLe", estimate('c'), [name] {
                             IMGCOR image = sentinel<IMGCOR>(COR{7, 7, 7});
                             zkLe(image, name);
                             return Outcome{image.rows() == 60, isSentinel(image, sentinel<IMGCOR>(COR{7, 7, 7}))};
                         }});
        cases.push_back({"zkLe float " + file, "zkLe", estimate('f'), [name] {
                             IMGFLT image = sentinel<IMGFLT>(7.0f);
                             zkLe(image, name);
                             return Outcome{image.rows() == 60, isSentinel(image, sentinel<IMGFLT>(7.0f))};
                         }});
        cases.push_back({"zkLe binary " + file, "zkLe", estimate('b'), [name] {
                             IMGBIN image(3, 2);
                             image.fill(true);
                             zkLe(image, name);
                             // The bits are read through get, so isSentinel is not used; the
                             // height and the last pixel, (2, 1), stand for the whole image.
                             return Outcome{image.rows() == 60, image.rows() == 3 && image.get(2, 1)};
                         }});
        cases.push_back({"zkLe IplImage " + file, "zkLe", estimate('1'), [name] {
                             // This form returns a pointer instead of filling an argument, so a
                             // refusal shows as null. The height is read only after the pointer is
                             // known to be set.
                             OwnedIpl image(zkLe(name, 1));
                             return Outcome{image && image->height == 60, !image};
                         }});
    }
    // The read at the file's own depth, of 8-bit and 16-bit files of
    // either reader.
    cv::Mat deep(60, 70, CV_16UC1);
    // The upper bound of randu is exclusive, so 65536 lets the full 16-bit range appear, up to
    // 65535.
    cv::randu(deep, 0, 65536);
    const std::string png16 = dir.file("scene16.png"), pgm16 = dir.file("scene16.pgm");
    cv::imwrite(png16, deep);
    cv::imwrite(pgm16, deep);
    for (const std::string& name : {png, tga, img, png16, pgm16}) {
        const std::string file = name.substr(name.rfind('/') + 1);
        cases.push_back({"zkLeValores " + file, "zkLeValores",
                         [name] {
                             CABECALHO header;
                             // As for zkLe, 0 stands for a header that could not be read and stops
                             // the case.
                             return zkLeCabecalho(name, header) ? zkMemoriaLe(header, 'v') : 0;
                         },
                         [name] {
                             IMGFLT image = sentinel<IMGFLT>(7.0f);
                             zkLeValores(image, name);
                             return Outcome{image.rows() == 60, isSentinel(image, sentinel<IMGFLT>(7.0f))};
                         }});
    }
    return cases;
}

// Checks both sides of the boundary for one case. The order matters: the estimate comes first,
// then the refused run, then the messages are cleared, then the run that must succeed.
void expectRefusedThenDone(const OperationCase& c) {
    SCOPED_TRACE(c.name);
    const uint64_t estimate = c.estimate();
    // With an estimate of 0, the subtraction below would wrap to the largest uint64_t and the
    // limit would refuse nothing.
    ASSERT_GT(estimate, 0u);
    RecordErros record;
    // One byte short is the tightest refusal, so an operation that compares loosely or counts less
    // than its published estimate goes through and fails here.
    zkDefineLimiteMemoria(estimate - 1);
    const Outcome refused = c.run();
    // Exactly one: a nested operation that reported as well would add a second message.
    ASSERT_EQ(RecordErros::messages().size(), 1u);
    // rfind with position 0 matches at the start only, so this tests a prefix. It stops before the
    // size, which differs from case to case.
    EXPECT_EQ(RecordErros::messages()[0].rfind("Erro " + c.operation + ": memoria insuficiente: precisa de ", 0), 0u)
        << RecordErros::messages()[0];
    EXPECT_FALSE(refused.produced);
    EXPECT_TRUE(refused.untouched);
    // Without this, the refusal just recorded would still be there when the second run is checked
    // for silence.
    RecordErros::clear();
    // Equality must be enough: the limit is the largest amount allowed, not the first one refused.
    zkDefineLimiteMemoria(estimate);
    const Outcome done = c.run();
    // The streamed part is evaluated only when the expectation fails, and then there is at least
    // one message, so front is valid.
    EXPECT_TRUE(RecordErros::messages().empty()) << RecordErros::messages().front();
    EXPECT_TRUE(done.produced);
    // 0 restores the default limit, which is process-wide and would otherwise carry over to the
    // next case.
    zkDefineLimiteMemoria(0);
}

TEST(Refusal, EveryOperationBelowItsEstimateAndDoneAtIt) {
    // The whole table is built before the loop body first runs, so the operations called while
    // building it do not meet a lowered limit from this loop.
    for (const OperationCase& c : computeCases()) expectRefusedThenDone(c);
}

TEST(Refusal, EveryReadBelowItsEstimateAndDoneAtIt) {
    // Declared before the loop so that the files are there for the header reads and for both runs
    // of each case.
    ScratchDir dir;
    for (const OperationCase& c : readCases(dir)) expectRefusedThenDone(c);
}

TEST(Refusal, AReadNamesTheClaimAndTheFile) {
    ScratchDir dir;
    const std::string name = dir.file("wide.png");
    cv::imwrite(name, cv::Mat(20, 300, CV_8UC1, cv::Scalar(9)));
    // The image has 20 x 300 = 6000 one-byte pixels, well past 1000 bytes. As 1000 bytes is about
    // 0.001 MiB, the message shows the limit as 0.0.
    zkDefineLimiteMemoria(1000);
    RecordErros record;
    IMGGRY image;
    zkLe(image, name);
    // Restored ahead of the assertions, since a failing ASSERT leaves the test at once and would
    // skip it.
    zkDefineLimiteMemoria(0);
    ASSERT_EQ(RecordErros::messages().size(), 1u);
    const std::string& message = RecordErros::messages()[0];
    // A search inside the message, because the amount needed comes before this part and is not
    // fixed here.
    EXPECT_NE(message.find("limite 0.0 MiB: 20 x 300 png: " + name), std::string::npos) << message;
}

// The stacks keep a buffer per worker: the same stack fits with one thread
// and not with four, at a limit between the two estimates.
TEST(Refusal, AStackBeyondTheBudgetOfItsWorkers) {
    const IMGGRY scene = randomGrey(300, 400, 12);
    const I3DGRY patches = randomGreyStack(8, 15, 15, 13);
    // The thread count is global to OpenCV, so it is saved here and put back at the end for the
    // tests that follow.
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    // The estimate takes no thread argument; it follows the count set just before, so each call
    // must come after its own setNumThreads.
    const uint64_t one = zkMemoriaMultNCC(300, 400, 8, 15, 15);
    cv::setNumThreads(4);
    const uint64_t four = zkMemoriaMultNCC(300, 400, 8, 15, 15);
    ASSERT_GT(four, one);
    // With four above one, the midpoint is at least one and below four even after rounding down:
    // 10 and 11 would give 10, which still admits the single thread.
    zkDefineLimiteMemoria((one + four) / 2);
    {
        RecordErros record;
        IMGFLT best;
        IMGSHT which;
        // Runs with the four threads set above, so its need is the larger estimate and it is
        // refused.
        zkMultNCC(scene, patches, best, which, false, false);
        EXPECT_EQ(RecordErros::messages().size(), 1u);
        EXPECT_EQ(best.rows(), 0);
        // Only the thread count changes between the two calls; the limit and the inputs stay, so
        // the success that follows is due to the smaller number of buffers.
        cv::setNumThreads(1);
        RecordErros::clear();
        zkMultNCC(scene, patches, best, which, false, false);
        EXPECT_TRUE(RecordErros::messages().empty());
        EXPECT_EQ(best.rows(), 300);
    }
    zkDefineLimiteMemoria(0);
    cv::setNumThreads(threads);
}

}  // namespace
