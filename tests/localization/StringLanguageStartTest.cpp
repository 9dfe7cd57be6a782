#include "LocalizedString.h"
#include "TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace nimbra {
namespace {

constexpr char kReportVariable[] = "NIMBRA_REPORT_START_LANGUAGE";

// Run in a child of this program: the start value of the lookup language, before anything set
// it, is printed for the parent to read.
TEST(StringLanguageStartTest, ReportsTheStartValue) {
    if (std::getenv(kReportVariable) == nullptr) {
        GTEST_SKIP() << "run by FollowsTheSystemLocale in a child process";
    }
    std::printf("start language %d\n", int(StringLangId()));
}

// The lookup language starts as the system locale says; the locale is the process's
// environment, so each case starts this program again with its own.
TEST(StringLanguageStartTest, FollowsTheSystemLocale) {
    const struct {
        const char* locale;
        int langId;
    } cases[] = {
        {"zh_CN.UTF-8", 2052},
        {"ja_JP.UTF-8", 1041},
        {"en_US.UTF-8", 1033},
    };
    for (const auto& c : cases) {
        const std::string command =
            std::string("env -u LANGUAGE -u LC_MESSAGES ") + kReportVariable +
            "=1 LC_ALL=" + c.locale + " LANG=" + c.locale + " /proc/" + std::to_string(::getpid()) +
            "/exe --gtest_filter=StringLanguageStartTest.ReportsTheStartValue";
        int exitCode = -1;
        const std::string output = test::RunCommand(command, &exitCode);
        EXPECT_EQ(exitCode, 0) << output;
        EXPECT_NE(output.find("start language " + std::to_string(c.langId) + "\n"),
                  std::string::npos)
            << c.locale << ": " << output;
    }
}

TEST(StringLanguageStartTest, SetStringLanguageChangesIt) {
    SetStringLanguage(2);
    EXPECT_EQ(StringLangId(), 1041);
    SetStringLanguage(0);
    EXPECT_EQ(StringLangId(), 2052);
}

} // namespace
} // namespace nimbra
