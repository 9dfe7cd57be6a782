/*
 * Checks the layout of the string tables for Chinese, English and Japanese, then the lookups that
 * read them. A block holds sixteen consecutive ids, so id / 16 + 1 is its number: blocks 7 to 14
 * carry ids 96 to 223 and blocks 17 to 64 carry 256 to 1023. The first test walks the raw blocks;
 * the later ones go through FindStringText and FindStringBlock and compare the languages with each
 * other.
 */
#include "StringTables.h"

#include <gtest/gtest.h>
#include <set>

namespace nimbra {
namespace {

// The ids with a text: the catalogue, the placeholders 116 to 151 and the paragraphs 217 to 223.
std::set<unsigned> IdsWithText() {
    std::set<unsigned> ids;
    // Both ends are included. The ids between the ranges, such as 158 and 159, still lie in a
    // block but have an empty text.
    auto add = [&ids](unsigned first, unsigned last) {
        for (unsigned id = first; id <= last; ++id) {
            ids.insert(id);
        }
    };
    add(109, 151);
    add(154, 157);
    add(160, 174);
    add(176, 178);
    add(180, 182);
    add(192, 192);
    add(208, 212);
    add(215, 223);
    return ids;
}

TEST(StringTablesTest, ThreeTablesOfBlocksSevenToFourteenThenAddedBlocks) {
    std::set<uint16_t> langIds;
    for (const StringTable& table : AllStringTables()) {
        langIds.insert(table.langId);
        ASSERT_GE(table.blockCount, 8u) << table.langId;
        for (std::size_t i = 0; i < table.blockCount; ++i) {
            const StringBlock& block = table.blocks[i];
            if (i < 8) {
                EXPECT_EQ(block.number, 7 + i);
            } else {
                // For i = 8 this compares with block 14, so added blocks come after the first
                // eight, in rising order and without duplicates.
                EXPECT_GT(block.number, table.blocks[i - 1].number);
                EXPECT_GE(block.number, 17u);
                EXPECT_LE(block.number, 64u);
            }
            // Sixteen entries, each count then text, fill the block exactly.
            std::size_t at = 0;
            for (int entry = 0; entry < 16; ++entry) {
                // Stops before a count is read past the end of the block. An empty text takes one
                // unit, its count of 0.
                ASSERT_LT(at, block.units);
                at += 1 + block.data[at];
            }
            EXPECT_EQ(at, block.units) << table.langId << " block " << block.number;
        }
    }
    EXPECT_EQ(langIds, (std::set<uint16_t>{kLangIdChinese, kLangIdEnglish, kLangIdJapanese}));
}

TEST(StringTablesTest, EveryTableHoldsTheSameIds) {
    const std::set<unsigned> expected = IdsWithText();
    for (uint16_t langId : {kLangIdChinese, kLangIdEnglish, kLangIdJapanese}) {
        std::set<unsigned> present;
        for (unsigned id = 96; id <= 223; ++id) {
            const auto text = FindStringText(langId, id);
            // An id inside blocks 7 to 14 has a value even when its text is empty; no value means
            // that there is no block.
            ASSERT_TRUE(text.has_value()) << langId << " " << id;
            if (!text->empty()) {
                present.insert(id);
            }
        }
        EXPECT_EQ(present, expected) << langId;
    }
}

TEST(StringTablesTest, AddedTextsHaveTheSameIdsInEveryTable) {
    auto addedIds = [](uint16_t langId) {
        std::set<unsigned> ids;
        for (unsigned id = 256; id <= 1023; ++id) {
            const auto text = FindStringText(langId, id);
            // Here an absent block and an empty text count the same, as the added range may have
            // gaps.
            if (text.has_value() && !text->empty()) {
                ids.insert(id);
            }
        }
        return ids;
    };
    const std::set<unsigned> english = addedIds(kLangIdEnglish);
    EXPECT_EQ(addedIds(kLangIdChinese), english);
    EXPECT_EQ(addedIds(kLangIdJapanese), english);
}

TEST(StringTablesTest, NoBlockOutsideTheOriginalAndAddedRanges) {
    for (uint16_t langId : {kLangIdChinese, kLangIdEnglish, kLangIdJapanese}) {
        for (unsigned block : {0u, 1u, 6u, 15u, 16u, 65u, 4096u}) {
            EXPECT_EQ(FindStringBlock(langId, block), nullptr) << langId << " " << block;
        }
        // The edges of the ranges: 95 ends block 6, 224 starts block 15, 255 ends block 16 and
        // 1024 starts block 65.
        for (unsigned id : {0u, 50u, 95u, 224u, 255u, 1024u, 4096u, 0xFFFFFFFFu}) {
            EXPECT_FALSE(FindStringText(langId, id).has_value()) << langId << " " << id;
        }
    }
}

TEST(StringTablesTest, LanguagesWithoutATableUseEnglish) {
    for (uint16_t langId : {uint16_t(1031), uint16_t(1028), uint16_t(0), uint16_t(0xFFFF)}) {
        // The addresses are compared, so the fallback must be the English table itself and not an
        // equal copy.
        EXPECT_EQ(&StringTableFor(langId), &StringTableFor(kLangIdEnglish)) << langId;
        EXPECT_EQ(FindStringBlock(langId, 10), FindStringBlock(kLangIdEnglish, 10));
    }
}

} // namespace
} // namespace nimbra
