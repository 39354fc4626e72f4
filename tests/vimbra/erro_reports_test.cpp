// What the image classes report through erro: invalid sizes and bad plane
// indices, under the default (throwing) handler and under one that returns.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "vimbra/vimbra.h"

namespace {

// The arguments of one call of the handler.
struct Report {
    std::string message;
    std::string detail;
};

// Shared by the handler and the fixture: the handler is a free function and has no fixture object
// to write to.
std::vector<Report> reports;

// Returns normally, so the code that called erro runs on afterwards. The returning tests look at
// the state in which that code leaves its object.
void recordReport(const std::string& message, const std::string& detail) { reports.push_back({message, detail}); }

// Installs the recording handler for the test's duration and puts the
// previous handler back afterwards.
class ReturningHandler : public ::testing::Test {
protected:
    void SetUp() override {
        reports.clear();
        previous_ = setErroHandler(&recordReport);
    }
    void TearDown() override {
        setErroHandler(previous_);
        reports.clear();
    }

    // True when exactly one report arrived since the last call, with this message and an empty detail.
    ::testing::AssertionResult reportedOnce(const std::string& message) {
        // The swap empties the shared list before anything is checked, so a failed check does not
        // spill its reports into the next one.
        std::vector<Report> seen;
        seen.swap(reports);
        if (seen.size() != 1) return ::testing::AssertionFailure() << seen.size() << " reports";
        if (seen[0].message != message) return ::testing::AssertionFailure() << "message \"" << seen[0].message << "\"";
        if (!seen[0].detail.empty()) return ::testing::AssertionFailure() << "detail \"" << seen[0].detail << "\"";
        return ::testing::AssertionSuccess();
    }

private:
    ErroHandler previous_ = nullptr;
};

// Makes sure the default handler is in place for the throwing tests, whatever ran before.
class ThrowingHandler : public ::testing::Test {
protected:
    // A null handler selects the default one, and the call hands back the handler that was in
    // place, which TearDown installs again.
    void SetUp() override { previous_ = setErroHandler(nullptr); }
    void TearDown() override { setErroHandler(previous_); }

private:
    ErroHandler previous_ = nullptr;
};

// Runs action and succeeds only if it throws Erro with exactly this message and an empty detail.
// Another type of exception is not caught here and goes on to the test framework.
template <class F>
::testing::AssertionResult throwsErro(F&& action, const std::string& message) {
    try {
        std::forward<F>(action)();
    } catch (const Erro& e) {
        // The comparison is of text, not of pointers, because message is a std::string.
        if (e.what() != message) return ::testing::AssertionFailure() << "what() \"" << e.what() << "\"";
        if (!e.detail().empty()) return ::testing::AssertionFailure() << "detail \"" << e.detail() << "\"";
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "nothing thrown";
}

// A size that has to be refused. The product alone does not show all of them: -1 x -1 gives 1 and
// INT_MIN x 0 gives 0, so the signs need their own check. 46341 x 46341 is 2147488281, the
// smallest square past INT_MAX, and 65536 x 32768 is 2^31, exactly one past it.
struct BadSize {
    int rows, cols;
};

// Negative sides, and products just and far past INT_MAX.
const BadSize kBadSizes[] = {{-1, 3},        {3, -1},       {-1, -1},      {INT_MIN, 0}, {0, INT_MIN},
                             {46341, 46341}, {65536, 32768}, {INT_MAX, 2}, {2, INT_MAX}, {INT_MAX, INT_MAX}};

// Only declared, so using an image type that has no name below fails to compile instead of giving
// a wrong message.
template <class Image>
struct ClassName;
template <> struct ClassName<IMGGRY> { static constexpr const char* value = "IMGGRY"; };
template <> struct ClassName<IMGSHT> { static constexpr const char* value = "IMGSHT"; };
template <> struct ClassName<IMGFLT> { static constexpr const char* value = "IMGFLT"; };
template <> struct ClassName<IMGCPX> { static constexpr const char* value = "IMGCPX"; };
template <> struct ClassName<IMGCOR> { static constexpr const char* value = "IMGCOR"; };
template <> struct ClassName<IMGBIN> { static constexpr const char* value = "IMGBIN"; };

// The exact text expected for a bad size; for IMGGRY it is "Erro IMGGRY: dimensoes invalidas".
template <class Image>
std::string sizeMessage() {
    return std::string("Erro ") + ClassName<Image>::value + ": dimensoes invalidas";
}

// Typed tests need a class template as their fixture, so this passes the handler set-up on to each
// image type.
template <class Image>
class SizeErrorThrowing : public ThrowingHandler {};
template <class Image>
class SizeErrorReturning : public ReturningHandler {};

using AllImages = ::testing::Types<IMGGRY, IMGSHT, IMGFLT, IMGCPX, IMGCOR, IMGBIN>;
TYPED_TEST_SUITE(SizeErrorThrowing, AllImages);
TYPED_TEST_SUITE(SizeErrorReturning, AllImages);

TYPED_TEST(SizeErrorThrowing, ConstructorAndResizeThrowErro) {
    for (const BadSize& s : kBadSizes) {
        // The image exists only inside the lambda, as a constructor that throws leaves no object
        // behind to look at.
        EXPECT_TRUE(throwsErro([&] { TypeParam image(s.rows, s.cols); }, sizeMessage<TypeParam>()))
            << s.rows << " x " << s.cols;
        // A fresh image for each size. Only the exception is checked here, not what the failed
        // resize leaves in the image.
        TypeParam image(2, 3);
        EXPECT_TRUE(throwsErro([&] { image.resize(s.rows, s.cols); }, sizeMessage<TypeParam>()))
            << "resize to " << s.rows << " x " << s.cols;
    }
}

TYPED_TEST(SizeErrorReturning, ReportedOnceAndTheImageIsEmpty) {
    for (const BadSize& s : kBadSizes) {
        const TypeParam constructed(s.rows, s.cols);
        // The base class depends on the template parameter, so reportedOnce is found only through
        // this->.
        EXPECT_TRUE(this->reportedOnce(sizeMessage<TypeParam>())) << s.rows << " x " << s.cols;
        EXPECT_EQ(constructed.rows(), 0);
        EXPECT_EQ(constructed.cols(), 0);

        // Starts with a valid size, so the failed resize has to give up the old rows and columns
        // rather than keep them.
        TypeParam resized(2, 3);
        resized.resize(s.rows, s.cols);
        EXPECT_TRUE(this->reportedOnce(sizeMessage<TypeParam>())) << "resize to " << s.rows << " x " << s.cols;
        EXPECT_EQ(resized.rows(), 0);
        EXPECT_EQ(resized.cols(), 0);
        EXPECT_EQ(resized.row(0), nullptr);
        // The empty image is usable afterwards.
        resized.resize(1, 2);
        EXPECT_EQ(resized.rows(), 1);
        EXPECT_EQ(resized.cols(), 2);
    }
    // Valid sizes report nothing, including the largest side with no elements.
    const TypeParam fine(4, 5), wide(0, 1 << 20), tall(1 << 20, 0);
    // Covers all three images: 4 x 5 is an ordinary size, and the other two have a product of
    // zero, which is valid because neither side is negative.
    EXPECT_TRUE(reports.empty());
}

TEST_F(ReturningHandler, MatrizOfInvalidSizeIsReportedAndEmpty) {
    for (const BadSize& s : kBadSizes) {
        const MATRIZ<int> m(s.rows, s.cols);
        // Only the number of reports is checked; the text for MATRIZ is left open.
        EXPECT_EQ(reports.size(), 1u) << s.rows << " x " << s.cols;
        reports.clear();
        EXPECT_EQ(m.rows(), 0);
        EXPECT_EQ(m.cols(), 0);
        EXPECT_EQ(m.data(), nullptr);
    }
}

TEST_F(ReturningHandler, StackOfInvalidSizeIsReportedAndEmpty) {
    const struct {
        int planes, rows, cols;
    } bad[] = {{-1, 2, 2}, {2, -1, 2}, {2, 2, -1}, {2, 65536, 32768}};
    for (const auto& s : bad) {
        // The last entry has a valid plane count, but each plane would need 2^31 pixels.
        I3DGRY stack(s.planes, s.rows, s.cols);
        // One report or more will do, so the test does not fix how many a stack makes for a single
        // bad size.
        EXPECT_FALSE(reports.empty()) << s.planes << " x " << s.rows << " x " << s.cols;
        reports.clear();
        EXPECT_EQ(stack.planes(), 0);
        EXPECT_EQ(stack.rows(), 0);
        EXPECT_EQ(stack.cols(), 0);
    }
}

// --- plane indices of the stacks --------------------------------------------

template <class Stack>
struct StackName;
template <> struct StackName<I3DGRY> { static constexpr const char* value = "I3DGRY"; };
template <> struct StackName<I3DFLT> { static constexpr const char* value = "I3DFLT"; };
template <> struct StackName<I3DCPX> { static constexpr const char* value = "I3DCPX"; };

// The exact text expected for a bad plane index; for I3DGRY it is "Erro I3DGRY::operator() -
// Indice invalido".
template <class Stack>
std::string planeMessage() {
    return std::string("Erro ") + StackName<Stack>::value + "::operator() - Indice invalido";
}

// The stacks under test have three planes, so 0 to 2 are valid, and 3 is the first index past the
// end.
const int kBadPlanes[] = {-1, 3, 4, INT_MIN, INT_MAX};

template <class Stack>
class PlaneErrorThrowing : public ThrowingHandler {};
template <class Stack>
class PlaneErrorReturning : public ReturningHandler {};

using AllStacks = ::testing::Types<I3DGRY, I3DFLT, I3DCPX>;
TYPED_TEST_SUITE(PlaneErrorThrowing, AllStacks);
TYPED_TEST_SUITE(PlaneErrorReturning, AllStacks);

TYPED_TEST(PlaneErrorThrowing, BadIndexThrowsErro) {
    TypeParam stack(3, 2, 2);
    // The const reference selects the const overload of operator(), which has to check the index
    // as well.
    const TypeParam& view = stack;
    for (int k : kBadPlanes) {
        EXPECT_TRUE(throwsErro([&] { (void)stack(k); }, planeMessage<TypeParam>())) << "plane " << k;
        EXPECT_TRUE(throwsErro([&] { (void)view(k); }, planeMessage<TypeParam>())) << "const, plane " << k;
    }
    // A stack without planes has no valid index, so even 0 is refused.
    TypeParam empty;
    EXPECT_TRUE(throwsErro([&] { (void)empty(0); }, planeMessage<TypeParam>()));
}

// Each bad access reports once and gives an empty plane; writing into that
// plane changes none of the stack's planes.
TYPED_TEST(PlaneErrorReturning, BadIndexReportsAndGivesAnEmptyPlane) {
    TypeParam stack(3, 2, 2);
    // Plane k gets k + 1 on its diagonal and keeps zeros elsewhere, so the values 1, 2 and 3 tell
    // the planes apart at the end.
    for (int k = 0; k < 3; ++k) stack(k)(1, 1) = stack(k)(0, 0) = static_cast<float>(k + 1);
    ASSERT_TRUE(reports.empty());
    const TypeParam& view = stack;
    for (int k : kBadPlanes) {
        // Held by reference, so the writes below go to the very plane that the bad access
        // returned.
        auto& plane = stack(k);
        EXPECT_TRUE(this->reportedOnce(planeMessage<TypeParam>())) << "plane " << k;
        EXPECT_EQ(plane.rows(), 0);
        EXPECT_EQ(plane.cols(), 0);
        // The plane is still empty here, so this write is outside it. After the resize the fill
        // reaches real pixels, and a 99 in the stack would show in the final check.
        plane(0, 0) = 99;
        plane.resize(2, 2);
        plane.fill(99);

        const auto& const_plane = view(k);
        EXPECT_TRUE(this->reportedOnce(planeMessage<TypeParam>())) << "const, plane " << k;
        EXPECT_EQ(const_plane.rows(), 0);
        EXPECT_EQ(const_plane.cols(), 0);
    }
    // A second bad access gives an empty plane again, not the one written above.
    EXPECT_EQ(stack(-1).rows(), 0);
    EXPECT_TRUE(this->reportedOnce(planeMessage<TypeParam>()));

    ASSERT_EQ(stack.planes(), 3);
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(stack(k).rows(), 2);
        EXPECT_TRUE(stack(k)(0, 0) == static_cast<float>(k + 1)) << "plane " << k;
        EXPECT_TRUE(stack(k)(0, 1) == 0.0f) << "plane " << k;
        EXPECT_TRUE(stack(k)(1, 1) == static_cast<float>(k + 1)) << "plane " << k;
    }
    // The valid accesses of the final loop must not report anything.
    EXPECT_TRUE(reports.empty());
}

}  // namespace
