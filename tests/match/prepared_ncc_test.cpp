// MODELO_NCC: a template prepared for one scene size scores every scene of
// that size as the one-shot zkNCC and zkNCCMascara do, to the bit, in all
// four forms, at every thread count and from several threads at once; its
// matches are zkCasamentos of those scores; scenes it cannot score are
// reported.
#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>

#include <functional>
#include <limits>
#include <random>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/erro_scopes.h"
#include "common/random_images.h"
#include "common/same_pixels.h"
#include "ocelo/match.h"
#include "ocelo/peaks.h"
#include "ocelo/prepared.h"

namespace {

using testcommon::randomFloat;
using testcommon::randomGrey;
using testcommon::RecordErros;
using testcommon::samePixels;

// The ZeroMask forms leave out template pixels of value 0 through a flag, while the Exact forms
// take a separate mask image. Failure traces print the value as a number, 0 for Grey up to 5 for
// FloatExact.
enum class Form { Grey, GreyZeroMask, Float, FloatZeroMask, GreyExact, FloatExact };

// For the parameterised tests the name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct SizeCase {
    const char* name;
    int rows, cols, template_rows, template_cols;
};

// Odd and even sides, templates wider or taller than half the scene, one
// row or column, and a scene large enough for the split transforms.
const SizeCase kSizes[] = {
    {"odd_37x41_t7x9", 37, 41, 7, 9},     {"even_40x52_t8x6", 40, 52, 8, 6},
    {"tall_template_33x20_t31x5", 33, 20, 31, 5}, {"one_row_1x64_t1x9", 1, 64, 1, 9},
    {"one_col_50x1_t6x1", 50, 1, 6, 1},   {"large_300x261_t32x31", 300, 261, 32, 31},
};

// Template pixels of value 0 for the mask flag, and a mask image with holes.
IMGGRY withZeros(IMGGRY templ) {
    // Steps through the pixels in storage order: a 7 x 9 template of 63 pixels loses 21 of them,
    // at 0, 3, 6 and so on.
    for (int k = 0; k < templ.total(); k += 3) templ.data()[k] = 0;
    return templ;
}

IMGGRY holedMask(int rows, int cols) {
    IMGGRY mask(rows, cols);
    // The holes fall at 1, 5, 9 and so on in storage order. The last test of the file needs pixel
    // 1 to be a hole.
    for (int k = 0; k < mask.total(); ++k) mask.data()[k] = (k % 4 == 1) ? 0 : 255;
    return mask;
}

// One form's template, its prepared object and the one-shot call that it
// must equal.
struct Subject {
    MODELO_NCC prepared;
    IMGGRY grey_templ, mask;
    IMGFLT float_templ;
    Form form;

    // Tells which of a scene's two images belongs to this form. A prepared object reports a scene
    // of the other type and gives an empty image.
    bool real() const { return form == Form::Float || form == Form::FloatZeroMask || form == Form::FloatExact; }

    // The reference for preparedScores: it repeats the whole calculation from the stored template
    // and mask, using the form to pick the function and flag.
    IMGFLT oneShot(const IMGGRY& grey, const IMGFLT& values) const {
        switch (form) {
            case Form::Grey: return zkNCC(grey, grey_templ, false);
            case Form::GreyZeroMask: return zkNCC(grey, grey_templ, true);
            case Form::Float: return zkNCC(values, float_templ, false);
            case Form::FloatZeroMask: return zkNCC(values, float_templ, true);
            case Form::GreyExact: return zkNCCMascara(grey, grey_templ, mask);
            case Form::FloatExact: return zkNCCMascara(values, float_templ, mask);
        }
        // Reached only if form holds none of the listed values.
        return IMGFLT();
    }

    IMGFLT preparedScores(const IMGGRY& grey, const IMGFLT& values) const {
        return real() ? prepared.ncc(values) : prepared.ncc(grey);
    }
};

// Both templates and the mask are filled in for whichever form is asked; the form only decides
// which of them the prepared object is built from. The seeds are fixed, so equal arguments give an
// equal subject.
Subject subjectOf(Form form, const SizeCase& c) {
    Subject s;
    s.form = form;
    s.grey_templ = randomGrey(c.template_rows, c.template_cols, 101);
    if (form == Form::GreyZeroMask || form == Form::FloatZeroMask) s.grey_templ = withZeros(s.grey_templ);
    // The range runs below zero, which grey templates cannot do.
    s.float_templ = randomFloat(c.template_rows, c.template_cols, 102, -3.0f, 5.0f);
    if (form == Form::FloatZeroMask) {
        for (int k = 0; k < s.float_templ.total(); k += 3) s.float_templ.data()[k] = 0.0f;
    }
    s.mask = holedMask(c.template_rows, c.template_cols);
    // The constructors differ by their arguments: template, rows, columns and flag for the first
    // four forms, template, mask, rows and columns for the exact ones.
    switch (form) {
        case Form::Grey: s.prepared = MODELO_NCC(s.grey_templ, c.rows, c.cols, false); break;
        case Form::GreyZeroMask: s.prepared = MODELO_NCC(s.grey_templ, c.rows, c.cols, true); break;
        case Form::Float: s.prepared = MODELO_NCC(s.float_templ, c.rows, c.cols, false); break;
        case Form::FloatZeroMask: s.prepared = MODELO_NCC(s.float_templ, c.rows, c.cols, true); break;
        case Form::GreyExact: s.prepared = MODELO_NCC(s.grey_templ, s.mask, c.rows, c.cols); break;
        case Form::FloatExact: s.prepared = MODELO_NCC(s.float_templ, s.mask, c.rows, c.cols); break;
    }
    return s;
}

// Scenes of very different content one after the other, so that whatever
// a call leaves in the kept buffers would show in the next one's scores.
struct Scene {
    IMGGRY grey;
    IMGFLT values;
};

// Only the scene's rows and columns are read from the case. The same scenes come back on each call
// with the same size.
std::vector<Scene> scenesOf(const SizeCase& c) {
    std::vector<Scene> scenes;
    // The float values lie between 10000 and 10050, a narrow spread on a large offset, which is
    // hard on rounding.
    scenes.push_back({randomGrey(c.rows, c.cols, 7), randomFloat(c.rows, c.cols, 7, 1e4f, 1e4f + 50.0f)});
    std::mt19937 rng(8);
    // The next values stay within 0.001 of zero, about seven orders of magnitude smaller, so a
    // small remainder of the scene before would swamp them.
    scenes.push_back({randomGrey(c.rows, c.cols, rng, 0, 3), randomFloat(c.rows, c.cols, 8, -1e-3f, 1e-3f)});
    IMGGRY flat(c.rows, c.cols);
    // Windows wholly inside this scene are flat, but those at the border still vary, as pixels
    // outside count as 0.
    flat.fill(200);
    IMGFLT flat_values(c.rows, c.cols);
    flat_values.fill(-7.5f);
    scenes.push_back({flat, flat_values});
    scenes.push_back({randomGrey(c.rows, c.cols, 9), randomFloat(c.rows, c.cols, 9, 0.0f, 1.0f)});
    return scenes;
}

class PreparedNcc : public ::testing::TestWithParam<SizeCase> {
protected:
    // OpenCV's thread count is set for the whole process, so without this the tests that run later
    // would inherit the last count used here.
    void TearDown() override { cv::setNumThreads(default_threads_); }
    // Read when the fixture is built, before the test body changes the setting.
    const int default_threads_ = cv::getNumThreads();
};

const Form kForms[] = {Form::Grey, Form::GreyZeroMask, Form::Float, Form::FloatZeroMask, Form::GreyExact,
                       Form::FloatExact};

TEST_P(PreparedNcc, EveryFormScoresEverySceneAsTheOneShotCallToTheBit) {
    const SizeCase& c = GetParam();
    const std::vector<Scene> scenes = scenesOf(c);
    for (const Form form : kForms) {
        // One object serves all the scenes and thread counts of its form, so that state kept
        // between calls gets its chance to show.
        const Subject s = subjectOf(form, c);
        // An empty object could only report and return empty images, so going on would tell
        // nothing.
        ASSERT_FALSE(s.prepared.empty());
        EXPECT_EQ(s.prepared.real(), s.real());
        EXPECT_EQ(s.prepared.rows(), c.rows);
        EXPECT_EQ(s.prepared.template_cols(), c.template_cols);
        std::vector<IMGFLT> expected;
        // The references are made once, before the loop over thread counts. From the second form
        // on they are computed at 8 threads, the count the loop left set.
        for (const Scene& scene : scenes) expected.push_back(s.oneShot(scene.grey, scene.values));
        for (const int threads : {1, 2, 8}) {
            cv::setNumThreads(threads);
            for (size_t k = 0; k < scenes.size(); ++k) {
                SCOPED_TRACE("form " + std::to_string(static_cast<int>(form)) + ", scene " + std::to_string(k) +
                             ", " + std::to_string(threads) + " threads");
                // No tolerance is allowed: the prepared path must reach the same floats as the
                // one-shot path at each thread count.
                EXPECT_TRUE(samePixels(s.preparedScores(scenes[k].grey, scenes[k].values), expected[k]));
            }
        }
    }
}

// The case's own name replaces the default index in the test name, so a failure shows the size at
// once.
INSTANTIATE_TEST_SUITE_P(Sizes, PreparedNcc, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST(PreparedNccThreads, OneObjectScoresFromSeveralThreadsAtOnce) {
    const SizeCase c{"", 120, 97, 15, 12};
    for (const Form form : {Form::Grey, Form::Float, Form::GreyExact}) {
        // The subject is const and shared by all the workers, so the scoring calls run on one
        // object without a lock in the test.
        const Subject s = subjectOf(form, c);
        std::vector<Scene> scenes;
        std::vector<IMGFLT> expected;
        for (unsigned k = 0; k < 6; ++k) {
            scenes.push_back({randomGrey(c.rows, c.cols, 40 + k), randomFloat(c.rows, c.cols, 40 + k, -1.0f, 9.0f)});
            expected.push_back(s.oneShot(scenes.back().grey, scenes.back().values));
        }
        // Six scenes by four calls make 24 results. The vector gets its full size before the
        // threads start, so each worker writes its own element and nothing is reallocated under
        // them.
        std::vector<IMGFLT> got(scenes.size() * 4);
        std::vector<std::thread> workers;
        for (size_t w = 0; w < got.size(); ++w) {
            // The index is captured by value because the loop goes on changing it. The rest is
            // captured by reference and outlives the threads, which are joined below.
            workers.emplace_back([&, w] {
                // Workers 0, 6, 12 and 18 score scene 0, so the same scene is scored by several
                // threads as well as different ones.
                const Scene& scene = scenes[w % scenes.size()];
                got[w] = s.preparedScores(scene.grey, scene.values);
            });
        }
        // All workers must be joined before the results are read, and before the vectors they
        // refer to go out of scope.
        for (std::thread& t : workers) t.join();
        for (size_t w = 0; w < got.size(); ++w) {
            SCOPED_TRACE("form " + std::to_string(static_cast<int>(form)) + ", call " + std::to_string(w));
            EXPECT_TRUE(samePixels(got[w], expected[w % scenes.size()]));
        }
    }
}

TEST(PreparedNccMatches, AreTheMatchesOfTheOneShotScores) {
    IMGGRY scene = randomGrey(90, 110, 3);
    IMGGRY templ(13, 10);
    // The template is copied out of the scene from corner (30, 55), so a full score is certain to
    // exist.
    for (int i = 0; i < templ.rows(); ++i)
        for (int j = 0; j < templ.cols(); ++j) templ(i, j) = scene(30 + i, 55 + j);
    const MODELO_NCC prepared(templ, scene.rows(), scene.cols(), false);
    BUSCA_CASAMENTOS search;
    search.top = 4;
    search.subpixel = true;
    // The search goes in without a template size, since the prepared object has its own.
    // zkCasamentos sees only scores and is given the size below.
    const std::vector<CASAMENTO> got = prepared.casamentos(scene, search);
    search.template_rows = templ.rows();
    search.template_cols = templ.cols();
    const std::vector<CASAMENTO> expected = zkCasamentos(zkNCC(scene, templ, false), search);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].row, expected[k].row);
        EXPECT_EQ(got[k].col, expected[k].col);
        EXPECT_EQ(got[k].score, expected[k].score);
    }
    // The cut-out's anchor pixel, (6, 4) of the template, over (36, 59).
    ASSERT_FALSE(got.empty());
    // Subpixel search may move the position off the whole pixel, hence the half pixel of room.
    EXPECT_NEAR(got[0].row, 36.0, 0.5);
    EXPECT_NEAR(got[0].col, 59.0, 0.5);
}

// A scene holding the template's cut-out twice, which ties at the top
// score, and once turned to its negative.
IMGGRY twiceCut(const IMGGRY& templ, int rows, int cols) {
    // The corners are fixed, so the scene must have room for them: an 11 x 9 template reaches row
    // 60 and column 68 in the 80 x 97 scene used below.
    IMGGRY scene = randomGrey(rows, cols, 12);
    for (int i = 0; i < templ.rows(); ++i)
        for (int j = 0; j < templ.cols(); ++j) {
            scene(20 + i, 30 + j) = templ(i, j);
            scene(20 + i, 5 + j) = templ(i, j);
            // The negative gives a score near -1, which competes with the two copies only in an
            // absolute search.
            scene(50 + i, 60 + j) = static_cast<uint8_t>(255 - templ(i, j));
        }
    return scene;
}

struct OneMatchCase {
    const char* name;
    float min_score;
    bool absolute, border, subpixel;
};

TEST(PreparedNccMatches, OneMatchIsTheFirstOfTheOneShotScoresMatchesForEveryForm) {
    const OneMatchCase cases[] = {
        {"plain", -INFINITY, false, false, false},   {"absolute", -INFINITY, true, false, false},
        {"border", -INFINITY, false, true, false},   {"subpixel", -INFINITY, false, false, true},
        {"absolute, border, subpixel", -INFINITY, true, true, true},
        {"min_score reached", 0.25f, false, false, true}, {"min_score above all", 1.5f, false, false, false},
    };
    // The case has no name because it is not used to name a test.
    const SizeCase size{"", 80, 97, 11, 9};
    for (const Form form : kForms) {
        const Subject s = subjectOf(form, size);
        // The grey template is cut in for float forms too. Their own template is another one, so
        // for them this is just a scene with repeated content.
        const IMGGRY tied = twiceCut(s.grey_templ, size.rows, size.cols);
        IMGFLT tied_values(size.rows, size.cols);
        for (int k = 0; k < tied.total(); ++k) tied_values.data()[k] = tied.data()[k];
        // The template size may be 0 here, as scenesOf reads only the scene's size.
        std::vector<Scene> scenes = scenesOf(SizeCase{"", size.rows, size.cols, 0, 0});
        scenes.push_back({tied, tied_values});
        IMGFLT scores;  // kept from call to call
        for (size_t k = 0; k < scenes.size(); ++k) {
            const IMGFLT expected_scores = s.oneShot(scenes[k].grey, scenes[k].values);
            for (const OneMatchCase& c : cases) {
                SCOPED_TRACE("form " + std::to_string(static_cast<int>(form)) + ", scene " + std::to_string(k) +
                             ", " + c.name);
                BUSCA_CASAMENTOS search;
                search.top = 1;
                search.min_score = c.min_score;
                search.absolute = c.absolute;
                search.border = c.border;
                search.subpixel = c.subpixel;
                // The address is noted before the call. It is null while there is no block yet,
                // and the check below is then skipped; later calls have the same size and must
                // write into the same block.
                const float* block = scores.data();
                const std::vector<CASAMENTO> got = s.real() ? s.prepared.casamentos(scenes[k].values, search, scores)
                                                            : s.prepared.casamentos(scenes[k].grey, search, scores);
                // A search for one match must still leave the complete score image behind, not
                // only the winner.
                EXPECT_TRUE(samePixels(scores, expected_scores));
                if (block) {
                    EXPECT_EQ(scores.data(), block) << "the scores' block was not kept";
                }
                search.template_rows = size.template_rows;
                search.template_cols = size.template_cols;
                const std::vector<CASAMENTO> expected = zkCasamentos(expected_scores, search);
                ASSERT_EQ(got.size(), expected.size());
                // Both lists are empty here, for instance with a min_score of 1.5, which no score
                // reaches, so there is no first match to compare.
                if (got.empty()) continue;
                EXPECT_EQ(got[0].row, expected[0].row);
                EXPECT_EQ(got[0].col, expected[0].col);
                EXPECT_EQ(got[0].score, expected[0].score);
                EXPECT_EQ(got[0].templ, expected[0].templ);
            }
        }
    }
}

TEST(PreparedNccMatches, ScoresIntoAnImageOfAnotherSizeAreResizedAndAReportEmptiesThem) {
    const IMGGRY scene = randomGrey(30, 40, 5);
    const IMGGRY templ = randomGrey(5, 7, 6);
    const MODELO_NCC prepared(templ, 30, 40, false);
    // The 3 x 4 size is wrong for the 30 x 40 scene, so the call has to resize it.
    IMGFLT scores(3, 4);
    prepared.ncc(scene, scores);
    EXPECT_TRUE(samePixels(scores, zkNCC(scene, templ, false)));
    // From here on reports are recorded, so that the failing call below returns and its output can
    // be looked at.
    RecordErros record;
    prepared.ncc(randomGrey(30, 41, 5), scores);
    // The scores of the good call before must not survive a failed one, or a caller could take
    // them for the new scene's.
    EXPECT_EQ(scores.total(), 0);
    ASSERT_FALSE(RecordErros::messages().empty());
    EXPECT_EQ(RecordErros::messages().front(), "Erro MODELO_NCC: cena de tamanho diferente do preparado");
}

TEST(PreparedNccMoves, TheObjectMovesAndLeavesAnEmptyOneBehind) {
    const IMGGRY scene = randomGrey(30, 40, 5);
    const IMGGRY templ = randomGrey(5, 7, 6);
    MODELO_NCC first(templ, 30, 40, false);
    MODELO_NCC second(std::move(first));
    // The moved-from object is only asked whether it is empty; it is not used for scoring.
    EXPECT_TRUE(first.empty());
    EXPECT_TRUE(samePixels(second.ncc(scene), zkNCC(scene, templ, false)));
    MODELO_NCC third;
    // Here the move goes through assignment into an existing empty object, where the one above
    // went through the constructor.
    third = std::move(second);
    EXPECT_TRUE(samePixels(third.ncc(scene), zkNCC(scene, templ, false)));
}

struct ReportCase {
    const char* name;
    const char* message;
    // Building the object is part of the call, because some faults are reported by the constructor
    // and must arise while the test is recording.
    std::function<IMGFLT()> call;
};

std::vector<ReportCase> reportCases() {
    // The lambdas below capture these locals by copy, since they run after this function has
    // returned.
    const IMGGRY grey = randomGrey(20, 24, 1);
    const IMGGRY templ = randomGrey(5, 5, 2);
    const IMGFLT values = randomFloat(20, 24, 1, 0.0f, 1.0f);
    const IMGFLT float_templ = randomFloat(5, 5, 2, 0.0f, 1.0f);
    return {
        {"empty template", "Erro MODELO_NCC: matriz vazia",
         [=] { return MODELO_NCC(IMGGRY(), 20, 24, false).ncc(grey); }},
        {"no scene size", "Erro MODELO_NCC: matriz vazia",
         [=] { return MODELO_NCC(float_templ, 0, 24, false).ncc(values); }},
        {"mask of another size", "Erro MODELO_NCC: mascara de tamanho diferente do modelo",
         [=] { return MODELO_NCC(templ, IMGGRY(5, 4), 20, 24).ncc(grey); }},
        {"infinite template pixel", "Erro MODELO_NCC: modelo com valor nao finito",
         [=] {
             // The captured copy is const inside the lambda, so the bad value goes into a local
             // one.
             IMGFLT bad = float_templ;
             bad(2, 3) = std::numeric_limits<float>::infinity();
             return MODELO_NCC(bad, 20, 24, false).ncc(values);
         }},
        {"empty object", "Erro MODELO_NCC: modelo vazio", [=] { return MODELO_NCC().ncc(grey); }},
        {"float scene for a grey template", "Erro MODELO_NCC: cena de tipo diferente do modelo",
         [=] { return MODELO_NCC(templ, 20, 24, false).ncc(values); }},
        {"grey scene for a float masked template", "Erro MODELO_NCC: cena de tipo diferente do modelo",
         [=] { return MODELO_NCC(float_templ, holedMask(5, 5), 20, 24).ncc(grey); }},
        {"scene of another size", "Erro MODELO_NCC: cena de tamanho diferente do preparado",
         [=] { return MODELO_NCC(templ, 20, 23, false).ncc(grey); }},
        {"scene one row taller, exact mask", "Erro MODELO_NCC: cena de tamanho diferente do preparado",
         [=] { return MODELO_NCC(templ, holedMask(5, 5), 19, 24).ncc(grey); }},
        {"NaN in the scene", "Erro MODELO_NCC: imagem com valor nao finito",
         [=] {
             IMGFLT bad = values;
             // One NaN among the 480 pixels is enough to have the whole scene refused.
             bad(7, 9) = std::numeric_limits<float>::quiet_NaN();
             return MODELO_NCC(float_templ, 20, 24, true).ncc(bad);
         }},
    };
}

TEST(PreparedNccReports, EachFaultIsReportedAndGivesAnEmptyImage) {
    for (const ReportCase& c : reportCases()) {
        SCOPED_TRACE(c.name);
        RecordErros record;
        const IMGFLT scores = c.call();
        EXPECT_EQ(scores.total(), 0);
        // front() on an empty list is undefined, so the test must stop here if nothing was
        // reported.
        ASSERT_FALSE(RecordErros::messages().empty());
        // Only the first message is compared, as a fault in the constructor may be followed by
        // another report from ncc.
        EXPECT_EQ(RecordErros::messages().front(), c.message);
    }
}

TEST(PreparedNccReports, ThePixelsTheMaskLeavesOutMayHoldAnything) {
    IMGFLT templ = randomFloat(5, 5, 2, 0.0f, 1.0f);
    IMGGRY mask = holedMask(5, 5);
    templ.data()[1] = std::numeric_limits<float>::quiet_NaN();  // mask pixel 1 is 0
    const IMGFLT scene = randomFloat(20, 24, 1, 0.0f, 1.0f);
    // The same kind of value in a pixel that counts is refused, as the infinite pixel in
    // reportCases shows; here the mask must take it out before the check and the sums.
    const MODELO_NCC prepared(templ, mask, 20, 24);
    // An empty object would mean that the left-out NaN was treated as a fault.
    ASSERT_FALSE(prepared.empty());
    EXPECT_TRUE(samePixels(prepared.ncc(scene), zkNCCMascara(scene, templ, mask)));
}

}  // namespace
