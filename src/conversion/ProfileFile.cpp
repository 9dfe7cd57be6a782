#include "ProfileFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace nimbra {

namespace {

// A value as text. A U+FEFF at its start is a character of the text, not a byte-order mark
// (QString::fromUtf8 would drop it).
QString Decode(const std::string& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

std::string Encode(QStringView text) {
    return text.toUtf8().toStdString();
}

// A name as ProfileText takes it, or nothing for a name with a lone surrogate: QStringView
// would encode that as a replacement character, which could then match a name it is not.
std::optional<std::string> EncodeName(QStringView name) {
    if (!name.isValidUtf16()) {
        return std::nullopt;
    }
    return Encode(name);
}

// A file that may not be written, or that has no write permission at all (read-only as the user
// sees it, also when the system would let this user write anyway), is left as it is.
bool WriteProtected(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return false;
    }
    const auto writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return !(info.permissions() & writable) || !info.isWritable();
}

} // namespace

ProfileDocument::ProfileDocument(const QByteArray& content) : text_(content.toStdString()) {}

std::optional<QString> ProfileDocument::value(QStringView section, QStringView key) const {
    const std::optional<std::string> sectionName = EncodeName(section);
    const std::optional<std::string> keyName = EncodeName(key);
    if (!sectionName || !keyName) {
        return std::nullopt;
    }
    const std::optional<std::string> found = text_.value(*sectionName, *keyName);
    if (!found) {
        return std::nullopt;
    }
    return Decode(*found);
}

QString ProfileDocument::readString(QStringView section, QStringView key,
                                    const QString& defaultValue, int bufferSize) const {
    if (bufferSize <= 0) {
        return {};
    }
    const std::optional<QString> found = value(section, key);
    return (found ? *found : defaultValue).left(bufferSize - 1);
}

bool ProfileDocument::setValue(QStringView section, QStringView key, QStringView value) {
    const std::optional<std::string> sectionName = EncodeName(section);
    const std::optional<std::string> keyName = EncodeName(key);
    if (!sectionName || !keyName || !text_.setValue(*sectionName, *keyName, Encode(value))) {
        return false;
    }
    return true;
}

ProfileFileContent ReadProfileFile(const QString& path) {
    ProfileTextFile file = ReadProfileTextFile(QFile::encodeName(path).toStdString());
    ProfileFileContent result;
    result.status = file.status;
    result.document = ProfileDocument(std::move(file.text));
    return result;
}

QString ReadProfileString(const QString& path, QStringView section, QStringView key,
                          const QString& defaultValue, int bufferSize) {
    const ProfileFileContent file = ReadProfileFile(path);
    return file.document.readString(section, key, defaultValue, bufferSize);
}

bool WriteProfileStrings(const QString& path, const std::vector<ProfileEntry>& entries) {
    ProfileFileContent file = ReadProfileFile(path);
    if (file.status == ProfileFileContent::Status::Unusable || WriteProtected(path)) {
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
    const QByteArray bytes = file.document.content();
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
