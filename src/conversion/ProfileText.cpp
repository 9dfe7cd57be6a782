#include "ProfileText.h"

#include "CaseFold.h"
#include "Utf8.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace nimbra {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::size_t kNone = std::string_view::npos;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != kNone;
}

// Only the outermost bytes need looking at: the last byte of a multi-byte character is never
// below 0x80, so it cannot be mistaken for a blank.
bool IsPadded(std::string_view text) {
    return !text.empty() && (IsBlank(text.front()) || IsBlank(text.back()));
}

bool StartsWith(std::string_view text, char c) {
    return !text.empty() && text.front() == c;
}

bool EndsWith(std::string_view text, char c) {
    return !text.empty() && text.back() == c;
}

std::size_t TextStart(std::string_view bytes) {
    return bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom ? kUtf8Bom.size() : 0;
}

enum class LineKind { Blank, Comment, Section, Key };

// What one line holds, with its name and value as byte ranges of the text.
struct ParsedLine {
    LineKind kind = LineKind::Blank;
    std::size_t nameBegin = 0;
    std::size_t nameEnd = 0;
    bool hasValue = false;
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;
    std::size_t afterEquals = 0;
};

void Trim(std::string_view bytes, std::size_t& begin, std::size_t& end) {
    while (begin < end && IsBlank(bytes[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(bytes[end - 1])) {
        --end;
    }
}

// The position of `c` in bytes[begin, end), or kNone.
std::size_t FirstIndexIn(std::string_view bytes, char c, std::size_t begin, std::size_t end) {
    const std::size_t found = bytes.substr(begin, end - begin).find(c);
    return found == kNone ? kNone : begin + found;
}

std::size_t LastIndexIn(std::string_view bytes, char c, std::size_t begin, std::size_t end) {
    const std::size_t found = bytes.substr(begin, end - begin).rfind(c);
    return found == kNone ? kNone : begin + found;
}

ParsedLine ParseLine(std::string_view bytes, std::size_t begin, std::size_t end) {
    ParsedLine line;
    Trim(bytes, begin, end);
    if (begin == end) {
        return line;
    }
    if (bytes[begin] == '[') {
        const std::size_t close = LastIndexIn(bytes, ']', begin + 1, end);
        if (close != kNone) {
            line.kind = LineKind::Section;
            line.nameBegin = begin + 1;
            line.nameEnd = close;
            Trim(bytes, line.nameBegin, line.nameEnd);
            return line;
        }
        // Without its "]" the line is taken for a key, as Windows does.
    }
    if (bytes[begin] == ';') {
        line.kind = LineKind::Comment;
        return line;
    }
    line.kind = LineKind::Key;
    line.nameBegin = begin;
    const std::size_t equals = FirstIndexIn(bytes, '=', begin, end);
    if (equals == kNone) {
        line.nameEnd = end;
        return line;
    }
    line.nameEnd = equals;
    Trim(bytes, line.nameBegin, line.nameEnd);
    line.hasValue = true;
    line.afterEquals = equals + 1;
    line.valueBegin = equals + 1;
    line.valueEnd = end;
    Trim(bytes, line.valueBegin, line.valueEnd);
    return line;
}

std::string_view Name(std::string_view bytes, const ParsedLine& line) {
    return bytes.substr(line.nameBegin, line.nameEnd - line.nameBegin);
}

// The end of the line starting at `begin` (its line feed, or `limit`) and where the next one
// starts.
std::pair<std::size_t, std::size_t> LineBounds(std::string_view bytes, std::size_t begin,
                                               std::size_t limit) {
    const std::size_t lineFeed = FirstIndexIn(bytes, '\n', begin, limit);
    return lineFeed == kNone ? std::pair{limit, limit} : std::pair{lineFeed, lineFeed + 1};
}

} // namespace

// The first section of a name: where its lines start and end, and where a new key goes (after
// its last non-blank line, which may be the header).
struct ProfileText::SectionSpan {
    std::size_t bodyBegin = 0;
    std::size_t bodyEnd = 0;
    std::size_t insertAt = 0;
    bool insertAfterUnterminated = false;
};

// A key line: where its value is ([valueBegin, valueEnd)), where the text after "=" starts
// and the line's text ends (before a carriage return), or, for a key without "=", where its
// name ends.
struct ProfileText::KeySpan {
    bool hasValue = false;
    std::size_t nameEnd = 0;
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;
    std::size_t afterEquals = 0;
    std::size_t lineEnd = 0;
};

ProfileText::ProfileText(std::string content) : bytes_(std::move(content)) {}

std::optional<ProfileText::SectionSpan> ProfileText::findSection(std::string_view section) const {
    std::optional<SectionSpan> found;
    const std::size_t size = bytes_.size();
    for (std::size_t pos = TextStart(bytes_); pos < size;) {
        const auto [end, next] = LineBounds(bytes_, pos, size);
        const bool terminated = next > end;
        const ParsedLine parsed = ParseLine(bytes_, pos, end);
        if (found) {
            if (parsed.kind == LineKind::Section) {
                found->bodyEnd = pos;
                return found;
            }
            if (parsed.kind != LineKind::Blank) {
                found->insertAt = next;
                found->insertAfterUnterminated = !terminated;
            }
        } else if (parsed.kind == LineKind::Section &&
                   SameNameIgnoringCase(Name(bytes_, parsed), section)) {
            found = SectionSpan{next, size, next, !terminated};
        }
        pos = next;
    }
    return found;
}

std::optional<ProfileText::KeySpan> ProfileText::findKey(const SectionSpan& section,
                                                         std::string_view key) const {
    for (std::size_t pos = section.bodyBegin; pos < section.bodyEnd;) {
        const auto [end, next] = LineBounds(bytes_, pos, section.bodyEnd);
        const ParsedLine parsed = ParseLine(bytes_, pos, end);
        if (parsed.kind == LineKind::Key && SameNameIgnoringCase(Name(bytes_, parsed), key)) {
            const std::size_t lineEnd = end > pos && bytes_[end - 1] == '\r' ? end - 1 : end;
            return KeySpan{parsed.hasValue, parsed.nameEnd,     parsed.valueBegin,
                           parsed.valueEnd, parsed.afterEquals, lineEnd};
        }
        pos = next;
    }
    return std::nullopt;
}

std::optional<std::string> ProfileText::value(std::string_view section,
                                              std::string_view key) const {
    const std::optional<SectionSpan> sectionSpan = findSection(section);
    if (!sectionSpan) {
        return std::nullopt;
    }
    const std::optional<KeySpan> keySpan = findKey(*sectionSpan, key);
    if (!keySpan || !keySpan->hasValue) {
        return std::nullopt;
    }
    return bytes_.substr(keySpan->valueBegin, keySpan->valueEnd - keySpan->valueBegin);
}

std::string ProfileText::readString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, int bufferSize) const {
    if (bufferSize <= 0) {
        return {};
    }
    std::string text = value(section, key).value_or(std::string(defaultValue));
    text.resize(Utf8LengthWithinUtf16Units(text, std::size_t(bufferSize) - 1));
    return text;
}

std::string_view ProfileText::lineBreak() const {
    const std::size_t lineFeed = bytes_.find('\n');
    return lineFeed != kNone && lineFeed > 0 && bytes_[lineFeed - 1] == '\r' ? "\r\n" : "\n";
}

bool ProfileText::setValue(std::string_view section, std::string_view key, std::string_view value) {
    if (section.empty() || IsPadded(section) || HasLineBreak(section) ||
        section.find(']') != kNone) {
        return false;
    }
    if (key.empty() || IsPadded(key) || HasLineBreak(key) || key.find('=') != kNone ||
        StartsWith(key, '[') || StartsWith(key, ';')) {
        return false;
    }
    if (HasLineBreak(value)) {
        return false;
    }
    const std::string_view newline = lineBreak();
    const auto keyLine = [&] {
        std::string line(key);
        line += '=';
        line += value;
        line += newline;
        return line;
    };

    const std::optional<SectionSpan> sectionSpan = findSection(section);
    if (!sectionSpan) {
        std::string added;
        if (TextStart(bytes_) < bytes_.size() && !EndsWith(bytes_, '\n')) {
            added += newline;
        }
        added += '[';
        added += section;
        added += ']';
        added += newline;
        added += keyLine();
        bytes_ += added;
        return true;
    }
    const std::optional<KeySpan> keySpan = findKey(*sectionSpan, key);
    if (!keySpan) {
        std::string added;
        if (sectionSpan->insertAfterUnterminated) {
            added += newline;
        }
        added += keyLine();
        bytes_.insert(sectionSpan->insertAt, added);
        return true;
    }
    if (keySpan->hasValue) {
        // The new value runs to the end of the line. The blanks between "=" and the old value
        // stay unless the new value brings blanks of its own or is empty (they would end the
        // line, and the next write would take them away), so writing a value twice gives the
        // same line.
        const bool fromEquals = value.empty() || IsBlank(value.front());
        const std::size_t begin = fromEquals ? keySpan->afterEquals : keySpan->valueBegin;
        bytes_.replace(begin, keySpan->lineEnd - begin, value);
    } else {
        // Blanks after the name would end up after the value, and the next write of the same
        // value would take them away: the line is written as that write leaves it.
        std::string added = "=";
        added += value;
        bytes_.replace(keySpan->nameEnd, keySpan->lineEnd - keySpan->nameEnd, added);
    }
    return true;
}

std::size_t Utf8LengthWithinUtf16Units(std::string_view utf8, std::size_t units) {
    std::size_t pos = 0;
    std::size_t used = 0;
    while (pos < utf8.size()) {
        char32_t ignored = 0;
        const std::size_t length = DecodeUtf8At(utf8, pos, ignored);
        const std::size_t needed = length == 4 ? 2 : 1;
        if (used + needed > units) {
            break;
        }
        used += needed;
        pos += std::max<std::size_t>(length, 1);
    }
    return pos;
}

ProfileTextFile ReadProfileTextFile(const std::string& path) {
    ProfileTextFile result;
    // O_NONBLOCK keeps a FIFO from blocking the open; fstat refuses it right after.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        result.status = errno == ENOENT ? ProfileFileStatus::Missing : ProfileFileStatus::Unusable;
        return result;
    }
    result.status = ProfileFileStatus::Unusable;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxProfileFileSize) {
        ::close(fd);
        return result;
    }
    // The file may have grown since fstat: reading stops one byte beyond the limit.
    std::string bytes;
    char chunk[16384];
    while (bytes.size() <= std::size_t(kMaxProfileFileSize)) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(fd);
            return result;
        }
        if (n == 0) {
            break;
        }
        bytes.append(chunk, std::size_t(n));
    }
    ::close(fd);
    if (bytes.size() > std::size_t(kMaxProfileFileSize)) {
        return result;
    }
    result.status = ProfileFileStatus::Read;
    result.text = ProfileText(std::move(bytes));
    return result;
}

} // namespace nimbra
