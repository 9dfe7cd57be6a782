// The desktop program on a desktop as users have it: Qt's own texts in the interface language,
// the standard folders where they exist and where they do not, the dialogs' first folder, the
// help document with and without a program for it, and the window on a small scaled screen.

#include "DesktopHandlers.h"
#include "DialogsFixture.h"
#include "ProgramFolders.h"
#include "QtPaths.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>

namespace nimbra::app::test {
namespace {

// Drives the main window against a home folder, desktop files and environment variables that each
// test lays out itself, then compares what the window shows, opens or converts. Message boxes land
// in boxes_. desktop_ supplies the dialogs' answers and records where they started and which
// documents were opened. Because these records pile up, tests that loop over cases clear them
// before the action they check. Tests about the interface language switch it through the language
// dialog, so the running window is exercised and not a fresh one.
class DesktopIntegrationTest : public DialogsTest {
protected:
    void SwitchLanguage(Language language) {
        Notify("menu_Lang");
        auto* dialog =
            dynamic_cast<ui::WindowImplBase*>(ui::CWindowWnd::FromWidget(Window("MyLangDialog")));
        ASSERT_NE(dialog, nullptr);
        // The enum's number serves as the item index, so the combo box must list the languages in
        // the order of the Language values.
        In<ui::CComboUI>(dialog, "ComboLanguageSel")->SelectItem(static_cast<int>(language));
        ClickIn(dialog, "savebtn");
        // Runs the events that saving has queued before the language is read back.
        QApplication::processEvents();
        ASSERT_EQ(window_->UiLanguage(), language);
    }
};

// ---- Qt's own texts ----

struct QtTextsCase {
    Language language;
    // Expected labels are written without the '&' that marks a shortcut key.
    const char16_t* ok;
    const char16_t* yes;
    const char16_t* no;
    const char16_t* cancel;
};

TEST_F(DesktopIntegrationTest, QtsOwnTextsFollowEveryLanguageSwitch) {
    const QtTextsCase cases[] = {
        {.language = Language::Chinese,
         .ok = u"确定",
         .yes = u"是(Y)",
         .no = u"否(N)",
         .cancel = u"取消"},
        {.language = Language::Japanese,
         .ok = u"OK",
         .yes = u"はい(Y)",
         .no = u"いいえ(N)",
         .cancel = u"キャンセル"},
        {.language = Language::English,
         .ok = u"OK",
         .yes = u"Yes",
         .no = u"No",
         .cancel = u"Cancel"},
    };
    // Each case has a "yes" text different from the one before, so a translation left over from
    // the previous language fails. "OK" alone would not tell Japanese from English.
    for (const QtTextsCase& c : cases) {
        SwitchLanguage(c.language);
        // The box is built after the switch and anew on each pass, so its standard buttons take
        // the texts in force at that moment.
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No |
                               QMessageBox::Cancel);
        const auto text = [&](QMessageBox::StandardButton button) {
            // Strips the shortcut marker from a copy of the label: "(&Y)" compares as "(Y)", and
            // the button itself keeps its text.
            return box.button(button)->text().remove(u'&');
        };
        EXPECT_EQ(text(QMessageBox::Ok), QString::fromUtf16(c.ok)) << c.language;
        EXPECT_EQ(text(QMessageBox::Yes), QString::fromUtf16(c.yes)) << c.language;
        EXPECT_EQ(text(QMessageBox::No), QString::fromUtf16(c.no)) << c.language;
        EXPECT_EQ(text(QMessageBox::Cancel), QString::fromUtf16(c.cancel)) << c.language;
    }
}

// ---- the desktop folder ----

struct DesktopFolderCase {
    const char* what;
    const char* userDirs;   // user-dirs.dirs; empty for none
    const char* madeFolder; // made in the home folder; empty for none
    const char* expectedIn; // the desktop folder below home; empty for home itself
};

// Each case opens the window on a different home folder and converts without touching the output
// settings. The proposed folder must therefore exist already, and where no desktop folder does,
// the home folder takes its place.
TEST_F(DesktopIntegrationTest, TheDesktopFolderExistsSoTheFirstConversionSucceeds) {
    const DesktopFolderCase cases[] = {
        {.what = "no desktop folder", .userDirs = "", .madeFolder = "", .expectedIn = ""},
        {.what = "a desktop folder of another name",
         .userDirs = "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n",
         .madeFolder = "桌面",
         .expectedIn = "桌面"},
        {.what = "user-dirs names a folder that is gone",
         .userDirs = "XDG_DESKTOP_DIR=\"$HOME/Escritorio\"\n",
         .madeFolder = "",
         .expectedIn = ""},
    };
    MakePng(dir_.path() / "a.png");
    for (const DesktopFolderCase& c : cases) {
        // Starts from an empty home folder, otherwise the 桌面 folder or the Image.pdf of an earlier
        // case could make a later one pass.
        fs::remove_all(home_.path());
        fs::create_directories(home_.path() / ".config");
        // With an empty userDirs the file is still created, but it names no folder.
        std::ofstream(home_.path() / ".config" / "user-dirs.dirs") << c.userDirs;
        if (*c.madeFolder != 0) {
            fs::create_directory(home_.path() / fs::u8path(c.madeFolder));
        }
        // Joining an empty expectedIn yields the home folder with a trailing slash, which is why
        // the path is compared below as a QDir and not as text.
        const fs::path expected = home_.path() / fs::u8path(c.expectedIn);
        // Must go before Open, so that nothing kept in it from the previous pass can decide the
        // output folder.
        fs::remove(dir_.path() / "OutPutSet.ini");
        boxes_.clear();
        Open(Language::English);
        EXPECT_EQ(Find<ui::CComboUI>("ComboOutput")->GetCurSel(), 0) << c.what;
        EXPECT_EQ(QDir(Edit("EditPath")->text()), QDir(QPath(expected))) << c.what;
        AddImages({QPath(dir_.path() / "a.png")});
        Click("btnStart");
        WaitIdle();
        EXPECT_EQ(BoxTexts(), std::vector<QString>{"Success!"}) << c.what;
        // No file name was typed, so the PDF carries the default name.
        EXPECT_TRUE(nimbra::test::QpdfCheck((expected / "Image.pdf").string())) << c.what;
    }
}

TEST_F(DesktopIntegrationTest, TheDocumentsChoiceFallsBackToTheHomeFolderToo) {
    // fs::remove deletes a folder only when it is empty, so this relies on nothing having been put
    // into Documents.
    fs::remove(home_.path() / "Documents");
    qobject_cast<QComboBox*>(Find("ComboOutput")->GetWidget())->setCurrentIndex(1);
    EXPECT_EQ(Edit("EditPath")->text(), QPath(home_.path()));
    // Going back to the first item shows that the fallback concerns the missing folder alone:
    // Desktop still exists and is proposed as itself.
    qobject_cast<QComboBox*>(Find("ComboOutput")->GetWidget())->setCurrentIndex(0);
    EXPECT_EQ(Edit("EditPath")->text(), QPath(home_.path() / "Desktop"));
}

// ---- where the dialogs open ----

TEST_F(DesktopIntegrationTest, DialogsOpenAtTheDesktopThenAtTheFolderLastUsed) {
    const QString desktop = QPath(home_.path() / "Desktop");
    fs::create_directory(dir_.path() / "scans");
    MakePng(dir_.path() / "scans" / "a.png");
    fs::create_directory(dir_.path() / "photos");
    MakePng(dir_.path() / "photos" / "b.png");
    // Answers are used up in order, one for each dialog, and nullopt stands for a cancelled one.
    // The first folder answer goes to btnAddFolder and the second to btnpathbrowse; the three file
    // answers go to the three clicks on btnAddFile.
    desktop_.folders = {QPath(dir_.path() / "scans"), std::nullopt};
    desktop_.files = {QPath(dir_.path() / "photos" / "b.png"), std::nullopt, std::nullopt};
    Click("btnAddFolder");
    // Lets the window finish adding the folder before the next dialog is asked for.
    WaitIdle();
    Click("btnAddFile");
    Click("btnAddFile");
    // The folder last used is now gone, so the next dialog has to start at the desktop again
    // instead of at a path that does not exist.
    fs::remove_all(dir_.path() / "photos");
    Click("btnAddFile");
    qobject_cast<QComboBox*>(Find("ComboOutput")->GetWidget())->setCurrentIndex(2);
    Click("btnpathbrowse");
    // One entry for each of the five dialogs: the desktop at first, scans after the folder was
    // chosen, photos after b.png was chosen, then the desktop once photos is deleted, and the
    // desktop for the output folder.
    EXPECT_EQ(desktop_.startFolders,
              (QStringList{desktop, QPath(dir_.path() / "scans"), QPath(dir_.path() / "photos"),
                           desktop, desktop}));
}

TEST_F(DesktopIntegrationTest, TheRealDialogsOpenAtTheFolderAsked) {
    // Each in a folder of its own: Qt's dialogs would otherwise open where the last one was.
    fs::create_directory(dir_.path() / "files");
    fs::create_directory(dir_.path() / "folders");
    const std::pair<std::unique_ptr<QFileDialog>, QString> dialogs[] = {
        {MakeImageFileDialog(window_->GetHWND(), Language::English, QPath(dir_.path() / "files")),
         QPath(dir_.path() / "files")},
        {MakeFolderDialog(window_->GetHWND(), QStringLiteral("Add folder:"),
                          QPath(dir_.path() / "folders")),
         QPath(dir_.path() / "folders")},
    };
    for (const auto& [dialog, start] : dialogs) {
        // show() returns at once, unlike exec(), so the test can read the directory and close the
        // dialog itself.
        dialog->show();
        EXPECT_EQ(dialog->directory().absolutePath(), start);
        dialog->reject();
    }
}

// ---- help ----

struct HelpCase {
    const char* what;
    std::vector<std::pair<const char*, const char*>> entries; // desktop file, its MimeType
    const char* mimeApps;                                     // the user's mimeapps.list
    // Null when no program fits, in which case a message is expected in place of a document.
    const char* opened;                                       // ending of the file opened
};

// The .doc help is preferred whenever some program takes it, under either RTF type or as a Word
// document; the .html page comes next, and a message is the last resort. The cases also cover the
// user's own additions and removals in mimeapps.list, which count for more than what the desktop
// files declare.
TEST_F(DesktopIntegrationTest, HelpShowsSomethingWhateverTheDesktopHasForIt) {
    const HelpCase cases[] = {
        {.what = "a word processor",
         .entries = {{"writer.desktop", "application/msword;application/rtf;"}},
         .mimeApps = "",
         .opened = "/doc/Nimbra_En.doc"},
        {.what = "an RTF viewer under the other name of the type",
         .entries = {{"viewer.desktop", "text/rtf;"}},
         .mimeApps = "",
         .opened = "/doc/Nimbra_En.doc"},
        {.what = "a viewer the user associated",
         .entries = {{"viewer.desktop", ""}},
         .mimeApps = "[Added Associations]\napplication/msword=viewer.desktop;\n",
         .opened = "/doc/Nimbra_En.doc"},
        {.what = "only a browser",
         .entries = {{"browser.desktop", "text/html;"}, {"editor.desktop", "text/plain;"}},
         .mimeApps = "",
         .opened = "/doc/Nimbra_En.html"},
        {.what = "a word processor the user took away, and a browser",
         .entries = {{"writer.desktop", "application/rtf;"}, {"browser.desktop", "text/html;"}},
         .mimeApps = "[Removed Associations]\napplication/rtf=writer.desktop;\n",
         .opened = "/doc/Nimbra_En.html"},
        {.what = "nothing", .entries = {}, .mimeApps = "", .opened = nullptr},
    };
    // Uses the program's real lookup, so the answer depends on the desktop files written below,
    // while the opening is still only recorded.
    desktop_.handles = &HasDesktopHandler;
    const fs::path system = dir_.path() / "system";
    const QByteArray previousDataDirs = qgetenv("XDG_DATA_DIRS");
    const QByteArray previousConfigDirs = qgetenv("XDG_CONFIG_DIRS");
    // Points the lookup at folders under the test's control, so programs installed on the machine
    // cannot affect the result.
    qputenv("XDG_DATA_DIRS", (system / "share").c_str());
    qputenv("XDG_CONFIG_DIRS", (system / "etc").c_str());
    for (const HelpCase& c : cases) {
        // Clears the programs of the previous case. The mime entry is a symbolic link, and
        // remove_all deletes the link without following it, so the system's database stays
        // untouched.
        fs::remove_all(system);
        fs::remove_all(home_.path() / ".config");
        fs::create_directories(system / "share" / "applications");
        fs::create_directories(home_.path() / ".config");
        // The MIME database stays the system's.
        fs::create_directory_symlink("/usr/share/mime", system / "share" / "mime");
        // An entry with empty types still gets a desktop file, with an empty MimeType, so only
        // mimeapps.list can tie that viewer to a document.
        for (const auto& [name, types] : c.entries) {
            std::ofstream(system / "share" / "applications" / name)
                << "[Desktop Entry]\nType=Application\nName=x\nExec=true %f\nMimeType=" << types
                << "\n";
        }
        std::ofstream(home_.path() / ".config" / "mimeapps.list") << c.mimeApps;
        desktop_.opened.clear();
        boxes_.clear();
        Notify("menu_Help");
        if (c.opened != nullptr) {
            ASSERT_EQ(desktop_.opened.size(), 1) << c.what;
            EXPECT_TRUE(desktop_.opened[0].endsWith(QLatin1String(c.opened)))
                << c.what << ": " << desktop_.opened[0].toStdString();
            EXPECT_TRUE(QFileInfo(desktop_.opened[0]).isFile()) << c.what;
            EXPECT_TRUE(boxes_.empty()) << c.what;
        } else {
            EXPECT_TRUE(desktop_.opened.isEmpty()) << c.what;
            ASSERT_EQ(boxes_.size(), 1u) << c.what;
            // The message names the .doc file, although the page was an option too.
            EXPECT_EQ(boxes_[0].text,
                      LocalizedString(380).arg(ui::ProgramDataFolder(QStringLiteral("doc")) +
                                               QStringLiteral("/Nimbra_En.doc")));
            EXPECT_EQ(boxes_[0].owner, window_->GetHWND());
        }
    }
    // A variable that was not set before comes back as empty, which the XDG rules treat like
    // unset.
    qputenv("XDG_DATA_DIRS", previousDataDirs);
    qputenv("XDG_CONFIG_DIRS", previousConfigDirs);
}

TEST_F(DesktopIntegrationTest, TheHelpPageIsTheHelpOfTheInterfaceLanguage) {
    // Declines the .doc help, so every language has to fall through to its page.
    desktop_.handles = [](const QString& path) { return path.endsWith(u".html"); };
    const std::pair<Language, const char*> cases[] = {{Language::Chinese, "/doc/Nimbra_Cn.html"},
                                                      {Language::Japanese, "/doc/Nimbra_JP.html"},
                                                      {Language::English, "/doc/Nimbra_En.html"}};
    for (const auto& [language, page] : cases) {
        SwitchLanguage(language);
        desktop_.opened.clear();
        Notify("menu_Help");
        ASSERT_EQ(desktop_.opened.size(), 1) << language;
        EXPECT_TRUE(desktop_.opened[0].endsWith(QLatin1String(page))) << language;
        QFile file(desktop_.opened[0]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page;
        // A file name is the same in all three languages, so one check proves that each page can
        // be read and has content.
        EXPECT_TRUE(file.readAll().contains("OutPutSet.ini")) << page;
    }
}

// ---- the open-file dialog's filter ----

// The names the file dialog lists in its current folder, once it has read the folder.
QStringList ListedFiles(QFileDialog* dialog) {
    // Finds the list by the object name Qt's own dialog gives it. Without such a view the result
    // is empty, and the callers' comparison fails.
    auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
    if (view == nullptr) {
        return {};
    }
    QStringList names;
    // The dialog reads its folder in the background, so the list is polled. The outcome of the
    // wait is ignored because running out of time leaves names empty, which the callers notice.
    [[maybe_unused]] const bool listed = QTest::qWaitFor([&] {
        // Each poll starts over, or names seen in an earlier one would be listed twice.
        names.clear();
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row) {
            names << view->model()->index(row, 0, root).data().toString();
        }
        return !names.isEmpty();
    });
    // Puts the names in plain QString order, independent of the view's sorting; callers sort their
    // expected names the same way.
    names.sort();
    return names;
}

TEST_F(DesktopIntegrationTest, TheOpenFileDialogListsEverySupportedImageAndNothingElse) {
    // Mixed upper and lower case endings check that the filter ignores case.
    const QStringList images = {"a.jpg", "b.JPG", "c.jpeg", "d.jpe", "e.jfif", "f.png", "g.PNG",
                                "h.bmp", "i.dib", "j.gif",  "k.tif", "l.TIFF", "m.jp2", "n.j2k",
                                "o.j2c", "p.jpf", "q.jpx",  "r.jb2", "s.jbig2"};
    // Near misses: photo.jpg.bak contains an image ending but does not end in it, and README has
    // no ending at all.
    const QStringList others = {"notes.txt", "scan.pdf", "photo.jpg.bak", "README"};
    fs::create_directory(dir_.path() / "mixed");
    for (const QString& name : images + others) {
        // The content is no image at all, as the filter goes by names only.
        std::ofstream(dir_.path() / "mixed" / name.toStdString()) << "x";
    }
    const std::unique_ptr<QFileDialog> dialog =
        MakeImageFileDialog(window_->GetHWND(), Language::English, QPath(dir_.path() / "mixed"));
    dialog->show();
    const QStringList filters = dialog->nameFilters();
    const QString firstSelected = dialog->selectedNameFilter();
    // Read before another filter is chosen, so it shows what the user sees on opening the dialog.
    const QStringList listedFirst = ListedFiles(dialog.get());
    dialog->selectNameFilter(filters.last());
    // The list already holds names from the first filter, so ListedFiles would return at its first
    // look; the pause gives the new filter time to take effect.
    QTest::qWait(50);
    const QStringList listedAll = ListedFiles(dialog.get());
    // Closed before the checks, since a failing ASSERT leaves the test at once.
    dialog->reject();
    ASSERT_GE(filters.size(), 3);
    EXPECT_TRUE(filters.first().startsWith(u"All supported images ("))
        << filters.first().toStdString();
    EXPECT_EQ(firstSelected, filters.first());
    EXPECT_TRUE(filters.last().startsWith(u"All files (")) << filters.last().toStdString();
    QStringList sortedImages = images;
    sortedImages.sort();
    EXPECT_EQ(listedFirst, sortedImages);
    // All 19 images and 4 other files, 23 names, must appear under the last filter.
    QStringList everything = images + others;
    everything.sort();
    EXPECT_EQ(listedAll, everything);
}

} // namespace
} // namespace nimbra::app::test
