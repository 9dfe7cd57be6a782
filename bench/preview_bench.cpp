// nimbra_preview_bench: the main window's page preview (offscreen, release build).
//   nimbra_preview_bench make DIR   writes the images into DIR
//   nimbra_preview_bench run DIR    measures with them
// Prints, for a 24-megapixel JPEG, a 10,000 x 10,000 PNG and a 600-dpi A4 G4 TIFF, the time from
// a selection change to the picture in the preview; the memory the preview took at its peak
// (the process's peak resident size less what it held before the first picture); and the
// longest time the UI thread handled no event while the Down key walked through 1,000 rows.

#include "CNimbra.h"
#include "FolderDesktop.h"
#include "ImageList.h"
#include "ListUI.h"
#include "MessageBox.h"
#include "PagePreviewUI.h"
#include "PreviewLoader.h"
#include "ProgramStart.h"
#include "SkinResources.h"
#include "UiThread.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <ctime>
#include <functional>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

namespace {

using nimbra::app::CNimbra;
using nimbra::bench::FolderDesktop;

constexpr int kRows = 1000;
const char* const kBigImages[] = {"a-photo-24mp.jpg", "b-square-10000.png", "c-scan-600dpi.tif"};

// A 600-dpi A4 page of text-like strokes, CCITT Group 4 as scanners write it.
bool WriteG4Scan(const QString& path) {
    const uint32_t width = 4960;
    const uint32_t height = 7016;
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (tiff == nullptr) {
        return false;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 600.0f);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 600.0f);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<uint8_t> row((width + 7) / 8);
    bool ok = true;
    for (uint32_t y = 0; y < height && ok; ++y) {
        std::fill(row.begin(), row.end(), 0);
        const bool textLine = y > 400 && y < height - 400 && (y / 40) % 3 != 0;
        for (uint32_t x = 400; textLine && x < width - 400; ++x) {
            if ((x / 23 + y / 40) % 5 != 0 && (x * 7 + y * 3) % 11 < 4) {
                row[x / 8] |= uint8_t(0x80 >> (x % 8));
            }
        }
        ok = TIFFWriteScanline(tiff, row.data(), y, 0) >= 0;
    }
    TIFFClose(tiff);
    return ok;
}

bool MakeImages(const QString& folder) {
    QDir().mkpath(folder);
    QImage photo(6000, 4000, QImage::Format_RGB888);
    for (int y = 0; y < photo.height(); ++y) {
        uchar* line = photo.scanLine(y);
        for (int x = 0; x < photo.width(); ++x) {
            line[x * 3] = uchar(x * 255 / photo.width());
            line[x * 3 + 1] = uchar(y * 255 / photo.height());
            line[x * 3 + 2] = uchar((x ^ y) & 0xFF);
        }
    }
    if (!photo.save(folder + u'/' + QLatin1String(kBigImages[0]), "JPEG", 90)) {
        return false;
    }
    photo = QImage();
    QImage square(10000, 10000, QImage::Format_RGB888);
    for (int y = 0; y < square.height(); ++y) {
        uchar* line = square.scanLine(y);
        for (int x = 0; x < square.width(); ++x) {
            line[x * 3] = uchar(x / 40);
            line[x * 3 + 1] = uchar(y / 40);
            line[x * 3 + 2] = uchar((x + y) / 80);
        }
    }
    if (!square.save(folder + u'/' + QLatin1String(kBigImages[1]), "PNG")) {
        return false;
    }
    square = QImage();
    if (!WriteG4Scan(folder + u'/' + QLatin1String(kBigImages[2]))) {
        return false;
    }
    // Small photos under the remaining names, linked as a folder of scans would hold them.
    QImage small(800, 600, QImage::Format_RGB888);
    small.fill(QColor(90, 140, 200));
    const QString source = folder + QStringLiteral("/source.jpg");
    if (!small.save(source, "JPEG", 85)) {
        return false;
    }
    for (int i = 3; i < kRows; ++i) {
        const QString name =
            QStringLiteral("%1/d-photo%2.jpg").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(name).constData()) !=
            0) {
            return false;
        }
    }
    QFile::remove(source);
    return true;
}

long StatusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(int(qstrlen(field))).trimmed().split(' ').front().toLong();
        }
    }
    return 0;
}

// The UI thread's own CPU time in milliseconds.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The process's CPU time (every thread) in milliseconds.
double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The longest time between two ticks of a 5 ms timer, less the 5 ms, and the CPU time the UI
// thread itself used in that gap: on a busy machine a long gap with little CPU time is time the
// thread waited for a core, not work of the program.
class Watchdog {
public:
    Watchdog() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 gap = clock_.restart() - 5;
            const double cpu = ThreadCpuMs();
            if (gap > worst_) {
                worst_ = gap;
                worstCpuMs_ = cpu - lastCpuMs_;
            }
            lastCpuMs_ = cpu;
        });
    }
    void Start() {
        worst_ = 0;
        worstCpuMs_ = 0;
        lastCpuMs_ = ThreadCpuMs();
        clock_.start();
        timer_.start();
    }
    qint64 Stop() {
        timer_.stop();
        return worst_;
    }
    double WorstCpuMs() const { return worstCpuMs_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 worst_ = 0;
    double worstCpuMs_ = 0;
    double lastCpuMs_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: nimbra_preview_bench make|run DIR\n");
        return 2;
    }
    // Absolute: the window runs in the temporary folder.
    const QString folder = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    if (qstrcmp(argv[1], "make") == 0) {
        return MakeImages(folder) ? 0 : 1;
    }

    QDir::setCurrent(QDir::tempPath());
    nimbra::ui::AddBlockingCallCheck("the image list lock",
                                     &nimbra::ImageList::CurrentThreadHoldsLock);
    nimbra::ui::SetMessageBoxAnswerer([](const nimbra::ui::MessageBoxRequest& request) {
        std::printf("message: %s\n", qPrintable(request.text));
        return nimbra::ui::MessageBoxAnswer::Ok;
    });
    nimbra::ui::SetResourcePath(QStringLiteral(NIMBRA_SKIN_DIR));
    nimbra::ui::SetResourceZip(nimbra::app::SkinArchiveName(nimbra::Language::English), true);
    FolderDesktop desktop;
    desktop.folder = folder;
    CNimbra window(desktop);
    window.Create(nullptr, QStringLiteral("Nimbra"), nimbra::ui::WindowKind::Frame,
                  QRect(0, 0, 1120, 600));
    window.ShowWindow(true);
    QApplication::processEvents();
    auto* list =
        window.GetPaintManager().FindControl<nimbra::ui::CListUI>(QStringLiteral("filelist"));
    auto* preview = window.GetPaintManager().FindControl<nimbra::dialogs::PagePreviewUI>(
        QStringLiteral("pagepreview"));
    if (list == nullptr || preview == nullptr) {
        return 1;
    }
    window.AddImageFolder();
    QElapsedTimer listing;
    listing.start();
    while (window.RunningJobs() > 0 || (list->GetCount() < kRows && listing.elapsed() < 60000)) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (list->GetCount() != kRows) {
        std::fprintf(stderr, "%d rows listed from %s, not %d\n", list->GetCount(),
                     qPrintable(folder), kRows);
        return 1;
    }
    std::printf("peak resident MB after listing\t%.1f\n", StatusKb("VmHWM:") / 1024.0);
    auto* view = qobject_cast<QTreeView*>(list->GetWidget());
    nimbra::dialogs::PreviewLoader& loader = nimbra::dialogs::PreviewLoader::Instance();
    // Row 999 first, so the pictures below are decoded from cold.
    view->setCurrentIndex(view->model()->index(kRows - 1, 1));
    loader.WaitForIdle();
    QApplication::processEvents();
    const long residentBeforeKb = StatusKb("VmRSS:");
    Watchdog watchdog;
    watchdog.Start();
    for (int row = 0; row < 3; ++row) {
        QElapsedTimer clock;
        clock.start();
        const double processCpuBefore = ProcessCpuMs();
        const double uiCpuBefore = ThreadCpuMs();
        view->setCurrentIndex(view->model()->index(row, 1));
        while (preview->State().pageNumber != row + 1 || !preview->State().picture) {
            QApplication::processEvents(QEventLoop::AllEvents, 1);
            if (!preview->State().error.isEmpty()) {
                std::printf("error: %s\n", qPrintable(preview->State().error));
                return 1;
            }
        }
        preview->GetWidget()->repaint(); // the picture on screen
        const qint64 elapsed = clock.elapsed();
        // The other threads' CPU time: the decoding, which a loaded machine stretches in wall
        // time but not in CPU time.
        const double decodingCpu =
            (ProcessCpuMs() - processCpuBefore) - (ThreadCpuMs() - uiCpuBefore);
        std::printf("%s: selection to picture ms\t%lld\t(decoding CPU ms %.0f)\n", kBigImages[row],
                    static_cast<long long>(elapsed), decodingCpu);
    }
    std::printf("longest UI block while decoding ms\t%lld\n",
                static_cast<long long>(watchdog.Stop()));
    std::printf("UI thread CPU in that block ms\t%.1f\n", watchdog.WorstCpuMs());
    std::printf("preview peak memory MB\t%.1f\n", (StatusKb("VmHWM:") - residentBeforeKb) / 1024.0);
    std::printf("preview cache MB\t%.1f\n", loader.CachedBytes() / 1048576.0);

    // NIMBRA_PREVIEW_SHOT=FILE: a picture of the window showing the photo, for the README.
    if (const QByteArray shot = qgetenv("NIMBRA_PREVIEW_SHOT"); !shot.isEmpty()) {
        view->setCurrentIndex(view->model()->index(0, 1));
        loader.WaitForIdle();
        QApplication::processEvents();
        window.GetHWND()->grab().save(QString::fromLocal8Bit(shot));
    }

    // Through every row, one step per 10 ms as a held key repeats: by the Down key (which in
    // this program moves the selected image down the list, the selection with it) and by
    // selecting each next row (each a picture to decode).
    const auto walk = [&](const char* how, const std::function<void(int)>& step) {
        view->setFocus();
        view->setCurrentIndex(view->model()->index(0, 1));
        loader.WaitForIdle();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        watchdog.Start();
        for (int row = 1; row < kRows; ++row) {
            step(row);
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < 10) {
                QApplication::processEvents(QEventLoop::AllEvents, 2);
            }
        }
        const qint64 block = watchdog.Stop();
        std::printf("%s: rows walked\t%d (selection at row %d)\n", how, kRows - 1,
                    list->GetCurSel() + 1);
        std::printf("%s: walk s\t%.2f\n", how, clock.elapsed() / 1000.0);
        std::printf("%s: longest UI block ms\t%lld\n", how, static_cast<long long>(block));
        std::printf("%s: UI thread CPU in that block ms\t%.1f\n", how, watchdog.WorstCpuMs());
        std::printf("%s: peak resident MB\t%.1f\n", how, StatusKb("VmHWM:") / 1024.0);
        std::printf("%s: pictures decoded so far\t%d\n", how, loader.Decodings());
    };
    walk("Down key", [&](int) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(view, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(view, &release);
    });
    walk("next row selected",
         [&](int row) { view->setCurrentIndex(view->model()->index(row, 1)); });
    loader.WaitForIdle();
    std::printf("preview cache MB after the walk\t%.1f\n", loader.CachedBytes() / 1048576.0);
    std::printf("peak resident MB\t%.1f\n", StatusKb("VmHWM:") / 1024.0);
    return 0;
}
