// Fuzzes the profile-file parser and writer: any bytes as the file, any names and values.
// Checks, besides memory safety, that a written value reads back, that writing it again changes
// nothing, and that a value under another section or key is not disturbed by the write.

#include "ProfileFile.h"

#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

// The limit counts bytes, not characters. Bytes that are not valid UTF-8 become U+FFFD, and a zero
// byte stays in the text because the length is passed along.
QString ConsumeText(FuzzedDataProvider& input, size_t maxLength) {
    const std::string bytes = input.ConsumeRandomLengthString(maxLength);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// Gives the form in which a written value is expected to read back: blanks at both ends are lost,
// inner ones stay. A line feed is not in the set.
QString TrimBlanks(QString text) {
    auto blank = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == u'\r';
    };
    while (!text.isEmpty() && blank(text.front())) {
        text.remove(0, 1);
    }
    while (!text.isEmpty() && blank(text.back())) {
        text.chop(1);
    }
    return text;
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The order and limits of these reads decide what a saved input means, so changing them
    // changes every stored case.
    FuzzedDataProvider input(data, size);
    const QString section = ConsumeText(input, 16);
    const QString key = ConsumeText(input, 16);
    const QString value = ConsumeText(input, 64);
    const QString otherSection = ConsumeText(input, 16);
    const QString otherKey = ConsumeText(input, 16);
    const int buffer = input.ConsumeIntegralInRange<int>(-1, 40);
    const std::string content = input.ConsumeRemainingBytesAsString();

    nimbra::ProfileDocument document(QByteArray(content.data(), qsizetype(content.size())));
    const std::optional<QString> before = document.value(section, key);
    const QString cut = document.readString(section, key, QStringLiteral("default"), buffer);
    // A buffer of 40 allows 39 code units at most; 1, 0 and -1 all allow none.
    Require(cut.size() <= std::max(buffer - 1, 0));
    const std::optional<QString> otherBefore = document.value(otherSection, otherKey);

    // A refused write must leave the content byte for byte as it was.
    if (!document.setValue(section, key, value)) {
        Require(document.content() == QByteArray(content.data(), qsizetype(content.size())));
        return 0;
    }
    const nimbra::ProfileDocument reread(document.content());
    Require(reread.value(section, key) == TrimBlanks(value));
    // Names that differ only in letter case address the same entry, which the write may change.
    if (!(SameName(section, otherSection) && SameName(key, otherKey))) {
        Require(reread.value(otherSection, otherKey) == otherBefore);
    }

    nimbra::ProfileDocument again(document.content());
    Require(again.setValue(section, key, value));
    Require(again.content() == document.content());
    (void)before;
    return 0;
}
