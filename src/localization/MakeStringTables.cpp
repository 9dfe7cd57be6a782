// Build-time tool: turns the message texts in resources/strings into the string tables compiled
// into the program, each block laid out as a Windows string-table resource block (sixteen
// entries, each a 16-bit count of UTF-16 code units followed by those code units).
//
//   MakeStringTables <output.cpp> <langid>=<texts.txt>...
//
// Every table must hold the same ids. Blocks 7 to 14 (ids 96 to 223) hold the program's
// original messages and are all written for every table; the texts this edition adds live in
// blocks 17 to 64 (ids 256 to 1023), of which a block is written only when it holds an id.
// Blocks 15 and 16 stay empty, so the original tables end where they always ended. Any fault in
// a data file stops the build with the file, the line and the reason.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// main refuses to generate anything without a table of this LANGID.
constexpr unsigned kEnglishLangId = 1033;
constexpr unsigned kFirstBlock = 7;
constexpr unsigned kLastBlock = 14;
constexpr unsigned kFirstAddedBlock = 17;
constexpr unsigned kLastAddedBlock = 64;
constexpr unsigned kEntriesPerBlock = 16;

// Block numbers start at 1, so id 96 gives 96 / 16 + 1 = 7 and id 223 gives 14. ReadTable rejects
// ids above 0xFFFF before calling this, so the narrowing loses nothing there.
constexpr unsigned BlockOf(unsigned long id) {
    return unsigned(id / kEntriesPerBlock + 1);
}

// The gap matters: id 230 falls in block 15 and is refused.
bool IsAllowedBlock(unsigned block) {
    return (block >= kFirstBlock && block <= kLastBlock) ||
           (block >= kFirstAddedBlock && block <= kLastAddedBlock);
}

// The map keeps the texts in increasing order of id, which BlocksToWrite relies on. `source` is
// the path, kept for error messages.
struct Table {
    unsigned langId = 0;
    std::string source;
    std::map<unsigned, std::u16string> texts;
};

// main catches the exception, prints its message and returns 1, so callers need no error path
// after a call.
[[noreturn]] void Fail(const std::string& where, const std::string& reason) {
    throw std::runtime_error(where + ": " + reason);
}

// Decodes UTF-8, refusing malformed, overlong and surrogate sequences.
std::u16string Utf8ToUtf16(const std::string& text, const std::string& where) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the sequence length; 0 marks a byte that cannot
        // start one, such as a continuation byte.
        unsigned length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
        if (length == 0 || i + length > text.size()) {
            Fail(where, "malformed UTF-8");
        }
        // The mask keeps the payload bits of the lead byte: 0x1F for length 2, 0x0F for 3 and 0x07
        // for 4.
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (unsigned k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                Fail(where, "malformed UTF-8");
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by sequence length: the smallest code point that needs that many bytes. C0 80
        // decodes to 0, below 0x80, and is refused as overlong.
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            Fail(where, "malformed UTF-8");
        }
        // Code points beyond U+FFFF become a surrogate pair: U+1F600 leaves 0xF600, giving 0xD83D
        // and 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out += char16_t(0xD800 + (code >> 10));
            out += char16_t(0xDC00 + (code & 0x3FF));
        } else {
            out += char16_t(code);
        }
        i += length;
    }
    return out;
}

// The text between the double quotes, with \n, \" and \\ resolved.
std::string Unquote(const std::string& quoted, const std::string& where) {
    // The size test refuses a lone quote, which would otherwise pass as both the opening and the
    // closing one.
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
        Fail(where, "the text must stand in double quotes");
    }
    std::string text;
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        char c = quoted[i];
        if (c == '"') {
            Fail(where, "a double quote inside the text must be written \\\"");
        }
        if (c == '\\') {
            // Here the character after the backslash would be the closing quote, which must not be
            // consumed as an escaped one.
            if (i + 2 >= quoted.size()) {
                Fail(where, "a backslash ends the text");
            }
            // Stepping past the escaped character keeps it from being read again, so an escaped
            // backslash followed by n stays a backslash and an n.
            const char escaped = quoted[++i];
            if (escaped == 'n') {
                c = '\n';
            } else if (escaped == '"' || escaped == '\\') {
                c = escaped;
            } else {
                Fail(where, std::string("unknown escape \\") + escaped);
            }
        } else if (static_cast<unsigned char>(c) < 0x20) {
            // Only raw bytes reach this test, so a line feed written as an escape is accepted. The
            // unsigned cast lets UTF-8 bytes from 0x80 up pass.
            Fail(where, "control character in the text");
        }
        text += c;
    }
    return text;
}

Table ReadTable(unsigned langId, const std::string& path) {
    // Binary mode gives the same bytes on every platform; a carriage return before the line feed
    // is removed below.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Fail(path, "cannot be read");
    }
    Table table{langId, path, {}};
    std::string line;
    for (unsigned number = 1; std::getline(in, line); ++number) {
        const std::string where = path + ":" + std::to_string(number);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const size_t tab = line.find('\t');
        // The first character that is not a digit must be the first tab, so signs and spaces
        // around the id are refused.
        if (tab == std::string::npos || tab == 0 || line.find_first_not_of("0123456789") != tab) {
            Fail(where, "expected <id><tab>\"<text>\"");
        }
        const unsigned long id = std::stoul(line.substr(0, tab));
        if (id > 0xFFFF || !IsAllowedBlock(BlockOf(id))) {
            Fail(where, "id " + std::to_string(id) +
                            " lies outside blocks 7 to 14 (ids 96 to 223) and 17 to 64 (ids "
                            "256 to 1023)");
        }
        // Unquoting may work on bytes before decoding, because quotes and backslashes never occur
        // inside a multi-byte UTF-8 sequence.
        const std::u16string text = Utf8ToUtf16(Unquote(line.substr(tab + 1), where), where);
        // WriteBlock stores the length in one 16-bit unit. It is measured after conversion, so a
        // surrogate pair counts as two.
        if (text.size() > 0xFFFF) {
            Fail(where, "text longer than 65535 code units");
        }
        // emplace leaves an existing entry alone and reports false, which exposes a repeated id.
        if (!table.texts.emplace(unsigned(id), text).second) {
            Fail(where, "id " + std::to_string(id) + " appears twice");
        }
    }
    return table;
}

std::set<unsigned> Ids(const Table& table) {
    std::set<unsigned> ids;
    for (const auto& entry : table.texts) {
        ids.insert(entry.first);
    }
    return ids;
}

std::string BlockName(const Table& table, unsigned block) {
    return "kTable" + std::to_string(table.langId) + "Block" + std::to_string(block);
}

// An entry is its length followed by its code units: "Hi" becomes 0x0002, 0x0048, 0x0069. No id is
// stored, so an entry is known only by its position.
void WriteBlock(std::ostream& out, const Table& table, unsigned block) {
    out << "constexpr char16_t " << BlockName(table, block) << "[] = {";
    unsigned column = 0;
    auto unit = [&](unsigned value) {
        out << (column++ % 12 == 0 ? "\n    " : " ");
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%04X,", value);
        out << hex;
    };
    // Block 7 covers ids 96 to 111.
    for (unsigned id = (block - 1) * kEntriesPerBlock; id < block * kEntriesPerBlock; ++id) {
        const auto found = table.texts.find(id);
        if (found == table.texts.end()) {
            // A missing id still takes a zero length; without it, the later entries of the block
            // would shift to wrong ids.
            unit(0);
            continue;
        }
        unit(unsigned(found->second.size()));
        for (char16_t c : found->second) {
            unit(c);
        }
    }
    out << "\n};\n\n";
}

// Blocks 7 to 14 always, and each added block that holds a text.
std::vector<unsigned> BlocksToWrite(const Table& table) {
    std::vector<unsigned> blocks;
    for (unsigned block = kFirstBlock; block <= kLastBlock; ++block) {
        blocks.push_back(block);
    }
    for (const auto& entry : table.texts) {
        const unsigned block = BlockOf(entry.first);
        // Ids come in increasing order, so comparing with the last block is enough to avoid
        // duplicates: ids 300, 325 and 326 add blocks 19 and 21. The list already holds block 14,
        // so back() is valid.
        if (block >= kFirstAddedBlock && blocks.back() != block) {
            blocks.push_back(block);
        }
    }
    return blocks;
}

// Each array is written before the one that refers to it: the blocks, then each table's block
// list, then the list of tables. The LANGID in the names keeps the tables' arrays apart.
std::string Generate(const std::vector<Table>& tables) {
    std::ostringstream out;
    out << "// Generated at build time by MakeStringTables from resources/strings; edit those "
           "files.\n\n#include \"StringTables.h\"\n\n#include <iterator>\n\n"
           "namespace nimbra {\n\nnamespace {\n\n";
    for (const Table& table : tables) {
        const std::vector<unsigned> blocks = BlocksToWrite(table);
        for (unsigned block : blocks) {
            WriteBlock(out, table, block);
        }
        out << "constexpr StringBlock kTable" << table.langId << "Blocks[] = {\n";
        for (unsigned block : blocks) {
            out << "    {" << block << ", " << BlockName(table, block) << ", std::size("
                << BlockName(table, block) << ")},\n";
        }
        out << "};\n\n";
    }
    out << "constexpr StringTable kTables[] = {\n";
    for (const Table& table : tables) {
        out << "    {" << table.langId << ", kTable" << table.langId << "Blocks, std::size(kTable"
            << table.langId << "Blocks)},\n";
    }
    out << "};\n\n} // namespace\n\nstd::span<const StringTable> AllStringTables() { return "
           "kTables; }\n\n} // namespace nimbra\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc < 3) {
            throw std::runtime_error("usage: MakeStringTables <output.cpp> <langid>=<texts>...");
        }
        std::vector<Table> tables;
        for (int i = 2; i < argc; ++i) {
            const std::string argument = argv[i];
            // Only the first equals sign separates, so the path may contain others.
            const size_t equals = argument.find('=');
            if (equals == std::string::npos || equals == 0 ||
                argument.find_first_not_of("0123456789") != equals) {
                Fail(argument, "expected <langid>=<texts>");
            }
            tables.push_back(ReadTable(unsigned(std::stoul(argument.substr(0, equals))),
                                       argument.substr(equals + 1)));
        }
        for (const Table& table : tables) {
            // Comparing each table with the first is enough to show that all hold the same ids;
            // extra and missing ids both fail.
            if (Ids(table) != Ids(tables.front())) {
                Fail(table.source, "holds other ids than " + tables.front().source);
            }
        }
        bool hasEnglish = false;
        for (const Table& table : tables) {
            hasEnglish = hasEnglish || table.langId == kEnglishLangId;
        }
        if (!hasEnglish) {
            throw std::runtime_error("the English table (1033), every other LANGID's fallback, "
                                     "is missing");
        }
        // The whole text is built before the output is opened and truncated, so a fault in a data
        // file leaves an earlier output untouched.
        const std::string generated = Generate(tables);
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out << generated;
        // The flush brings out buffered write errors, and it also fails if the file could not be
        // opened.
        if (!out.flush()) {
            Fail(argv[1], "cannot be written");
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "MakeStringTables: %s\n", error.what());
        return 1;
    }
    return 0;
}
