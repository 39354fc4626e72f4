// The English sentences of the reports: every report that the sources of
// the library and of the image library can make has one of its own, read
// from the sources themselves; and the parts of a sentence (the file, the
// system's reason, the memory that work would need) come out of the report
// whatever its file is called.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "bridge/report_sources.h"
#include "ocelo.h"

namespace {

using reportsources::Report;
using reportsources::Sources;

const Sources& sources() {
    static const Sources read = reportsources::readSources(OCELO_SOURCE_DIR);
    return read;
}

std::vector<std::string> allMessages() {
    std::vector<std::string> messages;
    for (const Report& report : sources().reports) {
        for (const std::string& m : reportsources::messagesOf(report, sources())) messages.push_back(m);
    }
    return messages;
}

bool holds(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(ReportSources, TheReaderFindsReportsOfEveryFormInTheSources) {
    // A check that finds nothing passes for nothing: one report of each way
    // the sources build them must be among those read.
    const std::vector<std::string> messages = allMessages();
    for (const char* expected : {
             "Erro zkConv: matriz vazia",                               // a string of its own
             "Erro: zk2IMGGRY formato invalido",                        // an argument passed on to erro
             "Erro zkMostra: nenhuma tela disponivel para abrir janelas",  // a constant
             "Erro zkMultNCCMascara: mascara de tamanho diferente do modelo",  // a constant of the file
             "Erro zkOutra: pilha de modelos invalida",                 // a name that the calls give
             "Erro zkOutra::operator() - Indice invalido",
             "Erro zkLeValores: profundidade nao suportada (16 bits): dir/a.png",
             "Erro le: arquivo inexistente: dir/a.png",                 // the readers' reasons
             "Erro le: conteudo invalido: dir/a.png",
             "Erro imp: nao foi possivel gravar: dir/a.png",
             "Erro zkOutra: memoria insuficiente: precisa de 16 MiB, limite 16 MiB",
         }) {
        EXPECT_TRUE(holds(messages, expected)) << expected;
    }
    EXPECT_GE(sources().file_reasons.size(), 10u);
    for (const char* operation : {"zkNCC", "zkLe", "zkLeValores", "MODELO_NCC", "pyrdown", "piramide", "le", "imp"}) {
        EXPECT_TRUE(holds(sources().operations, operation)) << operation;
    }
}

TEST(ReportSources, EveryCallOfErroNamesItsReport) {
    // Each call passes a report begun by an "Erro" string, or a name that
    // carries one; a report built any other way could not be checked below.
    for (const std::string& call : sources().unread_calls) ADD_FAILURE() << call;
}

TEST(ErrorSentences, EveryReportOfTheSourcesHasASentenceOfItsOwn) {
    for (const Report& report : sources().reports) {
        for (const std::string& message : reportsources::messagesOf(report, sources())) {
            SCOPED_TRACE(report.where + ": " + message);
            const FRASE_ERRO read = zkFraseErro(message);
            EXPECT_TRUE(read.own) << "no sentence of its own, only \"" << read.sentence << "\"";
            EXPECT_FALSE(read.sentence.empty());
            EXPECT_EQ(read.sentence.find("Erro"), std::string::npos) << read.sentence;
        }
    }
}

TEST(ErrorSentences, EveryOperationIsNamedInItsSentences) {
    for (const std::string& operation : sources().operations) {
        SCOPED_TRACE(operation);
        const std::string memory =
            zkFraseErro("Erro " + operation + ": memoria insuficiente: precisa de 2.0 MiB, limite 1.0 MiB").sentence;
        EXPECT_EQ(memory.find("the operation would need"), std::string::npos) << memory;
        const FRASE_ERRO general = zkFraseErro("Erro " + operation + ": palavras que nenhuma tabela conhece");
        EXPECT_EQ(general.sentence.find("the operation"), std::string::npos) << general.sentence;
    }
}

struct Reading {
    const char* message;
    const char* whole;  // the sentence with its file and reason
    const char* file;
    const char* reason;
    bool file_tells;
};

const Reading kReadings[] = {
    {"Erro zkConv: matriz vazia", "an input image has no pixels", "", "", false},
    // The file's name never decides the sentence.
    {"Erro le: formato desconhecido: A menor que B.png", "not an image: A menor que B.png", "A menor que B.png", "",
     true},
    {"Erro zkLeValores: profundidade nao suportada (16 bits): matriz vazia.tif",
     "a sample depth that cannot be read at its own depth: matriz vazia.tif: 16 bits", "matriz vazia.tif", "16 bits",
     false},
    {"Erro le: arquivo truncado: dir/a b: c.pgm", "a known format, but damaged or cut short: dir/a b: c.pgm",
     "dir/a b: c.pgm", "", false},
    // The system's reason says more than the file, but for a directory.
    {"Erro le: nao foi possivel ler (Permission denied): locked.png",
     "the file cannot be opened for reading: locked.png: Permission denied", "locked.png", "Permission denied", false},
    {"Erro le: nao foi possivel ler (Is a directory): shots",
     "the file cannot be opened for reading: shots: Is a directory", "shots", "Is a directory", true},
    {"Erro imp: nao foi possivel gravar (No space left on device): out.png",
     "the file cannot be written: out.png: No space left on device", "out.png", "No space left on device", false},
    // Words that several operations say mean the same in each.
    {"Erro zkMultNCCMascara: imagem vazia", "the image has no pixels", "", "", false},
    {"Erro zkSinaisCasamentos: pilha de modelos invalida",
     "the templates must all be of one size, at least one and at most 32,768", "", "", false},
    {"Erro zkMultNCCMascara: modelo com valor nao finito", "a template holds NaN or infinite values", "", "", false},
    // Reports that are none of the sources': the general sentence, naming
    // the operation where the report names a known one.
    {"Erro zkNCC: palavras novas", "the library refused the cross-correlation", "", "", false},
    {"Erro: zkSpomf palavras novas", "the library refused the phase-only filter", "", "", false},
    {"Erro zkAlgoNovo: palavras novas", "the library refused the operation", "", "", false},
    {"something else altogether", "the library refused the operation", "", "", false},
};

TEST(ErrorSentences, ReportsAreReadInTheirParts) {
    for (const Reading& r : kReadings) {
        SCOPED_TRACE(r.message);
        const FRASE_ERRO read = zkFraseErro(r.message);
        EXPECT_EQ(zkFraseErroCompleta(r.message), r.whole);
        EXPECT_EQ(read.file, r.file);
        EXPECT_EQ(read.reason, r.reason);
        EXPECT_EQ(read.file_tells, r.file_tells);
    }
}

TEST(ErrorSentences, WorkPastTheMemoryLimitNamesTheOperationAndHowTheLimitIsSet) {
    const std::string ncc = "Erro zkNCC: memoria insuficiente: precisa de 27204 MiB, limite 12000 MiB";
    EXPECT_EQ(zkFraseErroCompleta(ncc),
              "not enough memory: the cross-correlation would need 27204 MiB, more than the memory limit of 12000 MiB");
    EXPECT_EQ(zkFraseErroCompleta(ncc, "--max-memory"),
              "not enough memory: the cross-correlation would need 27204 MiB, more than the memory limit of 12000 MiB "
              "(--max-memory)");
    // The read's claim names the file, whose name may hold anything.
    EXPECT_EQ(zkFraseErroCompleta("Erro zkLe: memoria insuficiente: precisa de 1717 MiB, limite 512 MiB: 30000 x "
                                  "30000 png: dir/matriz vazia.png",
                                  "ocelo.set_memory_limit"),
              "not enough memory: reading dir/matriz vazia.png (30000 x 30000 png) would need 1717 MiB, more than "
              "the memory limit of 512 MiB (ocelo.set_memory_limit)");
    EXPECT_EQ(zkFraseErro(ncc).file, "");
}

TEST(ErrorSentences, OpenCvsRefusalsReadInEnglish) {
    const struct {
        const char* said;
        int code;
        const char* sentence;
    } cases[] = {
        {"could not write image file out/a b.tif: No space left on device", cv::Error::StsError,
         "the file cannot be written: out/a b.tif: No space left on device"},
        {"could not write image file x.unknown: could not find encoder for the specified extension",
         cv::Error::StsError, "no image format is known for this file name's suffix"},
        {"Failed to allocate 123456789 bytes", cv::Error::StsNoMem, "not enough memory"},
        {"Insufficient memory", cv::Error::StsNoMem, "not enough memory"},
        {"Aperture size should be odd between 3 and 7", cv::Error::StsOutOfRange, "OpenCV refused the operation"},
    };
    for (const auto& c : cases) EXPECT_EQ(zkFraseOpenCV(c.said, c.code), c.sentence) << c.said;
}

}  // namespace
