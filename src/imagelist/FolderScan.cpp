#include "FolderScan.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace nimbra {

namespace {

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Compares the digit runs starting at a[i] and b[j] by value; advances both past their runs.
int CompareNumbers(const QString& a, qsizetype& i, const QString& b, qsizetype& j) {
    while (i < a.size() && a[i] == u'0') {
        ++i;
    }
    while (j < b.size() && b[j] == u'0') {
        ++j;
    }
    const qsizetype startA = i;
    const qsizetype startB = j;
    while (i < a.size() && IsDigit(a[i])) {
        ++i;
    }
    while (j < b.size() && IsDigit(b[j])) {
        ++j;
    }
    const qsizetype lengthA = i - startA;
    const qsizetype lengthB = j - startB;
    if (lengthA != lengthB) {
        return lengthA < lengthB ? -1 : 1;
    }
    return QStringView(a).mid(startA, lengthA).compare(QStringView(b).mid(startB, lengthB));
}

int NaturalCompare(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const int byValue = CompareNumbers(a, i, b, j);
            if (byValue != 0) {
                return byValue;
            }
            continue;
        }
        const QChar ca = a[i].toCaseFolded();
        const QChar cb = b[j].toCaseFolded();
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) {
        return i < a.size() ? 1 : -1;
    }
    return 0;
}

bool IsOffered(const QFileInfo& entry) {
    constexpr auto kAnyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return entry.isFile() && !entry.fileName().startsWith(u'.') &&
           (entry.permissions() & kAnyWrite);
}

} // namespace

bool NaturalLess(const QString& a, const QString& b) {
    const int natural = NaturalCompare(a, b);
    return natural != 0 ? natural < 0 : a < b;
}

QStringList ListFolderCandidates(const QString& folder) {
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    QStringList names;
    for (const QFileInfo& entry : entries) {
        if (IsOffered(entry)) {
            names << entry.fileName();
        }
    }
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

} // namespace nimbra
