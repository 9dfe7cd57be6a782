#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace nimbra {
namespace {

// The catalogue of Qt's widgets and dialogs for an interface language; empty for English.
QString QtCatalogue(int uiLanguage) {
    switch (uiLanguage) {
    case 0:
        return QStringLiteral("qtbase_zh_CN");
    case 2:
        return QStringLiteral("qtbase_ja");
    default:
        return {};
    }
}

} // namespace

bool UseQtTranslations(int uiLanguage) {
    // Owned by the application object, so it goes with it.
    static QPointer<QTranslator> installed;
    if (installed != nullptr) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    const QString catalogue = QtCatalogue(uiLanguage);
    if (catalogue.isEmpty()) {
        return false;
    }
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(catalogue, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    installed = translator;
    return true;
}

} // namespace nimbra
