#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace nimbra {

// The LANGIDs that have a string table of their own.
inline constexpr uint16_t kLangIdChinese = 2052;  // Chinese (PRC)
inline constexpr uint16_t kLangIdEnglish = 1033;  // English (United States)
inline constexpr uint16_t kLangIdJapanese = 1041; // Japanese

// One block of a string table in the Windows string-table resource layout: sixteen entries,
// each a count of UTF-16 code units followed by that many code units, no terminating zero.
// Block `number` holds the ids (number - 1) * 16 to number * 16 - 1.
struct StringBlock {
    unsigned number = 0;
    const char16_t* data = nullptr;
    std::size_t units = 0; // size of `data` in code units
};

// The blocks of one language.
struct StringTable {
    uint16_t langId = 0;
    const StringBlock* blocks = nullptr;
    std::size_t blockCount = 0;
};

// Every table compiled into the program (generated from resources/strings at build time). Each
// holds blocks 7 to 14 (the original messages), then, in ascending order, those of blocks 17 to
// 64 that hold a text this edition adds; no other.
std::span<const StringTable> AllStringTables();

// The table of `langId`; a LANGID without a table of its own gets the English table.
const StringTable& StringTableFor(uint16_t langId);

// Block `number` of the table of `langId`, or null when that table has no such block.
const StringBlock* FindStringBlock(uint16_t langId, unsigned number);

// The text of string `id` in the table of `langId`, found as the resource loader finds it: the
// block (id / 16) + 1, then id % 16 entries skipped. Nothing when the table has no block for
// the id, or the block holds no more than one code unit; an id without text gives an empty
// text.
std::optional<std::u16string_view> FindStringText(uint16_t langId, unsigned id);

} // namespace nimbra
