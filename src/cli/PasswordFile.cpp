#include "PasswordFile.h"

#include <QFile>

namespace nimbra::cli {

namespace {
constexpr qint64 kMaxPasswordFile = 64 * 1024;
}

std::optional<std::string> ReadPassword(const QString& source, QString* error) {
    QFile file;
    const bool fromStandardInput = source == u"-";
    const bool opened = fromStandardInput
                            ? file.open(stdin, QIODevice::ReadOnly)
                            : (file.setFileName(source), file.open(QIODevice::ReadOnly));
    if (!opened) {
        *error = QStringLiteral("%1: cannot read the password: %2").arg(source, file.errorString());
        return std::nullopt;
    }
    QByteArray line = file.readLine(kMaxPasswordFile);
    while (line.endsWith('\n') || line.endsWith('\r')) {
        line.chop(1);
    }
    if (line.isEmpty()) {
        *error = QStringLiteral("%1: the password is empty")
                     .arg(fromStandardInput ? "standard input" : source);
        return std::nullopt;
    }
    return line.toStdString();
}

} // namespace nimbra::cli
