#include "DesktopHandlers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>

namespace nimbra::app {
namespace {

// The MIME types a handler may be registered for: the file's type by name and by content,
// each under its other names ("text/rtf" for "application/rtf"). Types it derives from do not
// count: a plain-text editor shows an RTF document's markup, not the document.
QSet<QString> TypesOf(const QString& path) {
    const QMimeDatabase database;
    QSet<QString> types;
    for (const QMimeType& type : {database.mimeTypeForFile(path, QMimeDatabase::MatchExtension),
                                  database.mimeTypeForFile(path, QMimeDatabase::MatchContent)}) {
        if (!type.isValid() || type.isDefault()) {
            continue;
        }
        types.insert(type.name());
        for (const QString& alias : type.aliases()) {
            types.insert(alias);
        }
    }
    return types;
}

// The desktop file id of an entry below an applications folder: its relative path with '/'
// as '-' ("kde/okular.desktop" is "kde-okular.desktop").
QString DesktopFileId(const QString& applicationsFolder, const QString& file) {
    return file.mid(applicationsFolder.size() + 1).replace(u'/', u'-');
}

// The groups of a file in the desktop entry format (desktop entries, mimeapps.list): group name
// to key to value. QSettings would take ';' for the start of a comment and '/' in a key for a
// group, so the few lines are read here. A file that cannot be read has no groups.
using KeyFile = QHash<QString, QHash<QString, QString>>;

KeyFile ReadKeyFile(const QString& path) {
    KeyFile groups;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return groups;
    }
    QString group;
    while (!in.atEnd()) {
        const QString line = QString::fromUtf8(in.readLine()).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (line.startsWith(u'#') || equals <= 0 || group.isEmpty()) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        if (!groups[group].contains(key)) {
            groups[group].insert(key, line.mid(equals + 1).trimmed());
        }
    }
    return groups;
}

QStringList ListValue(const KeyFile& file, const QString& group, const QString& key) {
    return file.value(group).value(key).split(u';', Qt::SkipEmptyParts);
}

struct DesktopEntry {
    QStringList mimeTypes;
    bool hidden = false;
};

DesktopEntry ReadDesktopEntry(const QString& path) {
    const KeyFile file = ReadKeyFile(path);
    const QString group = QStringLiteral("Desktop Entry");
    DesktopEntry entry;
    entry.mimeTypes = ListValue(file, group, QStringLiteral("MimeType"));
    entry.hidden = !file.contains(group) || file[group].value(QStringLiteral("Hidden")) == u"true";
    return entry;
}

// Every installed desktop entry by id; an entry in an earlier folder hides one of the same id
// in a later folder.
QHash<QString, DesktopEntry> InstalledEntries() {
    QHash<QString, DesktopEntry> entries;
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        QDirIterator files(folder, {QStringLiteral("*.desktop")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            const QString id = DesktopFileId(QDir(folder).absolutePath(), file);
            if (!entries.contains(id)) {
                entries.insert(id, ReadDesktopEntry(file));
            }
        }
    }
    return entries;
}

// The mimeapps.list files, most important first: the user's and the system's configuration,
// then the applications folders.
QStringList MimeAppsLists() {
    QStringList lists;
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        lists << folder + QStringLiteral("/mimeapps.list");
    }
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        lists << folder + QStringLiteral("/mimeapps.list");
    }
    return lists;
}

} // namespace

bool HasDesktopHandler(const QString& path) {
    const QSet<QString> types = TypesOf(path);
    if (types.isEmpty()) {
        return false;
    }
    const QHash<QString, DesktopEntry> entries = InstalledEntries();
    const auto usable = [&entries](const QString& id) {
        const auto entry = entries.constFind(id);
        return entry != entries.constEnd() && !entry->hidden;
    };
    QSet<QString> removed;
    for (const QString& listPath : MimeAppsLists()) {
        const KeyFile list = ReadKeyFile(listPath);
        for (const QString& type : types) {
            for (const QString& id :
                 ListValue(list, QStringLiteral("Removed Associations"), type)) {
                removed.insert(type + u'\n' + id);
            }
            for (const char* group : {"Default Applications", "Added Associations"}) {
                for (const QString& id : ListValue(list, QString::fromLatin1(group), type)) {
                    if (usable(id) && !removed.contains(type + u'\n' + id)) {
                        return true;
                    }
                }
            }
        }
    }
    for (auto entry = entries.constBegin(); entry != entries.constEnd(); ++entry) {
        if (entry->hidden) {
            continue;
        }
        for (const QString& type : entry->mimeTypes) {
            if (types.contains(type) && !removed.contains(type + u'\n' + entry.key())) {
                return true;
            }
        }
    }
    return false;
}

} // namespace nimbra::app
