#include "LocalizedString.h"
#include "TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace nimbra {
namespace {

constexpr char kReportVariable[] = "NIMBRA_REPORT_START_LANGUAGE";

// In a child of this program, started by FollowsTheSystemLocale: the start value of the lookup
// language, before anything set it, is printed for the parent to read, and the child ends
// before any test runs.
[[maybe_unused]] const bool reportedInChild = [] {
    if (std::getenv(kReportVariable) != nullptr) {
        std::printf("start language %d\n", int(StringLangId()));
        std::fflush(stdout);
        std::_Exit(0);
    }
    return false;
}();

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
        const std::string command = std::string("env -u LANGUAGE -u LC_MESSAGES ") +
                                    kReportVariable + "=1 LC_ALL=" + c.locale +
                                    " LANG=" + c.locale + " /proc/" + std::to_string(::getpid()) +
                                    "/exe";
        int exitCode = -1;
        const std::string output = test::RunCommand(command, &exitCode);
        EXPECT_EQ(exitCode, 0) << output;
        EXPECT_NE(output.find("start language " + std::to_string(c.langId) + "\n"),
                  std::string::npos)
            << c.locale << ": " << output;
    }
}

TEST(StringLanguageStartTest, SetStringLanguageChangesIt) {
    SetStringLanguage(Language::Japanese);
    EXPECT_EQ(StringLangId(), 1041);
    SetStringLanguage(Language::Chinese);
    EXPECT_EQ(StringLangId(), 2052);
}

} // namespace
} // namespace nimbra
