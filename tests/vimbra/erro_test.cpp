// The error handler: the default throws Erro, another handler may return.
#include <gtest/gtest.h>

#include <string>

#include "vimbra/vimbra.h"

namespace {

// The handler is a free function, so it leaves what it received in these variables for the tests
// to read.
std::string last_message;
std::string last_detail;
int reports = 0;

void recordingHandler(const std::string& message, const std::string& detail) {
    last_message = message;
    last_detail = detail;
    ++reports;
}

}  // namespace

TEST(Erro, DefaultHandlerThrowsErroWithMessageAndDetail) {
    try {
        erro("Erro: teste", "pormenor");
        // Reached only if erro returns, which the default handler must not let happen.
        FAIL() << "erro returned under the default handler";
    } catch (const Erro& e) {
        EXPECT_STREQ(e.what(), "Erro: teste");
        EXPECT_EQ(e.detail(), "pormenor");
    }
}

TEST(Erro, ErroIsARuntimeError) {
    EXPECT_THROW(erro("Erro: x", ""), std::runtime_error);
}

TEST(Erro, SetHandlerReturnsThePreviousOneAndNullRestoresTheDefault) {
    reports = 0;
    ErroHandler original = setErroHandler(&recordingHandler);
    // This call returns because the recording handler does, so the checks after it can run.
    erro("Erro: registado", "d");
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(last_message, "Erro: registado");
    EXPECT_EQ(last_detail, "d");

    EXPECT_EQ(setErroHandler(nullptr), &recordingHandler);
    EXPECT_THROW(erro("Erro: de novo", ""), Erro);
    // Puts back the handler found at the start, so other tests are not affected.
    setErroHandler(original);
}

TEST(Constants, EpsilonIsSmallAndInfinitoIsHuge) {
    EXPECT_GT(epsilon, 0.0);
    EXPECT_LE(epsilon, 1e-6);
    EXPECT_GE(infinito, 1e30);
    // Turned into a float, infinito goes past the largest finite value, about 3.4e38, and becomes
    // infinity. The bound of 1e30 above would still fit a float.
    EXPECT_EQ(static_cast<float>(-infinito), -std::numeric_limits<float>::infinity());
}
