// ProfileDocument (QString names and values) against the profile text it wraps, and the UTF-16
// read-buffer count over UTF-8 against Qt's UTF-8 decoder.

#include "ProfileFile.h"
#include "ProfileText.h"

#include <QStringDecoder>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace nimbra {
namespace {

// As ProfileDocument decodes values: U+FEFF at the start is a character, not a byte-order mark.
QString QtDecode(std::string_view bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

// A UTF-16 cut without the first half of a surrogate pair it split, which UTF-8 cannot hold.
QString WithoutSplitPair(QString cut, const QString& whole) {
    if (cut.size() < whole.size() && !cut.isEmpty() && cut.back().isHighSurrogate()) {
        cut.chop(1);
    }
    return cut;
}

std::string Hex(std::string_view bytes) {
    std::string hex;
    for (const char c : bytes) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        hex += kDigits[(static_cast<unsigned char>(c) >> 4) & 0xF];
        hex += kDigits[static_cast<unsigned char>(c) & 0xF];
        hex += ' ';
    }
    return hex;
}

// Empty when every cut of `bytes` decodes to the same cut of Qt's decoding of the whole; else
// the first that does not.
std::string CutDifference(std::string_view bytes) {
    const QString decoded = QtDecode(bytes);
    for (qsizetype units = 0; units <= decoded.size() + 1; ++units) {
        const std::size_t length = Utf8LengthWithinUtf16Units(bytes, std::size_t(units));
        if (length > bytes.size() ||
            QtDecode(bytes.substr(0, length)) != WithoutSplitPair(decoded.left(units), decoded)) {
            return Hex(bytes) + "cut to " + std::to_string(units) + " units";
        }
    }
    return {};
}

TEST(Utf16CutTest, CountsAsQtDecodes) {
    const std::string_view cases[] = {
        "plain ASCII",
        "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80!", // é € U+1F600 !
        "\xEF\xBB\xBFmark",                      // U+FEFF is one unit, not dropped
        "\x80\xBF",                              // stray continuation bytes
        "a\xE2\x82",                             // a sequence cut short at the end
        "\xE2\x82z\xF0\x9F\x98",                 // cut short in the middle and at the end
        "\xC0\xAF\xC1\xBF",                      // overlong two-byte forms
        "\xE0\x80\xAF\xE0\x9F\xBF",              // overlong three-byte forms
        "\xF0\x80\x80\xAF\xF0\x8F\xBF\xBF",      // overlong four-byte forms
        "\xED\xA0\x80\xED\xBF\xBF",              // surrogates
        "\xF4\x90\x80\x80\xF4\x8F\xBF\xBF",      // beyond U+10FFFF, then U+10FFFF
        "\xF5\x80\x80\x80\xFE\xFF",              // bytes that start nothing
        "\xF0\x9F\x98\x80\xF0\x9F\x98\x80",      // two pairs
    };
    for (const std::string_view bytes : cases) {
        EXPECT_EQ(CutDifference(bytes), "");
        if (!bytes.starts_with("\xEF\xBB\xBF")) {
            // QString::fromUtf8 counts alike; only a mark at the very start it drops.
            EXPECT_EQ(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())), QtDecode(bytes));
        }
    }
}

TEST(Utf16CutTest, CountsEveryShortSequenceAsQtDecodes) {
    // Every one- and two-byte text, and longer ones from the bytes where the rules change.
    const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                   0xC1, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    std::vector<std::string> texts;
    for (int a = 0; a < 256; ++a) {
        texts.push_back(std::string(1, char(a)));
        for (int b = 0; b < 256; ++b) {
            texts.push_back({char(a), char(b)});
        }
    }
    for (const unsigned char a : edges) {
        for (const unsigned char b : edges) {
            for (const unsigned char c : edges) {
                texts.push_back({char(a), char(b), char(c)});
                for (const unsigned char d : edges) {
                    texts.push_back({char(a), char(b), char(c), char(d)});
                }
            }
        }
    }
    int failures = 0;
    for (const std::string& text : texts) {
        const std::string difference = CutDifference(text);
        if (!difference.empty() && ++failures <= 5) {
            ADD_FAILURE() << difference;
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(ProfileDocumentAgreementTest, QtNamesAndValuesGiveWhatTheTextGives) {
    const std::string contents[] = {
        "",
        "[A]\nk=v\n",
        "\xEF\xBB\xBF[A]\r\n k = v w \r\n[B]\r\n",
        "[A]\nk=\xFF\xC3v\xE2\x82\n",
        "[A]\nk=\xEF\xBB\xBFv\n",
        "[\xC3\x84rger]\n\xC3\x96l=\xF0\x9F\x98\x80x\n",
        "[A]\nk\nk=1\n",
        "[a]\nK=1\n[A]\nk=2\n",
        "k=0\n[A\n[A]",
    };
    const struct {
        QString section;
        QString key;
    } names[] = {
        {"A", "k"},
        {"a", "K"},
        {QString::fromUtf8("\xC3\xA4RGER"), QString::fromUtf8("\xC3\xB6L")},
        {"B", "k"},
        {"A", "missing"},
    };
    const QString values[] = {"v", " padded ",
                              QString::fromUtf8("\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"), "",
                              "line\nbreak"};
    const int buffers[] = {0, 1, 2, 3, 100};

    for (const std::string& content : contents) {
        const QByteArray bytes = QByteArray::fromStdString(content);
        const ProfileDocument document(bytes);
        const ProfileText text(content);
        for (const auto& name : names) {
            const std::string section = name.section.toStdString();
            const std::string key = name.key.toStdString();
            const std::string where = Hex(content) + "/ " + section + " / " + key;

            const std::optional<std::string> raw = text.value(section, key);
            EXPECT_EQ(document.value(name.section, name.key),
                      raw ? std::optional<QString>(QtDecode(*raw)) : std::nullopt)
                << where;
            for (const int buffer : buffers) {
                const QString whole = document.readString(name.section, name.key, "dflt", 1000);
                EXPECT_EQ(WithoutSplitPair(
                              document.readString(name.section, name.key, "dflt", buffer), whole),
                          QtDecode(text.readString(section, key, "dflt", buffer)))
                    << where << " buffer " << buffer;
            }
            for (const QString& value : values) {
                ProfileDocument written(bytes);
                ProfileText writtenText(content);
                EXPECT_EQ(written.setValue(name.section, name.key, value),
                          writtenText.setValue(section, key, value.toStdString()))
                    << where;
                EXPECT_EQ(written.content().toStdString(), writtenText.content()) << where;
            }
        }
    }
}

TEST(ProfileDocumentAgreementTest, NamesWithoutAUtf8FormMatchNothingAndAreNotWritten) {
    // Encoded naively, a lone surrogate would turn into "?" or U+FFFD and match these.
    const QByteArray content = "[?]\nk=1\n[\xEF\xBF\xBD]\nk=2\n[A]\n?=3\n\xEF\xBF\xBD=4\n";
    const QString names[] = {QString(QChar(0xD800)), QString(QChar(0xDC00)),
                             QStringLiteral("a") + QChar(0xDBFF)};
    for (const QString& name : names) {
        ProfileDocument document(content);
        EXPECT_EQ(document.value(name, u"k"), std::nullopt);
        EXPECT_EQ(document.value(u"A", name), std::nullopt);
        EXPECT_EQ(document.readString(u"A", name, "dflt", 100), "dflt");
        EXPECT_FALSE(document.setValue(name, u"k", u"v"));
        EXPECT_FALSE(document.setValue(u"A", name, u"v"));
        EXPECT_EQ(document.content(), content);
    }
}

} // namespace
} // namespace nimbra
