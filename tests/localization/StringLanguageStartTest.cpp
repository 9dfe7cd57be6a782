#include "LocalizedString.h"

#include <gtest/gtest.h>

namespace nimbra {
namespace {

TEST(StringLanguageStartTest, StartsAsTheSystemLanguage) {
    EXPECT_EQ(StringLangId(), SystemLangId());
    SetStringLanguage(2);
    EXPECT_EQ(StringLangId(), 1041);
}

} // namespace
} // namespace nimbra
