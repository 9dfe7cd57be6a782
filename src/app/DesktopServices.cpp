/*
 * Builds the file and folder dialogs and runs them modally, and passes questions about opening a
 * file on to the desktop. A dialog is set up by one of the Make functions, run by Chosen, and
 * destroyed before its answer goes back to the caller. The name filter is put together anew for
 * each image dialog, so it follows the language passed in. No state is kept between calls.
 */
#include "DesktopServices.h"

#include "DesktopHandlers.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QStringList>
#include <QUrl>
#include <array>

namespace nimbra::app {
namespace {

// `patterns` is separated by spaces, the form a QFileDialog filter needs between its parentheses,
// so it goes into the filter unchanged.
struct FormatPatterns {
    const char* name;
    const char* patterns;
};

// Every extension the image layer reads, by format.
constexpr std::array<FormatPatterns, 10> kFormats{{
    {"JPEG", "*.jpg *.jpeg *.jpe *.jfif"},
    {"PNG", "*.png"},
    {"BMP", "*.bmp *.dib"},
    {"GIF", "*.gif"},
    {"TIFF", "*.tif *.tiff"},
    {"JPEG 2000", "*.jp2 *.j2k *.j2c *.jpf *.jpx"},
    {"JBIG2", "*.jb2 *.jbig2"},
    {"WebP", "*.webp"},
    {"HEIC", "*.heic *.heif *.hif"},
    {"AVIF", "*.avif"},
}};

} // namespace

QString ImageFileFilter(Language language) {
    const LanguageTraits& labels = TraitsOf(language);
    QStringList all;
    QStringList entries;
    for (const FormatPatterns& format : kFormats) {
        const QString patterns = QString::fromLatin1(format.patterns);
        all << patterns;
        entries << QStringLiteral("%1 (%2)").arg(QString::fromLatin1(format.name), patterns);
    }
    // Prepended after the loop because it needs the patterns of all formats; QFileDialog
    // preselects the first entry. With ";;" between entries the result runs "<images> (*.jpg ...
    // *.avif);;JPEG (*.jpg ...);;PNG (*.png)" and so on.
    entries.prepend(
        QStringLiteral("%1 (%2)").arg(QString::fromUtf16(labels.imagesFilter), all.join(u' ')));
    // A plain * also matches names without a dot, which *.* would leave out.
    entries << QStringLiteral("%1 (*)").arg(QString::fromUtf16(labels.allFilesFilter));
    return entries.join(QStringLiteral(";;"));
}

std::unique_ptr<QFileDialog> MakeImageFileDialog(QWidget* owner, Language language,
                                                 const QString& startFolder) {
    auto dialog = std::make_unique<QFileDialog>(owner, QString(), startFolder);
    // The name field takes several names at once ("a.png" "b.png"); each is added.
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(ImageFileFilter(language));
    return dialog;
}

std::unique_ptr<QFileDialog> MakeFolderDialog(QWidget* owner, const QString& title,
                                              const QString& startFolder) {
    auto dialog = std::make_unique<QFileDialog>(owner, title, startFolder);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    return dialog;
}

namespace {

// What the user picks in `dialog`, in the order given; nothing when the user cancels.
QStringList Chosen(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedFiles();
}

} // namespace

QStringList SystemDesktopServices::ChooseImageFiles(QWidget* owner, Language language,
                                                    const QString& startFolder) {
    // The temporary dialog lives until the end of this full expression, so it outlasts exec() and
    // the reading of its selection.
    return Chosen(*MakeImageFileDialog(owner, language, startFolder));
}

std::optional<QString> SystemDesktopServices::ChooseFolder(QWidget* owner, const QString& title,
                                                           const QString& startFolder) {
    const QStringList chosen = Chosen(*MakeFolderDialog(owner, title, startFolder));
    // Cancelling gives an empty list, on which constFirst() must not be called.
    return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen.constFirst());
}

bool SystemDesktopServices::HasHandlerFor(const QString& path) {
    return HasDesktopHandler(path);
}

bool SystemDesktopServices::OpenFile(const QString& path) {
    // fromLocalFile keeps characters such as '#' and '%' as part of the file name, where parsing
    // the path as a URL would give them a meaning.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace nimbra::app
