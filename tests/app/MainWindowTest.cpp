// The main window driven through its real controls on Qt's offscreen platform: the skin of each
// language, adding images by dialog and by drop, the list keys, sorting, the output folder, the
// conversion end to end (the PDF read back by qpdf and poppler), jobs and closing.
#include "ConversionJob.h"
#include "DialogBuilderCallbackEx.h"
#include "FileSizeText.h"
#include "ImagelittleUI.h"
#include "MainWindowFixture.h"
#include "PdfTools.h"
#include "QtPaths.h"
#include "UiTestSupport.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QFile>
#include <QPushButton>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>

namespace nimbra::app::test {
namespace {

// ---- skin ----

TEST_F(MainWindowTest, EveryLanguageBuildsEveryControlWithItsOwnTexts) {
    const char* const buttons[] = {"closebtn",      "minbtn",       "menubtn",      "btnStart",
                                   "btnAddFile",    "btnAddFolder", "btnRemoveSel", "btnRemoveAll",
                                   "btnUp",         "btnDown",      "SetPassWord",  "BtnImageSet",
                                   "btnpathbrowse", "btnCancel"};
    QStringList startTexts;
    for (const Language language : {Language::Chinese, Language::English, Language::Japanese}) {
        Open(language);
        for (const char* name : buttons) {
            EXPECT_NE(Find<ui::CButtonUI>(name), nullptr) << name << " in language " << language;
        }
        EXPECT_NE(Find<ui::CListUI>("filelist"), nullptr);
        EXPECT_NE(Find<ui::CComboUI>("ComboOutput"), nullptr);
        EXPECT_EQ(Find<ui::CComboUI>("ComboOutput")->GetCount(), 3);
        EXPECT_NE(Find<ui::CEditUI>("EditPath"), nullptr);
        EXPECT_NE(Find<ui::CEditUI>("outfilename"), nullptr);
        EXPECT_NE(Find<ui::CProgressUI>("progress"), nullptr);
        EXPECT_EQ(Find<ui::CListUI>("filelist")->GetColumnCount(), 6);
        for (const char* header :
             {"hbtnFilename", "hbtnFilePath", "hbtnwidth", "hbtnheight", "hbtntype"}) {
            // An assertion rather than an expectation, since the next line dereferences the
            // control.
            ASSERT_NE(Find(header), nullptr) << header;
            EXPECT_FALSE(Find(header)->GetText().isEmpty()) << header;
        }
        startTexts << Find("btnStart")->GetText();
        EXPECT_EQ(window_->GetHWND()->objectName(), QStringLiteral("Nimbra"));
        // 700 is the width `Open` asks for. A wider window passes too, as a language may need more
        // room.
        EXPECT_GE(window_->GetHWND()->width(), 700);
    }
    // `removeDuplicates` returns how many entries it took out, so 0 means that the three start
    // texts all differ.
    EXPECT_EQ(startTexts.removeDuplicates(), 0) << startTexts.join(u',').toStdString();
}

TEST_F(MainWindowTest, ALayoutWithoutAControlItNeedsShowsTheNoticeAndTakesNothing) {
    // The list and the close button are there; the output fields and the buttons are not.
    std::ofstream(dir_.path() / "Nimbramain.xml") << R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="700,450"><VerticalLayout name="root"><List name="filelist"/>
<Button name="closebtn" text="x"/></VerticalLayout></Window>)";
    MakePng(dir_.path() / "a.png");
    // `Open` would select the skin archive again, so its steps are repeated by hand. The archive
    // is cleared to make the window read the layout written above from the plain folder.
    window_.reset();
    ui::ClearResourceZip();
    ui::SetResourcePath(QPath(dir_.path()));
    window_ = std::make_unique<CNimbra>(desktop_);
    window_->Create(nullptr, QStringLiteral("Nimbra"), ui::WindowKind::Frame,
                    QRect(0, 0, 700, 450));
    window_->ShowWindow(true);
    QApplication::processEvents();

    EXPECT_EQ(window_->GetPaintManager().GetRoot()->GetText(),
              QStringLiteral("The skin file Nimbramain.xml cannot be read."));
    // The notice replaces the whole layout, so even the list that the file does define is not
    // there.
    EXPECT_EQ(Find("filelist"), nullptr);
    // The drop, the key and the folder choice each reach code that works on controls this window
    // lacks. They have to return without effect, which the counts and empty values below confirm.
    Drop(window_->GetHWND(), {QPath(dir_.path() / "a.png")});
    window_->HandleListKey(Qt::Key_Delete);
    window_->ChooseOutputFolder(2);
    QApplication::processEvents();
    EXPECT_EQ(window_->RunningJobs(), 0);
    EXPECT_EQ(window_->Images().Count(), 0);
    EXPECT_EQ(window_->OutputFolderText(), QString());
    EXPECT_FALSE(window_->SelectedImage().has_value());
}

TEST_F(MainWindowTest, StartsWithTheDesktopFolderAndTheDefaultName) {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    EXPECT_EQ(Find<ui::CComboUI>("ComboOutput")->GetCurSel(), 0);
    // The start value ends in a slash. Choosing the same entry in the combo box later writes the
    // folder without one, as the next test expects.
    EXPECT_EQ(Edit("EditPath")->text(), desktop + u'/');
    EXPECT_FALSE(Find("btnpathbrowse")->IsEnabled());
    EXPECT_EQ(Edit("outfilename")->text(), QStringLiteral("Image.pdf"));
    EXPECT_EQ(Edit("outfilename")->maxLength(), 256);
    EXPECT_FALSE(Find("progress")->IsVisible());
}

TEST_F(MainWindowTest, TheFolderChoiceFillsThePathAndSwitchesTheBrowseButton) {
    auto* combo = qobject_cast<QComboBox*>(Find("ComboOutput")->GetWidget());
    // The combo box starts at 0, so this is a real change; setting the current index again would
    // emit no change signal. Entry 2 is the free choice: it empties the path and switches Browse
    // on, while 0 and 1 fill in a fixed folder.
    combo->setCurrentIndex(2);
    EXPECT_EQ(Edit("EditPath")->text(), QString());
    EXPECT_TRUE(Find("btnpathbrowse")->IsEnabled());
    EXPECT_TRUE(Find("EditPath")->IsEnabled());
    combo->setCurrentIndex(1);
    EXPECT_EQ(Edit("EditPath")->text(),
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_FALSE(Find("btnpathbrowse")->IsEnabled());
    combo->setCurrentIndex(0);
    EXPECT_EQ(Edit("EditPath")->text(),
              QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

TEST_F(MainWindowTest, BrowsingSetsThePathAndCancellingKeepsIt) {
    // Browse works just for entry 2, so that entry is chosen before the clicks.
    qobject_cast<QComboBox*>(Find("ComboOutput")->GetWidget())->setCurrentIndex(2);
    // The first click gets the folder and the second a cancelled dialog, which must leave the path
    // from the first as it was.
    desktop_.folders = {QPath(dir_.path()), std::nullopt};
    Click("btnpathbrowse");
    EXPECT_EQ(Edit("EditPath")->text(), QPath(dir_.path()));
    Click("btnpathbrowse");
    EXPECT_EQ(Edit("EditPath")->text(), QPath(dir_.path()));
    EXPECT_EQ(desktop_.folderTitles.first(), QStringLiteral("Select output folder:"));
}

// ---- adding ----

TEST_F(MainWindowTest, TheFileDialogAddsAnImageAndRefusesItTwice) {
    // The percent sign has to reach the list unchanged, which would fail if the name were used as
    // a format. The unequal sides, 8 wide and 3 high, show up any swap of the two size columns.
    MakePng(dir_.path() / "100%.png", 8, 3);
    std::ofstream(dir_.path() / "notes.png") << "not an image";
    // One answer for each of the four clicks: a new image, a cancelled dialog, the same image
    // again, and a file that is no image. Two of them add a row, hence the count of 2 below.
    desktop_.files = {QPath(dir_.path() / "100%.png"), std::nullopt,
                      QPath(dir_.path() / "100%.png"), QPath(dir_.path() / "notes.png")};
    Click("btnAddFile");
    Click("btnAddFile"); // cancelled
    Click("btnAddFile");
    Click("btnAddFile");
    QApplication::processEvents();
    ASSERT_EQ(View()->model()->rowCount(), 2);
    EXPECT_EQ(Cell(0, 0), QString());
    EXPECT_EQ(Cell(0, 1), QStringLiteral("100%.png"));
    // Height stands before width in the list, so the 8 by 3 image reads "3" and then "8".
    EXPECT_EQ(Cell(0, 2), QStringLiteral("3"));
    EXPECT_EQ(Cell(0, 3), QStringLiteral("8"));
    EXPECT_EQ(Cell(0, 4), QStringLiteral("PNG"));
    EXPECT_EQ(Cell(0, 5), QPath(dir_.path()) + u'/');
    // A file the probe cannot read is still listed from the dialog.
    EXPECT_EQ(ColumnTexts(4).last(), QStringLiteral("Other type"));
    EXPECT_EQ(Cell(1, 2), QStringLiteral("0"));
    // Just the repeated file gives a box. Cancelling is silent, and so is adding the unreadable
    // file.
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, QStringLiteral("File exists"));
    EXPECT_EQ(boxes_[0].caption, QStringLiteral("Notice"));
    EXPECT_EQ(boxes_[0].buttons, ui::MessageBoxButtons::Ok);
    EXPECT_EQ(boxes_[0].owner, window_->GetHWND());
}

TEST_F(MainWindowTest, AFolderFromTheFolderDialogIsAddedInNaturalOrder) {
    fs::create_directory(dir_.path() / "scans");
    // Made in none of the orders that matter. Plain text order would give p1, p10, p2; natural
    // order compares the numbers and gives p1, p2, p10.
    for (const char* name : {"p10.png", "p2.png", "p1.png"}) {
        MakePng(dir_.path() / "scans" / name);
    }
    // The same folder twice and then a cancelled dialog, for the three clicks below.
    desktop_.folders = {QPath(dir_.path() / "scans"), QPath(dir_.path() / "scans"), std::nullopt};
    Click("btnAddFolder");
    WaitIdle();
    EXPECT_EQ(ColumnTexts(1), (QStringList{"p1.png", "p2.png", "p10.png"}));
    EXPECT_EQ(desktop_.folderTitles.first(), QStringLiteral("Add folder:"));
    Click("btnAddFolder"); // nothing new in it
    WaitIdle();
    EXPECT_EQ(BoxTexts(), std::vector<QString>{"No matchable file or file exists"});
    Click("btnAddFolder"); // cancelled: no message, controls back
    WaitIdle();
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(Find("btnStart")->IsMouseEnabled());
}

TEST_F(MainWindowTest, FilesDroppedOnAnEditAreAddedAndNotTakenAsText) {
    MakePng(dir_.path() / "a.png");
    fs::create_directory(dir_.path() / "more");
    MakePng(dir_.path() / "more" / "b.png");
    QLineEdit* name = Edit("outfilename");
    const QString before = name->text();
    // A line edit takes dropped text by default and would insert the paths, so the window has to
    // catch the drop first. One drop mixes a file with a folder, and the folder's image follows
    // the file.
    ASSERT_TRUE(Drop(name, {QPath(dir_.path() / "a.png"), QPath(dir_.path() / "more")}));
    WaitIdle();
    EXPECT_EQ(name->text(), before);
    EXPECT_EQ(ColumnTexts(1), (QStringList{"a.png", "b.png"}));
}

// The controls a running job switches off.
const char* const kSwitchedOffByJobs[] = {
    "btnStart",    "menubtn",     "btnAddFile",  "btnAddFolder",  "btnRemoveSel", "btnRemoveAll",
    "btnDown",     "btnUp",       "BtnImageSet", "btnpathbrowse", "ComboOutput",  "EditPath",
    "outfilename", "SetPassWord", "filelist",    "closebtn"};

TEST_F(MainWindowTest, WhileAJobRunsTheSixteenControlsAreDeafAndComeBackAfter) {
    const auto& deaf = kSwitchedOffByJobs;
    MakePng(dir_.path() / "a.png");
    const bool wasEnabled = Find("btnpathbrowse")->IsEnabled();
    ASSERT_TRUE(Drop(Find("filelist")->GetWidget(), {QPath(dir_.path() / "a.png")}));
    // The event loop has not turned since the drop. Even if the job's work is already done, its
    // end has not been handled on this thread, so the controls are still off.
    for (const char* name : deaf) {
        EXPECT_FALSE(Find(name)->IsMouseEnabled()) << name;
    }
    EXPECT_TRUE(Find("minbtn")->IsMouseEnabled());
    // `IsEnabled` goes with the look and `IsMouseEnabled` with taking input. A job changes the
    // second and leaves the first alone, so the button does not turn grey.
    EXPECT_EQ(Find("btnpathbrowse")->IsEnabled(), wasEnabled); // look unchanged
    // A click on a deaf button does nothing.
    desktop_.files = {QPath(dir_.path() / "a.png")};
    // The scripted answer is still queued afterwards, which proves that no file dialog was opened.
    Click("btnAddFile");
    EXPECT_EQ(desktop_.files.size(), 1u);
    WaitIdle();
    for (const char* name : deaf) {
        EXPECT_TRUE(Find(name)->IsMouseEnabled()) << name;
    }
}

// The warnings the program logs while it lives, from any thread.
class WarningLog {
public:
    // Starts from an empty log, since the lines are static and would still hold those of an
    // earlier object. For the same reason two of these objects must not live at once.
    WarningLog() {
        std::lock_guard lock(mutex_);
        lines_.clear();
        previous_ = qInstallMessageHandler(&WarningLog::Handle);
    }
    ~WarningLog() { qInstallMessageHandler(previous_); }
    QStringList Lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    // Qt takes a plain function as its handler, so this is static and works on static data.
    // Messages of other types are dropped, not passed on to the previous handler.
    static void Handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg) {
            std::lock_guard lock(mutex_);
            lines_ << text;
        }
    }
    // Guards `lines_`: a job's thread may log while the test's thread reads.
    static inline std::mutex mutex_;
    static inline QStringList lines_;
    QtMessageHandler previous_ = nullptr;
};

TEST_F(MainWindowTest, AJobThatThrowsGivesTheControlsBackAndSaysWhy) {
    MakePng(dir_.path() / "a.png");
    const WarningLog log;
    // The job's thread throws as the folder scan appends the image.
    window_->Images().SetAppendedCallback([] { throw std::runtime_error("no row for the image"); });
    // The folder itself is dropped, so that the image is appended by the job's scan, where the
    // callback throws.
    ASSERT_TRUE(Drop(Find("filelist")->GetWidget(), {QPath(dir_.path())}));
    EXPECT_FALSE(Find("closebtn")->IsMouseEnabled());
    // The job has to leave the running count even though it ended by an exception; otherwise this
    // wait fails after its time limit.
    WaitIdle();
    for (const char* name : kSwitchedOffByJobs) {
        EXPECT_TRUE(Find(name)->IsMouseEnabled()) << name;
    }
    EXPECT_TRUE(log.Lines().join(u'\n').contains(QStringLiteral("no row for the image")))
        << log.Lines().join(u'\n').toStdString();
    // The close button closes the window, which is deleted once its events are over.
    Click("closebtn");
    // Gives the close request up to about one second, 100 rounds of 10 ms, to be worked off by the
    // event loop.
    for (int i = 0; i < 100 && !window_->IsQuitRequested(); ++i) {
        QTest::qWait(10);
    }
    EXPECT_TRUE(window_->IsQuitRequested());
}

TEST_F(MainWindowTest, EveryPushButtonShowsAFocusRingInEveryLanguage) {
    for (const Language language : {Language::Chinese, Language::English, Language::Japanese}) {
        Open(language);
        // In Qt a widget has the keyboard focus only while its window is active, so the window is
        // activated before the rings are tested.
        window_->GetHWND()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_->GetHWND()));
        int buttons = 0;
        for (QPushButton* button : window_->GetHWND()->findChildren<QPushButton*>()) {
            // Hidden and disabled buttons cannot take the focus, so they have no ring to show.
            if (button->isVisible() && button->isEnabled()) {
                ++buttons;
                EXPECT_TRUE(nimbra::test::DrawsFocusRing(button))
                    << language << " " << button->objectName().toStdString();
            }
        }
        // Keeps the loop from passing because it found few or no buttons to look at.
        EXPECT_GE(buttons, 12) << language;
    }
}

TEST_F(MainWindowTest, AfterAJobEveryControlIsReachableAndTheFocusIsBack) {
    // The list has index 5, which is used below; keep that in step when changing the order.
    const char* const controls[] = {"btnStart",    "btnAddFile", "ComboOutput", "EditPath",
                                    "outfilename", "filelist",   "closebtn"};
    // Taken before the job, because switching a control off and on must give back the policy it
    // had and not a general default.
    std::vector<Qt::FocusPolicy> before;
    for (const char* name : controls) {
        before.push_back(Find(name)->GetWidget()->focusPolicy());
    }
    window_->GetHWND()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_->GetHWND()));
    QWidget* list = Find("filelist")->GetWidget();
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list->hasFocus());
    MakePng(dir_.path() / "a.png");
    ASSERT_TRUE(Drop(list, {QPath(dir_.path() / "a.png")}));
    // Out of reach while the job runs, and the focus moved on.
    EXPECT_FALSE(list->isEnabled());
    EXPECT_FALSE(list->hasFocus());
    WaitIdle();
    for (size_t i = 0; i < std::size(controls); ++i) {
        EXPECT_EQ(Find(controls[i])->GetWidget()->focusPolicy(), before[i]) << controls[i];
        EXPECT_TRUE(Find(controls[i])->GetWidget()->isEnabled()) << controls[i];
    }
    // Without this the comparison above would also pass if the list had never been able to take
    // the focus.
    EXPECT_NE(before[5], Qt::NoFocus);
    EXPECT_TRUE(list->hasFocus()) << "the focus is back on the list";
}

TEST_F(MainWindowTest, ADisabledWindowRefusesDropsAndCloseRequests) {
    MakePng(dir_.path() / "a.png");
    window_->EnableWindow(false);
    EXPECT_FALSE(Drop(Find("filelist")->GetWidget(), {QPath(dir_.path() / "a.png")}));
    // `close` returns false when the window ignores the close event. The window therefore still
    // exists and has not asked the program to quit.
    EXPECT_FALSE(window_->GetHWND()->close());
    QApplication::processEvents();
    EXPECT_NE(window_->GetHWND(), nullptr);
    EXPECT_FALSE(window_->IsQuitRequested());
    EXPECT_EQ(window_->RunningJobs(), 0);
    window_->EnableWindow(true);
    // The same drop now succeeds, so the refusal above came from the disabled window and not from
    // the file.
    EXPECT_TRUE(Drop(Find("filelist")->GetWidget(), {QPath(dir_.path() / "a.png")}));
    WaitIdle();
    EXPECT_EQ(View()->model()->rowCount(), 1);
}

// ---- ordering and keys ----

class ListWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        // The base part has to come first, as it makes the window and the directory used here.
        MainWindowTest::SetUp();
        // The starting order b, a, C is neither by name nor by size, so each sort below visibly
        // changes it. The heights 2, 30 and 1 and the widths 10, 9 and 11 are all different, which
        // leaves no ties.
        MakePng(dir_.path() / "b.png", 10, 2);
        MakePng(dir_.path() / "a.png", 9, 30);
        MakePng(dir_.path() / "C.png", 11, 1);
        AddImages({QPath(dir_.path() / "b.png"), QPath(dir_.path() / "a.png"),
                   QPath(dir_.path() / "C.png")});
    }
    ui::CListUI* List() { return Find<ui::CListUI>("filelist"); }
};

TEST_F(ListWindowTest, SwitchedOffControlsRefuseEveryWayInAndKeepTheirLook) {
    List()->SelectItem(0);
    const QStringList order = ColumnTexts(1);
    const QString folder = Edit("EditPath")->text();
    const QString name = Edit("outfilename")->text();
    // Switching off moves the focus on, and its ring with it; the look compared is the rest.
    if (QWidget* focused = window_->GetHWND()->focusWidget()) {
        focused->clearFocus();
    }
    // Pictures of the controls while they are on, compared below with the same controls switched
    // off.
    std::map<std::string, QImage> looks;
    for (const char* name : kSwitchedOffByJobs) {
        looks[name] = Find(name)->GetWidget()->grab().toImage();
    }
    // Called directly instead of through a job, so the controls stay off until the test switches
    // them on again.
    window_->EnableControls(false);
    // Answers that a dialog of Add images, Add folder or Browse would take.
    desktop_.files = {QPath(dir_.path() / "a.png")};
    desktop_.folders = {QPath(dir_.path())};
    ui::CPaintManagerUI& manager = window_->GetPaintManager();
    for (const char* name : kSwitchedOffByJobs) {
        QWidget* widget = Find(name)->GetWidget();
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr) << name;
        EXPECT_TRUE(accessible->state().disabled) << name;
        EXPECT_EQ(widget->grab().toImage(), looks[name]) << name;
        // Assistive technology triggers actions and edits text without any mouse or key event, so
        // blocking input events alone would not stop it. The names include Remove all and the
        // close button, whose actions would leave clear traces.
        if (QAccessibleActionInterface* actions = accessible->actionInterface()) {
            for (const QString& action : actions->actionNames()) {
                actions->doAction(action);
            }
        }
        if (QAccessibleEditableTextInterface* text = accessible->editableTextInterface()) {
            text->replaceText(0, accessible->textInterface()->characterCount(),
                              QStringLiteral("typed"));
            text->insertText(0, QStringLiteral("typed"));
            accessible->setText(QAccessible::Value, QStringLiteral("typed"));
        }
        // Sends the notification straight to the window's handling, past the widget, so the
        // refusal cannot rest on the widget being disabled alone.
        manager.SendNotify(Find(name), QStringLiteral("click"));
        manager.SendNotify(Find(name), QStringLiteral("menu"), 0, 0, true);
    }
    for (const char* type : {"menu_DeleteAll", "menu_DeleteThis", "menu_Down", "menu_DocInfo"}) {
        manager.SendNotify(List(), QString::fromLatin1(type));
    }
    // Item 1 is the file name column; sorting by it would turn b, a, C into C, a, b.
    manager.SendNotify(List()->GetHeader()->GetItemAt(1), QStringLiteral("headerclick"));
    manager.SendNotify(List()->GetItemAt(0), QStringLiteral("itemactivate"));
    // The key is tried both through the list widget and at the window's own handler, since the
    // widget may swallow it first.
    Key(View(), Qt::Key_Delete);
    window_->HandleListKey(Qt::Key_Down);
    QApplication::processEvents();

    EXPECT_EQ(window_->RunningJobs(), 0);
    EXPECT_EQ(ColumnTexts(1), order);
    EXPECT_EQ(Edit("EditPath")->text(), folder);
    EXPECT_EQ(Edit("outfilename")->text(), name);
    EXPECT_EQ(List()->GetCurSel(), 0);
    // Both answers are unused, so neither Add images, Add folder nor Browse opened its dialog.
    EXPECT_EQ(desktop_.files.size(), 1u);
    EXPECT_EQ(desktop_.folders.size(), 1u);
    EXPECT_TRUE(desktop_.opened.isEmpty());
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(window_->GetHWND()->isVisible());
    EXPECT_FALSE(window_->IsQuitRequested());
    EXPECT_FALSE(qobject_cast<QComboBox*>(Find("ComboOutput")->GetWidget())->view()->isVisible());
    EXPECT_EQ(Find<ui::CComboUI>("ComboOutput")->GetCurSel(), 0);
    // A menu or dialog would be a visible top-level widget of its own, so the main window has to
    // be the sole visible one.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        EXPECT_TRUE(top == window_->GetHWND() || !top->isVisible())
            << top->objectName().toStdString() << " opened";
    }
    EXPECT_TRUE(Find("minbtn")->IsLive());

    window_->EnableControls(true);
    for (const char* name : kSwitchedOffByJobs) {
        const bool browse = std::string_view(name) == "btnpathbrowse"; // off for the desktop
        EXPECT_EQ(QAccessible::queryAccessibleInterface(Find(name)->GetWidget())->state().disabled,
                  browse)
            << name;
    }
    // Shows that the controls work again and are not merely reported as enabled.
    Click("btnRemoveAll");
    EXPECT_EQ(View()->model()->rowCount(), 0);
}

TEST_F(ListWindowTest, HeaderClicksSortAndTheSelectedPositionStays) {
    List()->SelectItem(0);
    List()->GetHeader()->GetItemAt(1)->GetName(); // the file name column
    static_cast<ui::CListHeaderItemUI*>(Find("hbtnFilename"))->Clicked();
    // Capitals sort before small letters here, so C.png comes ahead of a.png.
    EXPECT_EQ(ColumnTexts(1), (QStringList{"C.png", "a.png", "b.png"}));
    // The selection keeps its row number, not its image: row 0 held b.png before the sort and
    // holds C.png now.
    EXPECT_EQ(List()->GetCurSel(), 0);
    // Control names are found whatever their case, so this is the same header as "hbtnwidth"
    // below. It sorts column 2, which holds the heights: the first click gives 1, 2, 30 and the
    // second turns that round.
    static_cast<ui::CListHeaderItemUI*>(Find("HBTNWIDTH"))->Clicked(); // rows, ascending
    EXPECT_EQ(ColumnTexts(2), (QStringList{"1", "2", "30"}));
    static_cast<ui::CListHeaderItemUI*>(Find("hbtnwidth"))->Clicked();
    EXPECT_EQ(ColumnTexts(2), (QStringList{"30", "2", "1"}));
}

TEST_F(ListWindowTest, KeysInAnEditStayThereAndListKeysWrap) {
    List()->SelectItem(0);
    // The list has a selected row, so the image would be lost if the window took Delete while the
    // user edits the file name.
    Key(Edit("outfilename"), Qt::Key_Delete);
    EXPECT_EQ(View()->model()->rowCount(), 3);
    QWidget* list = View();
    Key(list, Qt::Key_Up); // first row: wraps to the last
    EXPECT_EQ(List()->GetCurSel(), 2);
    Key(list, Qt::Key_Down); // last row: wraps to the first
    EXPECT_EQ(List()->GetCurSel(), 0);
    // A tree view by default jumps to the row that starts with a typed letter, here C.png in row
    // 2.
    Key(list, Qt::Key_C); // no type-ahead
    EXPECT_EQ(List()->GetCurSel(), 0);
    Key(list, Qt::Key_Return); // Enter opens nothing
    EXPECT_TRUE(desktop_.opened.isEmpty());
    Key(list, Qt::Key_Delete);
    EXPECT_EQ(ColumnTexts(1), (QStringList{"a.png", "C.png"}));
    // The rows of the view and the stored images must shrink together.
    EXPECT_EQ(window_->Images().Count(), 2);
}

TEST_F(ListWindowTest, ButtonsMoveAndRemoveAndStopAtTheEnds) {
    List()->SelectItem(0);
    // The first row stays where it is: the buttons move an image and stop at the ends, while the
    // arrow keys move the selection and wrap.
    Click("btnUp");
    EXPECT_EQ(ColumnTexts(1), (QStringList{"b.png", "a.png", "C.png"}));
    Click("btnDown");
    EXPECT_EQ(ColumnTexts(1), (QStringList{"a.png", "b.png", "C.png"}));
    EXPECT_EQ(List()->GetCurSel(), 1);
    // The first click takes b.png from row 1 to row 2, the last; the second has no row left to
    // move to and changes nothing.
    Click("btnDown");
    Click("btnDown");
    EXPECT_EQ(ColumnTexts(1), (QStringList{"a.png", "C.png", "b.png"}));
    Click("btnRemoveSel");
    EXPECT_EQ(ColumnTexts(1), (QStringList{"a.png", "C.png"}));
    // With -1 no row is selected, and removing then has to leave both images.
    List()->SelectItem(-1);
    Click("btnRemoveSel");
    EXPECT_EQ(View()->model()->rowCount(), 2);
    Click("btnRemoveAll");
    EXPECT_EQ(View()->model()->rowCount(), 0);
    EXPECT_EQ(window_->Images().Count(), 0);
}

TEST_F(ListWindowTest, ADoubleClickOpensTheImage) {
    QTreeView* view = View();
    const QRect cell = view->visualRect(view->model()->index(1, 1));
    // A view reports a double click just for the item that was pressed before, so a single click
    // comes first. Both go to the viewport, which is what takes the mouse in item views and what
    // `visualRect` measures in.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(desktop_.opened, QStringList{QPath(dir_.path() / "a.png")});
}

// ---- converting ----

class ConvertWindowTest : public ListWindowTest {
protected:
    void SetUp() override {
        ListWindowTest::SetUp();
        fs::create_directory(dir_.path() / "out");
        // The folder choice is set before the path, because changing the choice empties the path
        // field. The name has no extension; the conversion adds it, so the output is album.pdf.
        qobject_cast<QComboBox*>(Find("ComboOutput")->GetWidget())->setCurrentIndex(2);
        Edit("EditPath")->setText(QPath(dir_.path() / "out"));
        Edit("outfilename")->setText(QStringLiteral("album"));
    }
    std::string Output() const { return (dir_.path() / "out" / "album.pdf").string(); }
};

TEST_F(ConvertWindowTest, StartWritesThePdfAndTheSettingsFile) {
    // Differs from the normal "100", so that the test can tell the stored value from the reset
    // one. The file keeps the 50 that was used, while the window's settings are back at 100 after
    // the conversion.
    window_->Settings().imageScale = QStringLiteral("50");
    Click("btnStart");
    WaitIdle();
    EXPECT_EQ(BoxTexts(), std::vector<QString>{"Success!"});
    EXPECT_TRUE(nimbra::test::QpdfCheck(Output()));
    // Three images in the list give three pages.
    EXPECT_EQ(nimbra::test::PdfInfo(Output()).at("Pages"), "3");
    EXPECT_EQ(nimbra::test::PdfImages(Output()).size(), 3u);
    QFile settings(QPath(dir_.path() / "OutPutSet.ini"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(settings.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("album.pdf"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QPath(dir_.path() / "out") + u'/')) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("50"))) << text.toStdString();
    EXPECT_EQ(window_->Settings().imageScale, QStringLiteral("100"));
    EXPECT_FALSE(window_->IsConversionRunning());
    EXPECT_TRUE(Find("btnStart")->IsMouseEnabled());
}

TEST_F(ConvertWindowTest, TheWindowTellsHowLargeThePdfIsUntilTheNextConversion) {
    ui::CControlUI* savedSize = Find("savedsize");
    ASSERT_NE(savedSize, nullptr);
    EXPECT_FALSE(savedSize->IsVisible());
    Click("btnStart");
    WaitIdle();
    ASSERT_EQ(BoxTexts(), std::vector<QString>{"Success!"});
    EXPECT_TRUE(savedSize->IsVisible());
    // The expected text comes from the file on disk, so the window has to report the real size and
    // not an estimate.
    const auto bytes = fs::file_size(Output());
    EXPECT_EQ(savedSize->GetText(),
              QStringLiteral("Saved: ") + QString::fromStdString(FileSizeText(bytes)));
    Edit("outfilename")->clear(); // the next conversion fails its check: nothing was saved
    Click("btnStart");
    WaitIdle();
    EXPECT_FALSE(savedSize->IsVisible());
}

TEST_F(ConvertWindowTest, PasswordsNeverReachTheSettingsFileAndGoWithTheConversion) {
    window_->Settings().encryptUser = true;
    // The two passwords differ, but both contain "s3cret", so a single search of the settings file
    // covers them and their confirmations.
    window_->Settings().userPassword = QStringLiteral("open-s3cret");
    window_->Settings().userPasswordConfirm = QStringLiteral("open-s3cret");
    window_->Settings().encryptOwner = true;
    window_->Settings().ownerPassword = QStringLiteral("perm-s3cret");
    window_->Settings().ownerPasswordConfirm = QStringLiteral("perm-s3cret");
    Click("btnStart");
    WaitIdle();
    EXPECT_EQ(BoxTexts(), std::vector<QString>{"Success!"});
    // Without a password the information cannot be read, which shows that the PDF is locked; the
    // next line opens it with the user password.
    EXPECT_TRUE(nimbra::test::PdfInfo(Output()).empty());
    EXPECT_TRUE(nimbra::test::QpdfCheck(Output(), "open-s3cret"));
    QFile settings(QPath(dir_.path() / "OutPutSet.ini"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_FALSE(settings.readAll().contains("s3cret"));
    // Once used, the passwords and their switches are cleared in the window as well, so the next
    // conversion does not encrypt unasked.
    const ConversionSettings& after = window_->Settings();
    EXPECT_TRUE(after.userPassword.isEmpty() && after.ownerPassword.isEmpty());
    EXPECT_TRUE(after.userPasswordConfirm.isEmpty() && after.ownerPasswordConfirm.isEmpty());
    EXPECT_FALSE(after.encryptUser || after.encryptOwner);
}

TEST_F(MainWindowTest, TheHelpDocumentFollowsTheStringLanguage) {
    const std::pair<Language, const char*> cases[] = {{Language::Chinese, "/doc/Nimbra_Cn.doc"},
                                                      {Language::English, "/doc/Nimbra_En.doc"},
                                                      {Language::Japanese, "/doc/Nimbra_JP.doc"}};
    for (const auto& [language, document] : cases) {
        // Changes the language of the strings alone. The window keeps its English skin, so the
        // document cannot have been chosen by the skin.
        SetStringLanguage(language);
        window_->GetPaintManager().SendNotify(Find("filelist"), QStringLiteral("menu_Help"));
        ASSERT_FALSE(desktop_.opened.isEmpty());
        EXPECT_TRUE(desktop_.opened.last().endsWith(QLatin1String(document)))
            << desktop_.opened.last().toStdString();
        // Beside the program, whatever the current directory.
        EXPECT_TRUE(desktop_.opened.last().startsWith(QCoreApplication::applicationDirPath()));
    }
    // The string language is set by a free function and not through the window, so it is put back
    // for the tests that follow.
    SetStringLanguage(Language::English);
}

TEST_F(ConvertWindowTest, AMissingFolderEmptiesThePathField) {
    Edit("EditPath")->setText(QPath(dir_.path() / "nowhere"));
    Click("btnStart");
    WaitIdle();
    EXPECT_EQ(BoxTexts(), std::vector<QString>{"Invalid path"});
    EXPECT_EQ(Edit("EditPath")->text(), QString());
    // The path is checked before the settings are stored, so a failed start leaves no settings
    // file.
    EXPECT_FALSE(QFile::exists(QPath(dir_.path() / "OutPutSet.ini")));
}

TEST_F(ConvertWindowTest, TheOverwriteQuestionNamesTheFileAndCancelKeepsIt) {
    std::ofstream(Output()) << "precious";
    overwriteAnswer_ = ui::MessageBoxAnswer::Cancel;
    Click("btnStart");
    WaitIdle();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, QStringLiteral("File \"album.pdf\" existed.\nOverwrite the file?"));
    EXPECT_EQ(boxes_[0].buttons, ui::MessageBoxButtons::OkCancel);
    std::ifstream in(Output());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
}

TEST_F(ConvertWindowTest, CancelWritesNothingAndShowsNothing) {
    Click("btnStart");
    window_->CancelConversion(); // before the job can get past its checks
    EXPECT_TRUE(Find("btnCancel") != nullptr);
    WaitIdle();
    // A cancelled conversion reports neither success nor an error.
    EXPECT_TRUE(boxes_.empty());
    EXPECT_FALSE(fs::exists(Output()));
    EXPECT_TRUE(Find("btnStart")->IsMouseEnabled());
}

TEST_F(ConvertWindowTest, DeleteDuringAConversionRemovesNothing) {
    onBox_ = [this](const ui::MessageBoxRequest&) {
        // The job waits for this box: the conversion still runs.
        List()->SelectItem(0);
        // A row has just been selected, so the key would have an image to remove if the window did
        // not refuse it during the conversion.
        window_->HandleListKey(Qt::Key_Delete);
    };
    Click("btnStart");
    WaitIdle();
    EXPECT_EQ(View()->model()->rowCount(), 3);
}

TEST_F(ConvertWindowTest, ClosingDuringAJobWaitsForItThenEnds) {
    onBox_ = [this](const ui::MessageBoxRequest&) {
        // The box belongs to the job, which therefore still counts as running. The request is
        // remembered, and the window quits after the job has ended, with the PDF complete.
        window_->SendSysCommand(ui::SysCommand::Close);
        EXPECT_FALSE(window_->IsQuitRequested());
    };
    Click("btnStart");
    WaitIdle();
    EXPECT_TRUE(window_->IsQuitRequested());
    EXPECT_TRUE(nimbra::test::QpdfCheck(Output()));
}

class CloseDuringJobTest : public ConvertWindowTest {
protected:
    // The window manager closes the window while the job waits for its overwrite question, and
    // the offer to stop the job gets `answer`; returns the boxes shown.
    void CloseWhileTheJobAsks(ui::MessageBoxAnswer answer) {
        std::ofstream(Output()) << "precious";
        questionAnswer_ = answer;
        onBox_ = [this](const ui::MessageBoxRequest& request) {
            // The offer to stop the job is a box too and runs this hook again. Reacting to the
            // overwrite question alone keeps the hook from closing the window a second time.
            if (request.buttons == ui::MessageBoxButtons::OkCancel) {
                window_->GetHWND()->close();
                QApplication::processEvents();
                // Holds for both answers: even after Yes the window first lets the job come to its
                // end.
                EXPECT_FALSE(window_->IsQuitRequested());
            }
        };
        Click("btnStart");
        WaitIdle();
        // Box 0 is the overwrite question and box 1 the offer made while it was open. The
        // assertion guards the index used below.
        ASSERT_GE(boxes_.size(), 2u);
        EXPECT_EQ(boxes_[1].text, QStringLiteral("Nimbra will close when the running job has "
                                                 "ended.\nCancel the job and close now?"));
        EXPECT_EQ(boxes_[1].buttons, ui::MessageBoxButtons::YesNo);
        // With No as the default, a hasty Enter keeps the job.
        EXPECT_EQ(boxes_[1].defaultButton, ui::MessageBoxAnswer::No);
        EXPECT_EQ(boxes_[1].owner, window_->GetHWND());
        EXPECT_TRUE(window_->IsQuitRequested());
    }
};

TEST_F(CloseDuringJobTest, StoppingTheJobWritesNothingAndEnds) {
    CloseWhileTheJobAsks(ui::MessageBoxAnswer::Yes);
    // The overwrite question was still answered with Ok, the fixture's default, yet the stopped
    // job leaves the old file alone and shows no success box.
    EXPECT_EQ(boxes_.size(), 2u);
    std::ifstream in(Output());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
}

TEST_F(CloseDuringJobTest, KeepingTheJobFinishesItThenEnds) {
    CloseWhileTheJobAsks(ui::MessageBoxAnswer::No);
    EXPECT_EQ(BoxTexts().back(), QStringLiteral("Success!"));
    // "precious" is no PDF, so passing this check means that the job did replace the old file.
    EXPECT_TRUE(nimbra::test::QpdfCheck(Output()));
}

TEST_F(ConvertWindowTest, TerminatingDuringAJobStopsItWritesNothingAndAsksNothing) {
    std::ofstream(Output()) << "precious";
    onBox_ = [this](const ui::MessageBoxRequest&) {
        // Called while the overwrite question is open. That question is then answered with Ok, so
        // what keeps the old file is the stopped job and not the answer.
        window_->Terminate();
        EXPECT_FALSE(window_->IsQuitRequested()); // the job has not ended yet
    };
    Click("btnStart");
    WaitIdle();
    EXPECT_EQ(boxes_.size(), 1u); // the overwrite question, asked before the request came
    std::ifstream in(Output());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
    // The old album.pdf is the one entry in the folder, so the stopped job left no partial file
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path() / "out"), {}), 1);
    EXPECT_TRUE(window_->IsQuitRequested());
    // Nothing asks or tells the user any more.
    window_->ShowMessage(nimbra::kMsgSuccess);
    EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(MainWindowTest, TerminatingWhenIdleEndsAtOnce) {
    window_->Terminate();
    EXPECT_TRUE(window_->IsQuitRequested());
}

TEST_F(ListWindowTest, RebuildingTheSkinEmptiesTheListAndReadsTheSettingsAgain) {
    // These values exist just in memory. After the rebuild they must be gone, as the settings are
    // read from the file again.
    window_->Settings().userPassword = QStringLiteral("secret");
    window_->Settings().encryptUser = true;
    // Written after the window was opened, so "stored.pdf" can reach the name field just by a
    // second reading.
    std::ofstream(dir_.path() / "OutPutSet.ini") << "[OutName]\nFileName=stored.pdf\n";
    ui::SetResourceZip(SkinArchiveName(Language::Japanese), true);
    window_->SetUiLanguage(Language::Japanese);
    // The checks follow without turning the event loop, so the rebuild has to be finished when
    // this call returns.
    window_->SendMessage(kReloadSkinMessage);
    EXPECT_EQ(View()->model()->rowCount(), 0);
    // The images must go together with the rows, or the new list would be out of step with what is
    // converted.
    EXPECT_EQ(window_->Images().Count(), 0);
    EXPECT_TRUE(window_->Settings().userPassword.isEmpty());
    EXPECT_FALSE(window_->Settings().encryptUser);
    EXPECT_EQ(Edit("outfilename")->text(), QStringLiteral("stored.pdf"));
    EXPECT_EQ(Find("btnStart")->GetText(), QStringLiteral("変換開始"));
    EXPECT_EQ(StringLangId(), 1041);
    // The new controls work: a drop adds to the new list.
    AddImages({QPath(dir_.path() / "a.png")});
    EXPECT_EQ(View()->model()->rowCount(), 1);
}

TEST_F(MainWindowTest, TheProgressBarShowsWhileAJobRuns) {
    MakePng(dir_.path() / "a.png");
    ASSERT_TRUE(Drop(Find("filelist")->GetWidget(), {QPath(dir_.path() / "a.png")}));
    // Checked before the event loop turns again, so the end of the job cannot have hidden the bar
    // yet.
    EXPECT_TRUE(Find("progress")->IsVisible());
    EXPECT_FALSE(Find("btnCancel")->IsVisible()); // only a conversion can be cancelled
    WaitIdle();
    EXPECT_FALSE(Find("progress")->IsVisible());
}

TEST_F(MainWindowTest, OnlyImagelittleWithItsExactNameIsMade) {
    CDialogBuilderCallbackEx callback;
    // The callback returns a plain pointer that the caller has to delete, so it is put into a
    // `unique_ptr` at once.
    std::unique_ptr<ui::CControlUI> made(
        callback.CreateCustomControl(QStringLiteral("imagelittle")));
    // The type is asserted here, which makes the `static_cast` on the next line valid.
    ASSERT_NE(dynamic_cast<ImagelittleUI*>(made.get()), nullptr);
    EXPECT_EQ(static_cast<ImagelittleUI*>(made.get())->GetCount(), 1);
    // Where "imagelittle.xml" cannot be built, the container stays empty.
    ui::ClearResourceZip();
    // The test's directory holds no skin files. The control is still made, just without children,
    // so the count drops from 1 to 0.
    ui::SetResourcePath(QPath(dir_.path()));
    std::unique_ptr<ui::CControlUI> empty(
        callback.CreateCustomControl(QStringLiteral("imagelittle")));
    EXPECT_EQ(static_cast<ImagelittleUI*>(empty.get())->GetCount(), 0);
    // The case counts for this name, unlike in the lookup of controls by name; an unknown name
    // gives nullptr.
    EXPECT_EQ(callback.CreateCustomControl(QStringLiteral("ImageLittle")), nullptr);
    EXPECT_EQ(callback.CreateCustomControl(QStringLiteral("Unknown")), nullptr);
}

TEST_F(MainWindowTest, ClosingWhenIdleEndsTheProgram) {
    // With no job running there is nothing to wait for and no question to ask, so the quit request
    // is there as soon as the call returns.
    window_->SendSysCommand(ui::SysCommand::Close);
    EXPECT_TRUE(window_->IsQuitRequested());
}

} // namespace
} // namespace nimbra::app::test
