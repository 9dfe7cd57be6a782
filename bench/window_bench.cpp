// nimbra_window_bench [COUNT]: the main window (offscreen) adds a folder of COUNT images
// (default 10,000) and converts them. Prints how long listing took, how long converting took, and
// the longest stretch in each phase during which the UI thread handled no event, while a timer
// asks it every 10 ms to repaint the whole window and to move it by a pixel.

#include "CNimbra.h"
#include "ComboUI.h"
#include "EditUI.h"
#include "FolderDesktop.h"
#include "ImageList.h"
#include "ListUI.h"
#include "MessageBox.h"
#include "ProgramStart.h"
#include "SkinResources.h"
#include "UiThread.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

using nimbra::app::CNimbra;
using nimbra::bench::FolderDesktop;

// Writes a few small images and links them under COUNT names, as a folder of scans would hold.
bool MakeFolder(const QString& folder, int count) {
    QStringList sources;
    for (int i = 0; i < 4; ++i) {
        QImage image(64 + i * 8, 48 + i * 4, QImage::Format_RGB888);
        image.fill(QColor::fromHsv(i * 80, 200, 220));
        const QString path =
            folder + QStringLiteral("/source%1.%2").arg(i).arg(i % 2 ? "jpg" : "png");
        if (!image.save(path)) {
            return false;
        }
        sources << path;
    }
    for (int i = 0; i < count; ++i) {
        const QString& source = sources[i % sources.size()];
        const QString name = QStringLiteral("%1/scan%2.%3")
                                 .arg(folder)
                                 .arg(i, 5, 10, QLatin1Char('0'))
                                 .arg(source.section(u'.', -1));
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(name).constData()) !=
            0) {
            return false;
        }
    }
    for (const QString& source : sources) {
        QFile::remove(source);
    }
    return true;
}

// The longest time between two timer ticks, less the tick interval: how long the UI thread was
// kept from its events. Each tick repaints the window and moves it.
class Watchdog {
public:
    explicit Watchdog(QWidget* window) : window_(window) {
        timer_.setInterval(kIntervalMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    }
    void Start() {
        worst_ = 0;
        clock_.start();
        timer_.start();
    }
    qint64 Stop() {
        timer_.stop();
        return worst_;
    }

private:
    static constexpr int kIntervalMs = 10;
    void Tick() {
        const qint64 gap = clock_.restart() - kIntervalMs;
        worst_ = std::max(worst_, gap);
        window_->repaint();
        window_->move(window_->pos() + QPoint(moved_ ? -1 : 1, 0));
        moved_ = !moved_;
    }
    QWidget* window_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 worst_ = 0;
    bool moved_ = false;
};

template <class Done> qint64 RunUntil(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return clock.elapsed();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir work;
    const QString folder = work.path() + QStringLiteral("/scans");
    QDir().mkpath(folder);
    QDir().mkpath(work.path() + QStringLiteral("/out"));
    if (!MakeFolder(folder, count)) {
        std::fprintf(stderr, "cannot make the folder of images\n");
        return 1;
    }
    QDir::setCurrent(work.path());
    nimbra::ui::AddBlockingCallCheck("the image list lock",
                                     &nimbra::ImageList::CurrentThreadHoldsLock);
    int messages = 0;
    nimbra::ui::SetMessageBoxAnswerer([&](const nimbra::ui::MessageBoxRequest& request) {
        ++messages;
        std::printf("message: %s\n", qPrintable(request.text));
        return nimbra::ui::MessageBoxAnswer::Ok;
    });
    nimbra::ui::SetResourcePath(QStringLiteral(NIMBRA_SKIN_DIR));
    nimbra::ui::SetResourceZip(nimbra::app::SkinArchiveName(nimbra::Language::English), true);

    FolderDesktop desktop;
    desktop.folder = folder;
    CNimbra window(desktop);
    window.Create(nullptr, QStringLiteral("Nimbra"), nimbra::ui::WindowKind::Frame,
                  QRect(0, 0, 700, 450));
    window.ShowWindow(true);
    QApplication::processEvents();
    auto* list =
        window.GetPaintManager().FindControl<nimbra::ui::CListUI>(QStringLiteral("filelist"));
    auto* combo =
        window.GetPaintManager().FindControl<nimbra::ui::CComboUI>(QStringLiteral("ComboOutput"));
    auto* path =
        window.GetPaintManager().FindControl<nimbra::ui::CEditUI>(QStringLiteral("EditPath"));
    Watchdog watchdog(window.GetHWND());

    watchdog.Start();
    window.AddImageFolder();
    const qint64 listMs =
        RunUntil([&] { return window.RunningJobs() == 0 && list->GetCount() == count; });
    const qint64 listBlockMs = watchdog.Stop();

    combo->SelectItem(2);
    path->SetText(work.path() + QStringLiteral("/out"));
    watchdog.Start();
    window.StartConversion();
    const qint64 convertMs = RunUntil([&] { return window.RunningJobs() == 0; });
    const qint64 convertBlockMs = watchdog.Stop();

    const QFileInfo pdf(work.path() + QStringLiteral("/out/Image.pdf"));
    std::printf("images\t%d\n", count);
    std::printf("listed rows\t%d\n", list->GetCount());
    std::printf("list s\t%.2f\n", listMs / 1000.0);
    std::printf("longest UI block while listing ms\t%lld\n", static_cast<long long>(listBlockMs));
    std::printf("convert s\t%.2f\n", convertMs / 1000.0);
    std::printf("longest UI block while converting ms\t%lld\n",
                static_cast<long long>(convertBlockMs));
    std::printf("pdf MB\t%.1f\n", pdf.size() / 1e6);
    return list->GetCount() == count && pdf.exists() && messages == 1 ? 0 : 1;
}
