// The loader of preview pictures: one decoding at a time, however its receivers ask again.

#include "PreviewLoader.h"

#include "MainWindowFixture.h"
#include "QtPaths.h"

namespace nimbra::app::test {
namespace {

// The main window asks for the selected image's picture whenever a picture is ready, as long as
// that one is not in the cache yet. Requests made from Ready must not start a decoding beside
// the one that waited: one selection change would otherwise decode its picture twice, and a
// walk through a list would queue more and more decodings whose pictures wait in memory.
TEST(PreviewLoaderTest, ARequestMadeWhenAPictureIsReadyWaitsForTheOneThatWaited) {
    TempDir dir;
    MakePng(dir.path() / "first.png", 8, 6);
    MakePng(dir.path() / "selected.png", 6, 8);
    const QString first = QPath(dir.path() / "first.png");
    const QString selected = QPath(dir.path() / "selected.png");

    dialogs::PreviewLoader loader;
    QStringList ready;
    QObject::connect(&loader, &dialogs::PreviewLoader::Ready, [&](const QString& path) {
        ready << QFileInfo(path).fileName();
        if (!loader.Cached(selected)) {
            loader.Request(selected);
        }
    });
    loader.Request(first);
    loader.Request(selected); // waits while the first one is decoded
    loader.WaitForIdle();

    EXPECT_EQ(loader.Decodings(), 2);
    ASSERT_TRUE(loader.Cached(selected));
    EXPECT_EQ(loader.Cached(selected)->image->info.columns, 6u);
    EXPECT_TRUE(ready.contains(QStringLiteral("selected.png"))) << ready.join(u' ').toStdString();
}

} // namespace
} // namespace nimbra::app::test
