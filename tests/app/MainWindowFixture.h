#pragma once

// The main window on the real skins with scripted dialogs and message boxes, shared by the
// tests of the main window and of its dialogs and menus.

#include "ButtonUI.h"
#include "CNimbra.h"
#include "ComboUI.h"
#include "DesktopServices.h"
#include "DialogBuilderCallbackEx.h"
#include "EditUI.h"
#include "EventLoop.h"
#include "ImageList.h"
#include "ImagelittleUI.h"
#include "ListUI.h"
#include "LocalizedString.h"
#include "MessageBox.h"
#include "PdfTools.h"
#include "PngFixtures.h"
#include "ProgramStart.h"
#include "ProgressUI.h"
#include "QtPaths.h"
#include "SkinResources.h"
#include "TempDir.h"
#include "UiThread.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QStandardPaths>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace nimbra::app::test {

namespace fs = std::filesystem;
using nimbra::test::QPath;
using nimbra::test::TempDir;

inline void MakePng(const fs::path& path, uint32_t width = 5, uint32_t height = 4) {
    nimbra::test::PngSpec spec;
    spec.width = width;
    spec.height = height;
    nimbra::test::WritePng(path.string(), spec);
}

// Dialog answers given in advance, and the files the window asked the desktop to open.
class ScriptedDesktop : public DesktopServices {
public:
    std::deque<std::optional<QString>> files;
    std::deque<std::optional<QString>> folders;
    QStringList folderTitles;
    QStringList startFolders; // where each file or folder dialog opened
    QStringList opened;

    // Several files chosen at once, answered before `files`.
    std::deque<QStringList> fileLists;

    // A queued list is used before a single file. A `nullopt` entry, or no entry left in either
    // queue, gives an empty list, which stands for a cancelled dialog.
    QStringList ChooseImageFiles(QWidget*, Language, const QString& startFolder) override {
        startFolders << startFolder;
        if (!fileLists.empty()) {
            const QStringList chosen = fileLists.front();
            fileLists.pop_front();
            return chosen;
        }
        const std::optional<QString> file = Next(files);
        return file ? QStringList{*file} : QStringList();
    }
    std::optional<QString> ChooseFolder(QWidget*, const QString& title,
                                        const QString& startFolder) override {
        folderTitles << title;
        startFolders << startFolder;
        return Next(folders);
    }
    bool HasHandlerFor(const QString& path) override { return handles(path); }
    bool OpenFile(const QString& path) override {
        opened << path;
        return true;
    }
    // Whether the desktop has a program for a file: every file has one unless a test says not.
    std::function<bool(const QString&)> handles = [](const QString&) { return true; };

private:
    // An empty queue answers like a cancelled dialog, so a test that expects no dialog needs no
    // script. An answer is removed once used, so the queue's size afterwards tells whether a
    // dialog was opened.
    static std::optional<QString> Next(std::deque<std::optional<QString>>& answers) {
        if (answers.empty()) {
            return std::nullopt;
        }
        std::optional<QString> answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Runs once for a suite, before its first test and so before its first window. Derived
        // fixtures inherit it, and their suites run it too.
        ui::AddBlockingCallCheck("the image list lock", &ImageList::CurrentThreadHoldsLock);
    }

    void SetUp() override {
        previousDir_ = QDir::currentPath();
        // The settings file OutPutSet.ini is looked up in the current directory, so this keeps the
        // tests from sharing one.
        QDir::setCurrent(QPath(dir_.path()));
        // A home of its own with the usual folders, as a set-up desktop has them.
        previousHome_ = qgetenv("HOME");
        // `qgetenv` gives a null array for an unset variable and an empty one for a variable set
        // to nothing. TearDown needs that difference to restore the right state.
        previousConfigHome_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home_.path().c_str());
        qputenv("XDG_CONFIG_HOME", (home_.path() / ".config").c_str());
        fs::create_directory(home_.path() / "Desktop");
        fs::create_directory(home_.path() / "Documents");
        // The box is recorded before the hook runs. If the hook makes the window show another box,
        // that one lands behind it in `boxes_`, so the indexes follow the order of asking.
        ui::SetMessageBoxAnswerer([this](const ui::MessageBoxRequest& request) {
            boxes_.push_back(request);
            if (onBox_) {
                onBox_(request);
            }
            switch (request.buttons) {
            case ui::MessageBoxButtons::OkCancel:
                return overwriteAnswer_;
            case ui::MessageBoxButtons::YesNo:
                return questionAnswer_;
            case ui::MessageBoxButtons::Ok:
                break;
            }
            return ui::MessageBoxAnswer::Ok;
        });
        // Comes last, because the window takes its folders from the environment set above and may
        // show boxes from its first moment.
        Open(Language::English);
    }

    void TearDown() override {
        // The program runs its message loop until the window asks to end; the tests run none,
        // so the exit the window posted would mark the thread as quitting, and every later
        // test's modal dialog would return at once.
        if (window_ && window_->IsQuitRequested()) {
            nimbra::test::RunApplicationLoopToItsEnd();
        }
        window_.reset();
        // Fails the test that left the mark rather than the later ones it would break.
        if (nimbra::test::MarkedAsQuitting()) {
            ADD_FAILURE() << "the thread is left marked as quitting";
            nimbra::test::RunApplicationLoopToItsEnd();
        }
        ui::RefuseMessageBoxes(false);
        ui::SetMessageBoxAnswerer({});
        QDir::setCurrent(previousDir_);
        qputenv("HOME", previousHome_);
        if (previousConfigHome_.isNull()) {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", previousConfigHome_);
        }
    }

    // May be called again within a test to change the language. The old window is destroyed first,
    // and the skin is chosen before `Create`, which builds the controls from it. Control and
    // widget pointers taken earlier are dangling afterwards.
    void Open(Language language) {
        window_.reset();
        ui::SetResourcePath(QStringLiteral(NIMBRA_SKIN_DIR));
        ui::SetResourceZip(SkinArchiveName(language), true);
        window_ = std::make_unique<CNimbra>(desktop_);
        window_->SetUiLanguage(language);
        window_->Create(nullptr, QStringLiteral("Nimbra"), ui::WindowKind::Frame,
                        QRect(0, 0, 700, 450));
        window_->ShowWindow(true);
        QApplication::processEvents();
    }

    template <class T = ui::CControlUI> T* Find(const char* name) {
        return window_->GetPaintManager().FindControl<T>(QString::fromLatin1(name));
    }

    // Gives nullptr both for a missing control and for one whose widget is no button.
    QAbstractButton* Button(const char* name) {
        ui::CControlUI* control = Find(name);
        return control != nullptr ? qobject_cast<QAbstractButton*>(control->GetWidget()) : nullptr;
    }

    void Click(const char* name) {
        QAbstractButton* button = Button(name);
        // A failed assertion leaves just this helper; the calling test goes on.
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Lets the jobs end and the list catch up with them.
    void WaitIdle() {
        // Waits at most about 5 seconds, 500 rounds of 10 ms. `qWait` keeps the event loop
        // turning, which a job needs to show its boxes and report its end on this thread.
        for (int i = 0; i < 500 && window_->RunningJobs() > 0; ++i) {
            QTest::qWait(10);
        }
        ASSERT_EQ(window_->RunningJobs(), 0);
        QApplication::processEvents();
    }

    QTreeView* View() { return qobject_cast<QTreeView*>(Find("filelist")->GetWidget()); }

    QString Cell(int row, int column) {
        return View()->model()->index(row, column).data().toString();
    }

    QStringList ColumnTexts(int column) {
        QStringList texts;
        for (int row = 0; row < View()->model()->rowCount(); ++row) {
            texts << Cell(row, column);
        }
        return texts;
    }

    QLineEdit* Edit(const char* name) { return qobject_cast<QLineEdit*>(Find(name)->GetWidget()); }

    // Drags local paths onto `target` and drops them; returns whether the drop was taken.
    bool Drop(QWidget* target, const QStringList& paths) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& path : paths) {
            urls << QUrl::fromLocalFile(path);
        }
        mime.setUrls(urls);
        const QPoint point = target->rect().center();
        // As in a real drag, the target is asked first, and a refusal there means that no drop
        // event follows. Both events are delivered before this function returns, so the local
        // `mime` outlives their use.
        QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &mime,
                              Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) {
            return false;
        }
        QDropEvent drop(QPointF(point), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &mime,
                        Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }

    void AddImages(const QStringList& paths) {
        ASSERT_TRUE(Drop(Find("filelist")->GetWidget(), paths));
        WaitIdle();
    }

    void Key(QWidget* target, Qt::Key key) {
        target->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(target, key);
        QApplication::processEvents();
    }

    std::vector<QString> BoxTexts() const {
        std::vector<QString> texts;
        for (const auto& box : boxes_) {
            texts.push_back(box.text);
        }
        return texts;
    }

    TempDir dir_;
    TempDir home_;
    ScriptedDesktop desktop_;
    // Declared after `desktop_`, which it works on, so that it is destroyed before it.
    std::unique_ptr<CNimbra> window_;
    std::vector<ui::MessageBoxRequest> boxes_;
    // Runs while a box is up, before its answer is returned; tests use it to act in the middle of
    // a job.
    std::function<void(const ui::MessageBoxRequest&)> onBox_;
    ui::MessageBoxAnswer overwriteAnswer_ = ui::MessageBoxAnswer::Ok;
    ui::MessageBoxAnswer questionAnswer_ = ui::MessageBoxAnswer::Ok; // boxes with Yes and No
    QString previousDir_;
    QByteArray previousHome_;
    QByteArray previousConfigHome_;
};

} // namespace nimbra::app::test
