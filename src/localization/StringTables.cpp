/*
 * Finds a message by language and id in three steps, each calling the one before: pick the table,
 * scan it for the block, then walk the block's entries. The results refer to the compiled tables,
 * so nothing is copied.
 */
#include "StringTables.h"

namespace nimbra {

const StringTable& StringTableFor(uint16_t langId) {
    const std::span<const StringTable> tables = AllStringTables();
    const StringTable* english = nullptr;
    for (const StringTable& table : tables) {
        if (table.langId == langId) {
            return table;
        }
        if (table.langId == kLangIdEnglish) {
            english = &table;
        }
    }
    // Relies on the list holding an English table, which a full pass without a match has found.
    return *english;
}

const StringBlock* FindStringBlock(uint16_t langId, unsigned number) {
    const StringTable& table = StringTableFor(langId);
    for (std::size_t i = 0; i < table.blockCount; ++i) {
        if (table.blocks[i].number == number) {
            return &table.blocks[i];
        }
    }
    return nullptr;
}

std::optional<std::u16string_view> FindStringText(uint16_t langId, unsigned id) {
    // Id 115 lies in block 115 / 16 + 1 = 8, after 115 % 16 = 3 skipped entries.
    const StringBlock* block = FindStringBlock(langId, id / 16 + 1);
    if (block == nullptr || block->units <= 1) {
        return std::nullopt;
    }
    // Each entry is its count followed by its text; the walk never leaves the block.
    std::size_t entry = 0;
    for (unsigned skipped = 0; skipped < id % 16; ++skipped) {
        entry += 1 + block->data[entry];
        if (entry >= block->units) {
            return std::nullopt;
        }
    }
    const std::size_t count = block->data[entry];
    if (entry + 1 + count > block->units) {
        return std::nullopt;
    }
    return std::u16string_view(block->data + entry + 1, count);
}

} // namespace nimbra
