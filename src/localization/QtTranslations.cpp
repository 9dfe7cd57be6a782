/*
 * Swaps Qt's own translation at a language switch, remembering the installed translator between
 * calls so that the next one can remove it.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace nimbra {

bool UseQtTranslations(Language language) {
    // Owned by the application object, so it goes with it.
    static QPointer<QTranslator> installed;
    // The QPointer becomes null once its translator is deleted, so the early returns below leave
    // nothing stale.
    if (installed != nullptr) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    const QString catalogue = QString::fromLatin1(TraitsOf(language).qtCatalogue);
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
