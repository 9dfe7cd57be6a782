#include "ProfileFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbra {

namespace {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
constexpr qsizetype kUtf8BomSize = 3;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

bool HasLineBreak(QStringView text) {
    return text.contains(u'\n') || text.contains(u'\r');
}

bool IsPadded(QStringView text) {
    auto blank = [](QChar c) { return c.unicode() < 0x80 && IsBlank(char(c.unicode())); };
    return !text.isEmpty() && (blank(text.front()) || blank(text.back()));
}

bool SameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// One line of the text: [begin, end) without its line feed; `next` is where the next line
// starts (the size of the text after the last line).
struct ProfileDocument::Line {
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype next = 0;

    bool terminated() const { return next > end; }
};

// The first section of a name: where its lines start and end, and where a new key goes (after
// its last non-blank line, which may be the header).
struct ProfileDocument::SectionSpan {
    qsizetype bodyBegin = 0;
    qsizetype bodyEnd = 0;
    qsizetype insertAt = 0;
    bool insertAfterUnterminated = false;
};

// A key line: where its value is ([valueBegin, valueEnd)), where the text after "=" starts
// and the line's text ends (before a carriage return), or, for a key without "=", where its
// name ends.
struct ProfileDocument::KeySpan {
    bool hasValue = false;
    qsizetype nameEnd = 0;
    qsizetype valueBegin = 0;
    qsizetype valueEnd = 0;
    qsizetype afterEquals = 0;
    qsizetype lineEnd = 0;
};

namespace {

enum class LineKind { Blank, Comment, Section, Key };

// What one line holds, with its name and value as byte ranges of the text.
struct ParsedLine {
    LineKind kind = LineKind::Blank;
    qsizetype nameBegin = 0;
    qsizetype nameEnd = 0;
    bool hasValue = false;
    qsizetype valueBegin = 0;
    qsizetype valueEnd = 0;
    qsizetype afterEquals = 0;
};

void Trim(const QByteArray& bytes, qsizetype& begin, qsizetype& end) {
    while (begin < end && IsBlank(bytes[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(bytes[end - 1])) {
        --end;
    }
}

qsizetype LastIndexIn(const QByteArray& bytes, char c, qsizetype begin, qsizetype end) {
    for (qsizetype i = end; i > begin; --i) {
        if (bytes[i - 1] == c) {
            return i - 1;
        }
    }
    return -1;
}

qsizetype FirstIndexIn(const QByteArray& bytes, char c, qsizetype begin, qsizetype end) {
    for (qsizetype i = begin; i < end; ++i) {
        if (bytes[i] == c) {
            return i;
        }
    }
    return -1;
}

ParsedLine ParseLine(const QByteArray& bytes, qsizetype begin, qsizetype end) {
    ParsedLine line;
    Trim(bytes, begin, end);
    if (begin == end) {
        return line;
    }
    if (bytes[begin] == '[') {
        const qsizetype close = LastIndexIn(bytes, ']', begin + 1, end);
        if (close >= 0) {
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
    const qsizetype equals = FirstIndexIn(bytes, '=', begin, end);
    if (equals < 0) {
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

// A name or value as text. A U+FEFF at its start is a character of the text, not a byte-order
// mark (QString::fromUtf8 would drop it).
QString Decode(const QByteArray& bytes, qsizetype begin, qsizetype end) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(bytes.constData() + begin, end - begin));
}

qsizetype TextStart(const QByteArray& bytes) {
    return bytes.startsWith(kUtf8Bom) ? kUtf8BomSize : 0;
}

} // namespace

ProfileDocument::ProfileDocument(QByteArray content) : bytes_(std::move(content)) {}

std::optional<ProfileDocument::SectionSpan>
ProfileDocument::findSection(QStringView section) const {
    std::optional<SectionSpan> found;
    const qsizetype size = bytes_.size();
    Line line;
    for (qsizetype pos = TextStart(bytes_); pos < size; pos = line.next) {
        line.begin = pos;
        line.end = FirstIndexIn(bytes_, '\n', pos, size);
        if (line.end < 0) {
            line.end = size;
        }
        line.next = line.end < size ? line.end + 1 : size;
        const ParsedLine parsed = ParseLine(bytes_, line.begin, line.end);
        if (found) {
            if (parsed.kind == LineKind::Section) {
                found->bodyEnd = line.begin;
                return found;
            }
            if (parsed.kind != LineKind::Blank) {
                found->insertAt = line.next;
                found->insertAfterUnterminated = !line.terminated();
            }
        } else if (parsed.kind == LineKind::Section &&
                   SameName(Decode(bytes_, parsed.nameBegin, parsed.nameEnd), section)) {
            found = SectionSpan{line.next, size, line.next, !line.terminated()};
        }
    }
    return found;
}

std::optional<ProfileDocument::KeySpan> ProfileDocument::findKey(const SectionSpan& section,
                                                                 QStringView key) const {
    qsizetype next = 0;
    for (qsizetype pos = section.bodyBegin; pos < section.bodyEnd; pos = next) {
        qsizetype end = FirstIndexIn(bytes_, '\n', pos, section.bodyEnd);
        if (end < 0) {
            end = section.bodyEnd;
        }
        next = end < section.bodyEnd ? end + 1 : section.bodyEnd;
        const ParsedLine parsed = ParseLine(bytes_, pos, end);
        if (parsed.kind == LineKind::Key &&
            SameName(Decode(bytes_, parsed.nameBegin, parsed.nameEnd), key)) {
            const qsizetype lineEnd = end > pos && bytes_[end - 1] == '\r' ? end - 1 : end;
            return KeySpan{parsed.hasValue, parsed.nameEnd,     parsed.valueBegin,
                           parsed.valueEnd, parsed.afterEquals, lineEnd};
        }
    }
    return std::nullopt;
}

std::optional<QString> ProfileDocument::value(QStringView section, QStringView key) const {
    const std::optional<SectionSpan> sectionSpan = findSection(section);
    if (!sectionSpan) {
        return std::nullopt;
    }
    const std::optional<KeySpan> keySpan = findKey(*sectionSpan, key);
    if (!keySpan || !keySpan->hasValue) {
        return std::nullopt;
    }
    return Decode(bytes_, keySpan->valueBegin, keySpan->valueEnd);
}

QString ProfileDocument::readString(QStringView section, QStringView key,
                                    const QString& defaultValue, int bufferSize) const {
    if (bufferSize <= 0) {
        return {};
    }
    const std::optional<QString> found = value(section, key);
    return (found ? *found : defaultValue).left(bufferSize - 1);
}

QByteArray ProfileDocument::lineBreak() const {
    const qsizetype lineFeed = bytes_.indexOf('\n');
    return lineFeed > 0 && bytes_[lineFeed - 1] == '\r' ? QByteArray("\r\n") : QByteArray("\n");
}

bool ProfileDocument::setValue(QStringView section, QStringView key, QStringView value) {
    if (section.isEmpty() || IsPadded(section) || HasLineBreak(section) || section.contains(u']')) {
        return false;
    }
    if (key.isEmpty() || IsPadded(key) || HasLineBreak(key) || key.contains(u'=') ||
        key.startsWith(u'[') || key.startsWith(u';')) {
        return false;
    }
    if (HasLineBreak(value)) {
        return false;
    }
    const QByteArray newValue = value.toUtf8();
    const QByteArray newline = lineBreak();

    const std::optional<SectionSpan> sectionSpan = findSection(section);
    if (!sectionSpan) {
        QByteArray added;
        if (TextStart(bytes_) < bytes_.size() && !bytes_.endsWith('\n')) {
            added += newline;
        }
        added += '[' + section.toUtf8() + ']' + newline;
        added += key.toUtf8() + '=' + newValue + newline;
        bytes_ += added;
        return true;
    }
    const std::optional<KeySpan> keySpan = findKey(*sectionSpan, key);
    if (!keySpan) {
        QByteArray added;
        if (sectionSpan->insertAfterUnterminated) {
            added += newline;
        }
        added += key.toUtf8() + '=' + newValue + newline;
        bytes_.insert(sectionSpan->insertAt, added);
        return true;
    }
    if (keySpan->hasValue) {
        // The new value runs to the end of the line. The blanks between "=" and the old value
        // stay unless the new value brings blanks of its own, so writing a value twice gives
        // the same line.
        const bool ownBlanks = !newValue.isEmpty() && IsBlank(newValue.front());
        const qsizetype begin = ownBlanks ? keySpan->afterEquals : keySpan->valueBegin;
        bytes_.replace(begin, keySpan->lineEnd - begin, newValue);
    } else {
        bytes_.insert(keySpan->nameEnd, '=' + newValue);
    }
    return true;
}

ProfileFileContent ReadProfileFile(const QString& path) {
    ProfileFileContent result;
    const QByteArray nativePath = QFile::encodeName(path);
    // O_NONBLOCK keeps a FIFO from blocking the open; fstat refuses it right after.
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        result.status = errno == ENOENT ? ProfileFileContent::Status::Missing
                                        : ProfileFileContent::Status::Unusable;
        return result;
    }
    result.status = ProfileFileContent::Status::Unusable;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxProfileFileSize) {
        ::close(fd);
        return result;
    }
    // The file may have grown since fstat: reading stops one byte beyond the limit.
    QByteArray bytes;
    char chunk[16384];
    while (bytes.size() <= kMaxProfileFileSize) {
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
        bytes.append(chunk, n);
    }
    ::close(fd);
    if (bytes.size() > kMaxProfileFileSize) {
        return result;
    }
    result.status = ProfileFileContent::Status::Read;
    result.document = ProfileDocument(std::move(bytes));
    return result;
}

QString ReadProfileString(const QString& path, QStringView section, QStringView key,
                          const QString& defaultValue, int bufferSize) {
    const ProfileFileContent file = ReadProfileFile(path);
    return file.document.readString(section, key, defaultValue, bufferSize);
}

bool WriteProfileStrings(const QString& path, const std::vector<ProfileEntry>& entries) {
    ProfileFileContent file = ReadProfileFile(path);
    if (file.status == ProfileFileContent::Status::Unusable) {
        return false;
    }
    for (const ProfileEntry& entry : entries) {
        if (!file.document.setValue(entry.section, entry.key, entry.value)) {
            return false;
        }
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray& bytes = file.document.content();
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

bool WriteProfileString(const QString& path, const QString& section, const QString& key,
                        const QString& value) {
    return WriteProfileStrings(path, {ProfileEntry{section, key, value}});
}

} // namespace nimbra
