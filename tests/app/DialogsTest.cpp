// The menus and dialogs of the main window, driven through their real controls on the real
// skins: page settings, passwords, language, about, image information and the two popup menus.

#include "DialogsFixture.h"
#include "DocInfoDialog.h"
#include "ImageSetDialog.h"
#include "LocalizedString.h"
#include "MenuPosition.h"
#include "MyAboutDialog.h"
#include "NimbraVersion.h"
#include "PopupMenuWnd.h"
#include "QtPaths.h"
#include "SetOutPassword.h"
#include "SkinValues.h"
#include "WebpFixtures.h"

#include <QAccessible>
#include <QFileDialog>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

namespace nimbra::app::test {
namespace {

// ---- page settings ----

struct PresetCase {
    const char* width;
    const char* height;
    // The index expected in ComboPageSize. The pair 600 by 842 matches none of the other rows and
    // lands on item 2, which is also the one row whose size stays writable.
    int item;
    bool readOnly;
};

class PageSizePresetTest : public DialogsTest, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(PageSizePresetTest, OpensWithTheMatchingItem) {
    const PresetCase& c = GetParam();
    // Stored before the dialog opens, because the dialog takes its item and its texts from the
    // settings at that moment.
    window_->Settings().pageWidth = QString::fromLatin1(c.width);
    window_->Settings().pageHeight = QString::fromLatin1(c.height);
    auto* dialog = OpenPageSettings();
    ASSERT_NE(dialog, nullptr);
    // The main window stays disabled while the dialog is open; the tests that close it check that
    // it is enabled again.
    EXPECT_FALSE(window_->IsWindowEnabled());
    EXPECT_EQ(In<ui::CComboUI>(dialog, "ComboPageSize")->GetCurSel(), c.item);
    EXPECT_EQ(EditIn(dialog, "EditSizeWidth")->text(), QString::fromLatin1(c.width));
    EXPECT_EQ(EditIn(dialog, "EditSizeHeight")->text(), QString::fromLatin1(c.height));
    EXPECT_EQ(EditIn(dialog, "EditSizeWidth")->isReadOnly(), c.readOnly);
}

INSTANTIATE_TEST_SUITE_P(
    Presets, PageSizePresetTest,
    ::testing::Values(PresetCase{"595", "842", 0, true}, PresetCase{"499", "709", 1, true},
                      PresetCase{"600", "842", 2, false}, PresetCase{"612", "792", 3, true},
                      PresetCase{"612", "1008", 4, true}, PresetCase{"842", "1191", 5, true},
                      PresetCase{"420", "595", 6, true}));

struct TypingCase {
    const char* edit;
    const char* typed;
    // The ids of the boxes expected while typing, in order; an empty list means that the text is
    // accepted silently.
    std::vector<unsigned> messages;
    // Scale and opacity go back to 100 after a refusal, while a refused width stays as typed.
    const char* textAfter;
};

class PageSettingsTypingTest : public DialogsTest,
                               public ::testing::WithParamInterface<TypingCase> {};

TEST_P(PageSettingsTypingTest, ChecksWhatIsTyped) {
    const TypingCase& c = GetParam();
    // A width of 1 belongs to no preset, so the size edits open writable. With a preset they would
    // be read-only and the EditSizeWidth rows could not type anything.
    window_->Settings().pageWidth = QStringLiteral("1");
    auto* dialog = OpenPageSettings();
    ASSERT_NE(dialog, nullptr);
    // The keys arrive one by one, so the halfway texts are in the edit too. For 600 in EditScale,
    // 6 and 60 pass and the third key brings 113; for 1a in EditSizeWidth, 1 passes and the letter
    // brings 114. That is why each refused row expects a single box.
    Type(EditIn(dialog, c.edit), QString::fromUtf8(c.typed));
    EXPECT_EQ(Messages(), c.messages) << c.edit << " " << c.typed;
    EXPECT_EQ(EditIn(dialog, c.edit)->text(), QString::fromUtf8(c.textAfter));
    for (const auto& box : boxes_) {
        // Complaints raised while typing belong to the dialog, unlike those about empty fields on
        // Save, which belong to the main window.
        EXPECT_EQ(box.owner, dialog->GetHWND());
    }
}

INSTANTIATE_TEST_SUITE_P(Typing, PageSettingsTypingTest,
                         ::testing::Values(TypingCase{"EditScale", "-", {114}, "100"},
                                           TypingCase{"EditScale", "x", {114}, "100"},
                                           TypingCase{"EditScale", "600", {113}, "100"},
                                           TypingCase{"EditScale", "500", {}, "500"},
                                           TypingCase{"EditScale", "", {113}, "100"},
                                           TypingCase{"EditOpacity", "", {}, ""},
                                           TypingCase{"EditOpacity", "101", {112}, "100"},
                                           TypingCase{"EditSizeWidth", "10000", {}, "10000"},
                                           TypingCase{"EditSizeWidth", "10001", {115}, "10001"},
                                           TypingCase{"EditSizeWidth", "0", {115}, "0"},
                                           TypingCase{"EditSizeWidth", "", {115}, ""},
                                           TypingCase{"EditSizeWidth", "1a", {114}, "1a"}));

// How the checked fields read a number: the C library's atoi of digits only, nothing beyond 32
// bits, and no more than 99 characters of the narrow text.
TEST(ReadTypedNumberTest, ReadsDigitsOnlyWithinThirtyTwoBitsAndTheBufferRoom) {
    // 98 zeros and a 7 make 99 characters, the longest text still read. Its value is 7, so leading
    // zeros do not count as overflow. One more digit makes 100 characters, and the text is no
    // longer taken as digits at all.
    const std::string digits99 = std::string(98, '0') + "7";
    const struct {
        std::string typed;
        bool digitsOnly;
        // Empty together with digitsOnly means a number too large: 2147483647 is read, 2147483648
        // is not. An empty text counts as digits only and reads as 0, so a caller has to refuse it
        // by range or by a check of its own.
        std::optional<int> value;
    } cases[] = {
        {.typed = "", .digitsOnly = true, .value = 0},
        {.typed = "500", .digitsOnly = true, .value = 500},
        {.typed = "007", .digitsOnly = true, .value = 7},
        {.typed = "2147483647", .digitsOnly = true, .value = 2147483647},
        {.typed = "2147483648", .digitsOnly = true, .value = std::nullopt},
        {.typed = "99999999999999999999", .digitsOnly = true, .value = std::nullopt},
        {.typed = digits99, .digitsOnly = true, .value = 7},
        {.typed = digits99 + "0", .digitsOnly = false, .value = std::nullopt},
        {.typed = "1a", .digitsOnly = false, .value = std::nullopt},
        {.typed = "-1", .digitsOnly = false, .value = std::nullopt},
        {.typed = " 1", .digitsOnly = false, .value = std::nullopt},
        {.typed = "\u0661", .digitsOnly = false, .value = std::nullopt}, // Arabic-Indic one
        {.typed = "\uFF16", .digitsOnly = false, .value = std::nullopt}, // full-width six
    };
    for (const auto& c : cases) {
        // fromStdString reads UTF-8, so the two non-ASCII digits arrive as single characters. They
        // are digits to Unicode but must not pass as digits here.
        const dialogs::TypedNumber number =
            dialogs::ReadTypedNumber(QString::fromStdString(c.typed));
        EXPECT_EQ(number.digitsOnly, c.digitsOnly) << c.typed;
        EXPECT_EQ(number.value, c.value) << c.typed;
    }
}

TEST_F(DialogsTest, PageSettingsSaveChecksEveryFieldThenStores) {
    auto* dialog = OpenPageSettings();
    ASSERT_NE(dialog, nullptr);
    In<ui::CComboUI>(dialog, "ComboPageSize")->SelectItem(2); // empties the size
    // Cleared in code, without keys, to bring the dialog into a state with several empty fields at
    // once.
    EditIn(dialog, "EditScale")->clear();
    EditIn(dialog, "EditLeft")->clear();
    // Forgets whatever the preparations raised, so that the list below holds the boxes of Save
    // alone.
    boxes_.clear();
    ClickIn(dialog, "BtnSave");
    // One click yields three boxes, so Save does not stop at its first complaint. The order of the
    // ids is part of the check.
    EXPECT_EQ(Messages(), (std::vector<unsigned>{180, 181, 182}));
    for (const auto& box : boxes_) {
        EXPECT_EQ(box.owner, window_->GetHWND());
    }
    // The width held before the dialog opened is still there: a refused Save leaves the settings
    // alone and the dialog open.
    EXPECT_EQ(window_->Settings().pageWidth, QStringLiteral("595"));
    ASSERT_NE(Window("PasswordSetDialog"), nullptr);

    boxes_.clear();
    // Item 2 made the size writable, so it can be typed. boxes_ is not cleared again before Save,
    // so the single 110 expected below also shows that none of these entries raised a complaint.
    Type(EditIn(dialog, "EditSizeWidth"), QStringLiteral("300"));
    Type(EditIn(dialog, "EditSizeHeight"), QStringLiteral("400"));
    EditIn(dialog, "EditScale")->setText(QStringLiteral("80"));
    EditIn(dialog, "EditLeft")->setText(QStringLiteral("12"));
    In<ui::CComboUI>(dialog, "ComboRotate")->SelectItem(3);
    auto* slider = qobject_cast<QSlider*>(In(dialog, "SliderOpacity")->GetWidget());
    slider->setFocus();
    // setValue alone is a change made by the program. The key press that follows is the user's
    // move: one step to the right takes 36 to 37, and the edit has to follow it.
    slider->setValue(36);
    QTest::keyClick(slider, Qt::Key_Right); // moved by the user: 37
    EXPECT_EQ(EditIn(dialog, "EditOpacity")->text(), QStringLiteral("37"));
    ClickIn(dialog, "BtnSave");
    // Lets the dialog finish closing before the windows are looked up again.
    QApplication::processEvents();
    EXPECT_EQ(Messages(), std::vector<unsigned>{110});
    // A reference to the live settings, read after Save, so it shows what was stored.
    const ConversionSettings& s = window_->Settings();
    EXPECT_EQ(s.pageWidth, QStringLiteral("300"));
    EXPECT_EQ(s.pageHeight, QStringLiteral("400"));
    EXPECT_EQ(s.imageScale, QStringLiteral("80"));
    EXPECT_EQ(s.imageOpacity, QStringLiteral("37"));
    EXPECT_EQ(s.marginLeft, QStringLiteral("12"));
    // The rotation is stored as the text of the item, degree sign included, and not as an index:
    // item 3 gives 270°.
    EXPECT_EQ(s.rotation, QStringLiteral("270°"));
    EXPECT_EQ(Window("PasswordSetDialog"), nullptr);
    EXPECT_TRUE(window_->IsWindowEnabled());
}

TEST_F(DialogsTest, ImageQualityOpensAsStoredAndSavesSmallerWithItsSettings) {
    auto* dialog = OpenPageSettings();
    ASSERT_NE(dialog, nullptr);
    // The defaults: Original, and the Smaller settings switched off until chosen.
    EXPECT_EQ(In<ui::CComboUI>(dialog, "ComboQuality")->GetCurSel(), 0);
    // Both settings depend on ComboQuality: item 0 disables them and item 1 enables them, and the
    // stored quality of 80 is shown even while its edit is disabled.
    EXPECT_FALSE(In(dialog, "ComboMaxDpi")->IsEnabled());
    EXPECT_FALSE(In(dialog, "EditJpegQuality")->IsEnabled());
    EXPECT_EQ(EditIn(dialog, "EditJpegQuality")->text(), QStringLiteral("80"));
    In<ui::CComboUI>(dialog, "ComboQuality")->SelectItem(1);
    EXPECT_TRUE(In(dialog, "ComboMaxDpi")->IsEnabled());
    EXPECT_TRUE(In(dialog, "EditJpegQuality")->IsEnabled());
    // Item 2 is the resolution that has to come back as 300 after Save.
    In<ui::CComboUI>(dialog, "ComboMaxDpi")->SelectItem(2);

    boxes_.clear();
    // 1 and 10 pass on the way and 101 is refused, after which the edit shows the stored 80 again.
    Type(EditIn(dialog, "EditJpegQuality"), QStringLiteral("101"));
    EXPECT_EQ(Messages(), std::vector<unsigned>{401});
    EXPECT_EQ(EditIn(dialog, "EditJpegQuality")->text(), QStringLiteral("80"));
    boxes_.clear();
    // The 6 passes and the x brings 114, the same message as for a letter in the other number
    // fields, where 401 is about the range.
    Type(EditIn(dialog, "EditJpegQuality"), QStringLiteral("6x"));
    EXPECT_EQ(Messages(), std::vector<unsigned>{114});
    Type(EditIn(dialog, "EditJpegQuality"), QStringLiteral("65"));
    // Drops the 114 from the refused text, so that only the answer to Save remains.
    boxes_.clear();
    ClickIn(dialog, "BtnSave");
    QApplication::processEvents();
    EXPECT_EQ(Messages(), std::vector<unsigned>{110});
    const ConversionSettings& s = window_->Settings();
    EXPECT_EQ(s.imageQuality, QStringLiteral("Smaller"));
    EXPECT_EQ(s.maxDpi, QStringLiteral("300"));
    EXPECT_EQ(s.jpegQuality, QStringLiteral("65"));
    // The stored strings must also be understood by the conversion, so they are read back the way
    // it reads them.
    EXPECT_EQ(ImageQualityFrom(s).quality, pdf::ImageQuality::Smaller);

    // Opened again, it shows what was stored; a stored resolution of another kind shows 150.
    window_->Settings().maxDpi = QStringLiteral("72");
    // The pointer is taken anew, because the dialog that saved has closed.
    dialog = OpenPageSettings();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(In<ui::CComboUI>(dialog, "ComboQuality")->GetCurSel(), 1);
    // Item 2 was saved, but 72 has replaced it in the settings and is not among the choices, so
    // the combo falls back to item 0. Quality and JPEG quality are unaffected by that.
    EXPECT_EQ(In<ui::CComboUI>(dialog, "ComboMaxDpi")->GetCurSel(), 0);
    EXPECT_EQ(EditIn(dialog, "EditJpegQuality")->text(), QStringLiteral("65"));
    ClickIn(dialog, "BtnCancel");
}

// What Save stores must convert: Save refuses what the conversion would refuse, naming the field
// and its range, and stores nothing.
struct RefusedSaveCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters and
    // digits.
    const char* name;
    const char* edit;
    const char* typed;
    // Held as the whole text and not as an id, because the name of the field and its range are
    // part of what is checked.
    const char* message;
};

class PageSettingsRefusedSaveTest : public DialogsTest,
                                    public ::testing::WithParamInterface<RefusedSaveCase> {};

TEST_P(PageSettingsRefusedSaveTest, SaysWhyAndStoresNothing) {
    const RefusedSaveCase& c = GetParam();
    window_->Settings().pageWidth = QStringLiteral("600"); // the user's own size: writable
    auto* dialog = OpenPageSettings();
    ASSERT_NE(dialog, nullptr);
    // Set in one go and not typed, so that the refusal comes from Save itself and not from the
    // checks made at each key.
    EditIn(dialog, c.edit)->setText(QString::fromUtf8(c.typed));
    // A copy and not a reference: through a reference the comparison at the end would set the
    // settings against themselves and could not fail.
    const ConversionSettings before = window_->Settings();
    boxes_.clear();
    ClickIn(dialog, "BtnSave");
    // Stops the test here unless there is exactly one box, since boxes_[0] is read next.
    ASSERT_EQ(boxes_.size(), 1u) << c.name;
    EXPECT_EQ(boxes_[0].text, QString::fromUtf8(c.message)) << c.name;
    // These refusals belong to the dialog, which stays open so that the user can correct the
    // field.
    EXPECT_EQ(boxes_[0].owner, dialog->GetHWND());
    EXPECT_EQ(window_->Settings(), before) << c.name;
    EXPECT_NE(Window("PasswordSetDialog"), nullptr) << c.name;
}

// The last row sits exactly on the limit. The page is 600 points wide and the left margin alone
// takes 600; the margins must stay below the width, so equality is already refused. The 99999 of
// the first row lies above the upper limit of 10000 that its message names.
INSTANTIATE_TEST_SUITE_P(
    Refused, PageSettingsRefusedSaveTest,
    ::testing::Values(
        RefusedSaveCase{"WidthBeyondTheLargestPage", "EditSizeWidth", "99999",
                        "The page width (points) must be a number from 1 to 10000."},
        RefusedSaveCase{"FullWidthDigits", "EditSizeHeight", "\xEF\xBC\x96\xEF\xBC\x90\xEF\xBC\x90",
                        "The page height (points) must be a number from 1 to 10000."},
        RefusedSaveCase{"MarginNotANumber", "EditTop", "12abc",
                        "The top margin (points) must be a number from 0 to 10000."},
        RefusedSaveCase{"NegativeMargin", "EditRight", "-5",
                        "The right margin (points) must be a number from 0 to 10000."},
        RefusedSaveCase{"MarginsWiderThanThePage", "EditLeft", "600",
                        "The left and right margins together must stay below the page width, "
                        "600 points, to leave room for the image."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogsTest, PageSettingsStoreThePresetTheImageSizeAndTheOrientation) {
    auto* dialog = OpenPageSettings();
    ASSERT_NE(dialog, nullptr);
    // Choosing a preset writes its size into both edits and locks them.
    In<ui::CComboUI>(dialog, "ComboPageSize")->SelectItem(3); // US Letter
    EXPECT_EQ(EditIn(dialog, "EditSizeWidth")->text(), QStringLiteral("612"));
    EXPECT_EQ(EditIn(dialog, "EditSizeHeight")->text(), QStringLiteral("792"));
    EXPECT_TRUE(EditIn(dialog, "EditSizeWidth")->isReadOnly());
    In<ui::CComboUI>(dialog, "ComboOrientation")->SelectItem(2); // landscape
    ClickIn(dialog, "BtnSave");
    EXPECT_EQ(Messages(), std::vector<unsigned>{110});
    EXPECT_EQ(window_->Settings().pageWidth, QStringLiteral("612"));
    // The settings hold both a size and where the size comes from. With a preset the source is the
    // pair of width and height, and the item itself is not checked as stored: it is found again
    // from 612 by 792.
    EXPECT_EQ(window_->Settings().pageSizeFrom, QStringLiteral("width-height"));
    EXPECT_EQ(window_->Settings().pageOrientation, QStringLiteral("landscape"));

    // "Same as image" keeps the stored size for older copies and needs no size typed.
    boxes_.clear();
    dialog = OpenPageSettings();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(In<ui::CComboUI>(dialog, "ComboPageSize")->GetCurSel(), 3);
    EXPECT_EQ(In<ui::CComboUI>(dialog, "ComboOrientation")->GetCurSel(), 2);
    // Item 7 leaves the size edits empty, as item 2 does, but here they are read-only and Save
    // must not complain about them.
    In<ui::CComboUI>(dialog, "ComboPageSize")->SelectItem(7);
    EXPECT_TRUE(EditIn(dialog, "EditSizeWidth")->text().isEmpty());
    EXPECT_TRUE(EditIn(dialog, "EditSizeWidth")->isReadOnly());
    In<ui::CComboUI>(dialog, "ComboOrientation")->SelectItem(3); // follow each image
    ClickIn(dialog, "BtnSave");
    EXPECT_EQ(Messages(), std::vector<unsigned>{110});
    EXPECT_EQ(window_->Settings().pageSizeFrom, QStringLiteral("image"));
    EXPECT_EQ(window_->Settings().pageOrientation, QStringLiteral("auto"));
    // The empty edits were not written back: 612 by 792 is still stored beside the new source,
    // image.
    EXPECT_EQ(window_->Settings().pageWidth, QStringLiteral("612"));
    EXPECT_EQ(window_->Settings().pageHeight, QStringLiteral("792"));

    dialog = OpenPageSettings();
    ASSERT_NE(dialog, nullptr);
    // The source decides before the size does. 612 by 792 is still stored and would match item 3,
    // yet the dialog has to show item 7.
    EXPECT_EQ(In<ui::CComboUI>(dialog, "ComboPageSize")->GetCurSel(), 7);
    EXPECT_EQ(In<ui::CComboUI>(dialog, "ComboOrientation")->GetCurSel(), 3);
    ClickIn(dialog, "BtnCancel");
}

TEST_F(DialogsTest, PageSettingsStoreWhetherAMultiPageFileGivesItsFirstPageOnly) {
    // Starts from true, so that clearing the option below is a real change. The second half goes
    // back from false to true, so a Save that kept the old value or wrote a fixed one would fail
    // in one of the two.
    window_->Settings().firstPageOnly = true;
    auto* dialog = OpenPageSettings();
    ASSERT_NE(dialog, nullptr);
    auto* option = In<ui::COptionUI>(dialog, "OpFirstPageOnly");
    ASSERT_NE(option, nullptr);
    EXPECT_TRUE(option->IsSelected());
    option->Selected(false);
    ClickIn(dialog, "BtnSave");
    // Save is acted on through events, so they are run before the settings are read and the dialog
    // is opened again.
    QApplication::processEvents();
    EXPECT_FALSE(window_->Settings().firstPageOnly);

    dialog = OpenPageSettings();
    ASSERT_NE(dialog, nullptr);
    // Shows that the dialog reads the stored value on opening and does not start from a default.
    EXPECT_FALSE(In<ui::COptionUI>(dialog, "OpFirstPageOnly")->IsSelected());
    In<ui::COptionUI>(dialog, "OpFirstPageOnly")->Selected(true);
    ClickIn(dialog, "BtnSave");
    QApplication::processEvents();
    EXPECT_TRUE(window_->Settings().firstPageOnly);
}

TEST_F(DialogsTest, EscapeKeepsTheDialogAndCancelStoresNothing) {
    window_->Settings().rotation = QStringLiteral("45°"); // not an item: shows as 0°
    auto* dialog = OpenPageSettings();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(In<ui::CComboUI>(dialog, "ComboRotate")->GetCurSel(), 0);
    EditIn(dialog, "EditTop")->setText(QStringLiteral("99"));
    // Sent to the edit that has just been changed, where a user would press it. The dialog must
    // stay, so that a stray Escape does not discard what was entered.
    QTest::keyClick(EditIn(dialog, "EditTop"), Qt::Key_Escape);
    QApplication::processEvents();
    ASSERT_NE(Window("PasswordSetDialog"), nullptr);
    ClickIn(dialog, "BtnCancel");
    EXPECT_EQ(Window("PasswordSetDialog"), nullptr);
    EXPECT_EQ(window_->Settings().marginTop, QStringLiteral("0"));
    EXPECT_EQ(window_->Settings().rotation, QStringLiteral("45°"));
    EXPECT_TRUE(window_->IsWindowEnabled());
}

TEST_F(DialogsTest, ADialogTakesItsCaptionAsTitleAndClosingItByTheWindowManagerFreesTheOwner) {
    auto* dialog = OpenPageSettings();
    ASSERT_NE(dialog, nullptr);
    // The window title and the caption drawn by the skin are two things; the title has to be
    // filled from the control named title, and the next check rules out that both are empty.
    EXPECT_EQ(dialog->GetHWND()->windowTitle(), In(dialog, "title")->GetText());
    EXPECT_FALSE(dialog->GetHWND()->windowTitle().isEmpty());
    // A drop on the disabled main window is refused meanwhile.
    MakePng(dir_.path() / "a.png");
    // The file exists and is a PNG, so the refusal comes from the disabled window and not from the
    // file.
    EXPECT_FALSE(Drop(Find("filelist")->GetWidget(), {QPath(dir_.path() / "a.png")}));
    // Closes the widget directly, past the dialog's own buttons. The main window must be enabled
    // on this way too, or it would stay locked with no dialog left to close.
    dialog->GetHWND()->close();
    QApplication::processEvents();
    EXPECT_EQ(Window("PasswordSetDialog"), nullptr);
    EXPECT_TRUE(window_->IsWindowEnabled());
}

// ---- passwords ----

TEST_F(DialogsTest, PasswordEditsFollowTheirCheckBoxes) {
    // The password and its confirmation are stored alike, so the dialog opens with this half
    // ticked and filled while the owner half stays off. The two halves can then be compared in one
    // dialog.
    window_->Settings().encryptUser = true;
    window_->Settings().userPassword = QStringLiteral("abc");
    window_->Settings().userPasswordConfirm = QStringLiteral("abc");
    auto* dialog = OpenPasswords();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(In<ui::COptionUI>(dialog, "IsEncryptUser")->IsSelected());
    EXPECT_EQ(EditIn(dialog, "EditUserPassWord")->text(), QStringLiteral("abc"));
    EXPECT_TRUE(In(dialog, "EditUserPassWord")->IsEnabled());
    // The colours are alpha, red, green and blue: opaque white for an edit in use, opaque grey for
    // one that is switched off.
    EXPECT_EQ(In(dialog, "EditUserPassWord")->GetBkColor(), 0xFFFFFFFFu);
    EXPECT_EQ(EditIn(dialog, "EditUserPassWord")->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(In(dialog, "EditOwnerPassWord")->IsEnabled());
    EXPECT_EQ(In(dialog, "EditOwnerPassWord")->GetBkColor(), 0xFFC0C0C0u);
    EXPECT_EQ(EditIn(dialog, "EditOwnerPassWord")->maxLength(), 32);

    auto* owner = In<ui::COptionUI>(dialog, "IsEncryptOwner");
    owner->Selected(true);
    Type(EditIn(dialog, "EditOwnerPassWord"), QStringLiteral("x"));
    // Taking the tick away empties the edit as well as disabling it.
    owner->Selected(false);
    EXPECT_EQ(EditIn(dialog, "EditOwnerPassWord")->text(), QString());
    EXPECT_FALSE(In(dialog, "EditOwnerPassWord")->IsEnabled());
    EXPECT_FALSE(In(dialog, "SureOwner")->IsEnabled());
    owner->Selected(true);
    EXPECT_TRUE(In(dialog, "EditOwnerPassWord")->IsEnabled());
    // Ticking the box again brings back an empty edit; the x typed before is gone for good.
    EXPECT_EQ(EditIn(dialog, "EditOwnerPassWord")->text(), QString());
}

// What is typed into a password and its confirmation; both empty leave the box off.
struct TypedPassword {
    // Must not be null, since the first character is read to decide whether anything was typed.
    const char* entry = "";
    const char* again = "";
};

struct PasswordCase {
    const char* what;
    TypedPassword user{};
    TypedPassword owner{};
    std::vector<unsigned> messages{};
    // Also the value expected for linearize, because that option is stored only when Save goes
    // through to the end.
    bool closed = false;
    // Independent of closed: the open password can already be stored when the permission password
    // is refused.
    bool encryptUser = false;
    bool encryptOwner = false;
};

class PasswordSaveTest : public DialogsTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordSaveTest, SavesInItsOrder) {
    const PasswordCase& c = GetParam();
    auto* dialog = OpenPasswords();
    ASSERT_NE(dialog, nullptr);
    // Ticks one box and types its two entries. With both entries empty it does nothing, so the box
    // stays off and that password takes no part in Save.
    const auto fill = [&](const char* box, const char* entry, const char* again,
                          const TypedPassword& typed) {
        if (*typed.entry == 0 && *typed.again == 0) {
            return;
        }
        // Has to come before the typing, because the edits are disabled until their box is ticked.
        In<ui::COptionUI>(dialog, box)->Selected(true);
        Type(EditIn(dialog, entry), QString::fromUtf8(typed.entry));
        Type(EditIn(dialog, again), QString::fromUtf8(typed.again));
    };
    fill("IsEncryptUser", "EditUserPassWord", "EditUserPassAgain", c.user);
    fill("IsEncryptOwner", "EditOwnerPassWord", "EditOwnerPassAgain", c.owner);
    // Ticked in every case as a marker: whether it reaches the settings tells if Save ran to its
    // end.
    In<ui::COptionUI>(dialog, "OpLineOut")->Selected(true);
    ClickIn(dialog, "BtnSave");
    EXPECT_EQ(Messages(), c.messages) << c.what;
    EXPECT_EQ(Window("PasswordSetDialog") == nullptr, c.closed) << c.what;
    EXPECT_EQ(window_->Settings().encryptUser, c.encryptUser) << c.what;
    EXPECT_EQ(window_->Settings().encryptOwner, c.encryptOwner) << c.what;
    EXPECT_EQ(window_->Settings().linearize, c.closed) << c.what;
}

// The rows fix the order of the checks. With pw, pw and own against an empty confirmation, the
// open password is stored first and then 210 keeps the dialog open, so encryptUser is true and
// linearize is not. With Secret and sECRET the likeness is found before anything is stored, so
// encryptUser stays false. An entry and its confirmation are compared with letter case, as Pw and
// pw give 211, while the two passwords are compared with each other without it.
INSTANTIATE_TEST_SUITE_P(
    Passwords, PasswordSaveTest,
    ::testing::Values(
        PasswordCase{.what = "nothing selected", .messages = {110}, .closed = true},
        PasswordCase{.what = "open password",
                     .user = {"pw", "pw"},
                     .messages = {110},
                     .closed = true,
                     .encryptUser = true},
        PasswordCase{.what = "empty confirmation", .user = {"pw", ""}, .messages = {212}},
        PasswordCase{.what = "letter case differs", .user = {"Pw", "pw"}, .messages = {211}},
        PasswordCase{.what = "open stored before the permission is refused",
                     .user = {"pw", "pw"},
                     .owner = {"own", ""},
                     .messages = {210},
                     .encryptUser = true},
        PasswordCase{.what = "permission differs", .owner = {"a", "b"}, .messages = {209}},
        PasswordCase{.what = "both the same but for case",
                     .user = {"Secret", "Secret"},
                     .owner = {"sECRET", "sECRET"},
                     .messages = {109}},
        PasswordCase{.what = "both",
                     .user = {"open", "open"},
                     .owner = {"perm", "perm"},
                     .messages = {110},
                     .closed = true,
                     .encryptUser = true,
                     .encryptOwner = true}));

TEST_F(DialogsTest, DifferingEntriesAreEmptiedAndTheFirstGetsTheFocus) {
    auto* dialog = OpenPasswords();
    ASSERT_NE(dialog, nullptr);
    // An edit reports the focus only in the active window, so the last check depends on this.
    dialog->GetHWND()->activateWindow();
    In<ui::COptionUI>(dialog, "IsEncryptUser")->Selected(true);
    Type(EditIn(dialog, "EditUserPassWord"), QStringLiteral("abc"));
    // Differs from the first entry in letter case alone, which is enough for a refusal.
    Type(EditIn(dialog, "EditUserPassAgain"), QStringLiteral("ABC"));
    ClickIn(dialog, "BtnSave");
    // The text of a password edit cannot be read by the user, so both are emptied and the focus
    // goes to the first, ready for typing the pair again.
    EXPECT_EQ(EditIn(dialog, "EditUserPassWord")->text(), QString());
    EXPECT_EQ(EditIn(dialog, "EditUserPassAgain")->text(), QString());
    EXPECT_TRUE(EditIn(dialog, "EditUserPassWord")->hasFocus());
}

// ---- language, about, image information ----

TEST_F(DialogsTest, SwitchingToJapaneseRebuildsTheWindowAndTheMessages) {
    MakePng(dir_.path() / "a.png");
    AddImages({QPath(dir_.path() / "a.png")});
    // Set apart from its default, to show below that the switch resets the settings as well as the
    // list.
    window_->Settings().encryptUser = true;
    Notify("menu_Lang");
    auto* dialog = Window("MyLangDialog");
    ASSERT_NE(dialog, nullptr);
    auto* lang = dynamic_cast<ui::WindowImplBase*>(ui::CWindowWnd::FromWidget(dialog));
    // The index of an item equals the value of its Language, so item 2 is Japanese.
    In<ui::CComboUI>(lang, "ComboLanguageSel")->SelectItem(2);
    ClickIn(lang, "savebtn");
    QApplication::processEvents();
    EXPECT_EQ(Window("MyLangDialog"), nullptr);
    EXPECT_EQ(window_->UiLanguage(), Language::Japanese);
    // Looked up after the switch, since the window has been rebuilt. A control found before it
    // must not be used any longer.
    EXPECT_EQ(Find("btnStart")->GetText(), QStringLiteral("変換開始"));
    // The rebuilt window starts afresh: the image added above is gone, and so is the encryption
    // setting.
    EXPECT_EQ(View()->model()->rowCount(), 0);
    EXPECT_FALSE(window_->Settings().encryptUser);
    EXPECT_TRUE(window_->IsWindowEnabled());
    Click("btnStart"); // an empty list: message 111, now in Japanese
    WaitIdle();
    // The single box is the answer to the button, so the switch itself raised none.
    ASSERT_EQ(boxes_.size(), 1u);
    // Both sides use the current language, so this alone would also hold if everything had stayed
    // English. The two checks that follow close that gap: 1041 is the Windows language id of
    // Japanese, and the text must differ from the English one.
    EXPECT_EQ(boxes_[0].text, LocalizedString(111));
    EXPECT_EQ(StringLangId(), 1041);
    EXPECT_NE(boxes_[0].text, QStringLiteral("Please add image files to be converted!"));
}

TEST_F(DialogsTest, LanguageCancelChangesNothing) {
    Notify("menu_Lang");
    auto* lang =
        dynamic_cast<ui::WindowImplBase*>(ui::CWindowWnd::FromWidget(Window("MyLangDialog")));
    ASSERT_NE(lang, nullptr);
    // Changes the choice in the combo only; without savebtn it must not reach the main window.
    In<ui::CComboUI>(lang, "ComboLanguageSel")->SelectItem(0);
    ClickIn(lang, "cancelbtn");
    EXPECT_EQ(window_->UiLanguage(), Language::English);
    // The resource archive is checked beside the language, as the two have to stay in step.
    EXPECT_EQ(ui::GetResourceZip(), SkinArchiveName(Language::English));
}

TEST_F(DialogsTest, AboutShowsTheVersionAndEachParagraphOnce) {
    // Opened twice, because text that is appended to what an earlier opening left behind would
    // show its paragraph twice only on the second pass.
    for (int opening = 0; opening < 2; ++opening) {
        Notify("menu_About");
        auto* about = Dialog<dialogs::MyAboutDialog>("MyAboutDialog");
        ASSERT_NE(about, nullptr);
        const QString text = In(about, "view_richedit")->GetText();
        EXPECT_EQ(text.count(LocalizedString(218).trimmed()), 1);
        EXPECT_EQ(In(about, "version")->GetText(), QString::fromLatin1(kNimbraVersion));
        ClickIn(about, "closebtn");
        // The first dialog has to be gone before the loop opens the next, or the lookup by name
        // could find the old one.
        EXPECT_EQ(Window("MyAboutDialog"), nullptr);
        EXPECT_TRUE(window_->IsWindowEnabled());
    }
}

TEST_F(DialogsTest, ImageInformationReadsTheSelectedFile) {
    MakePng(dir_.path() / "photo.png", 800, 600);
    AddImages({QPath(dir_.path() / "photo.png")});
    Notify("menu_DocInfo"); // nothing selected: nothing opens
    EXPECT_EQ(Window("FileInfo"), nullptr);
    // The command works on the selected row, so the same notification that did nothing before now
    // opens the dialog.
    Find<ui::CListUI>("filelist")->SelectItem(0);
    Notify("menu_DocInfo");
    auto* info = Dialog<dialogs::DocInfoDialog>("FileInfo");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(In(info, "Lab1")->GetText(), QStringLiteral("PNG"));
    // The height stands first and the width second, as the WebP test below shows with a width of
    // 30 and a height of 20.
    EXPECT_EQ(In(info, "Lab2")->GetText(), QStringLiteral("600(pixels) × 800(pixels)"));
    EXPECT_EQ(In(info, "Lab3")->GetText(), QStringLiteral("72.000000"));
    EXPECT_EQ(In(info, "txtfilename")->GetText(), QStringLiteral("photo.png"));
    // Escape is ignored by this dialog too; it is left through its button.
    QTest::keyClick(info->GetHWND(), Qt::Key_Escape);
    EXPECT_NE(Window("FileInfo"), nullptr);
    ClickIn(info, "btnOk");
    EXPECT_EQ(Window("FileInfo"), nullptr);
}

TEST_F(DialogsTest, ImageInformationOfAVanishedFileSaysWhy) {
    MakePng(dir_.path() / "gone.png");
    AddImages({QPath(dir_.path() / "gone.png")});
    // Removed after it was added, so the row is still in the list and the failure comes up when
    // the file is read for the dialog.
    fs::remove(dir_.path() / "gone.png");
    Find<ui::CListUI>("filelist")->SelectItem(0);
    Notify("menu_DocInfo");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, QStringLiteral("info"));
    EXPECT_TRUE(boxes_[0].text.contains(QStringLiteral("gone.png")))
        << boxes_[0].text.toStdString();
    // This box has no owner window, unlike the complaints of the settings dialog.
    EXPECT_EQ(boxes_[0].owner, nullptr);
    auto* info = Dialog<dialogs::DocInfoDialog>("FileInfo");
    ASSERT_NE(info, nullptr);
    // The dialog opens in spite of the failure and shows a dash where the format would stand.
    EXPECT_EQ(In(info, "Lab1")->GetText(), QStringLiteral("—"));
}

TEST_F(DialogsTest, ImageInformationDescribesAWebpPhoto) {
    const fs::path webp = dir_.path() / "photo.webp";
    // Width and height differ, so that a swapped order shows up in the text below.
    nimbra::test::WriteWebp(webp.string(), {.width = 30, .height = 20, .alpha = true},
                            dir_.path().string());
    AddImages({QPath(webp)});
    Find<ui::CListUI>("filelist")->SelectItem(0);
    Notify("menu_DocInfo");
    auto* info = Dialog<dialogs::DocInfoDialog>("FileInfo");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(In(info, "Lab1")->GetText(), QStringLiteral("WebP"));
    EXPECT_EQ(In(info, "Lab2")->GetText(), QStringLiteral("20(pixels) × 30(pixels)"));
    EXPECT_EQ(In(info, "Lab5")->GetText(), QStringLiteral("8"));
    EXPECT_EQ(In(info, "Lab7")->GetText(), QStringLiteral("VP8"));
    // Follows from the alpha channel asked for when the file was written.
    EXPECT_EQ(In(info, "Lab8")->GetText(), QStringLiteral("RGBWithAlpha"));
    ClickIn(info, "btnOk");
}

// ---- menus ----

TEST_F(MenuTest, TheMainMenuOpensBelowTheButtonAndHandsItsChoiceBack) {
    Click("menubtn");
    // The menus are found as top-level windows like the dialogs, under the name of their window
    // class.
    auto* menu = OpenedMenu("SysMenuWnd");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetPaintManager().GetRoundCorner(), QSize(3, 3));
    Choose(menu, "menu_Help");
    EXPECT_TRUE(desktop_.opened.isEmpty()); // queued: not before the menu has closed
    // Two passes, so that events posted while the first one runs are handled as well: the menu
    // closes and its choice is carried out afterwards.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(Window("SysMenuWnd"), nullptr);
    ASSERT_EQ(desktop_.opened.size(), 1);
    EXPECT_TRUE(desktop_.opened[0].endsWith(QStringLiteral("/doc/Nimbra_En.doc")));
}

TEST_F(MenuTest, TheListMenuEmptiesTheListAndEscapeChoosesNothing) {
    MakePng(dir_.path() / "a.png");
    AddImages({QPath(dir_.path() / "a.png")});
    QTreeView* view = View();
    // Column 1 holds the file name, so the click falls on the text of the row.
    const QPoint row = view->visualRect(view->model()->index(0, 1)).center();
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, row);
    auto* menu = OpenedMenu("ListMenuWnd");
    ASSERT_NE(menu, nullptr);
    // The list menu has no such item, and asking for it gives null.
    EXPECT_EQ(menu->GetPaintManager().FindControl(QStringLiteral("menu_Decrypt")), nullptr);
    QTest::keyClick(menu->GetHWND(), Qt::Key_Down); // a highlight is no choice
    QTest::keyClick(menu->GetHWND(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(Window("ListMenuWnd"), nullptr);
    // The image is still there: neither the highlight nor Escape counted as a choice.
    EXPECT_EQ(view->model()->rowCount(), 1);

    // The position computed before is still right, as the list has not changed.
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, row);
    menu = OpenedMenu("ListMenuWnd");
    ASSERT_NE(menu, nullptr);
    Choose(menu, "menu_DeleteAll");
    // As with the main menu, the choice is carried out after the menu has closed, hence the two
    // passes.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(Window("ListMenuWnd"), nullptr);
    EXPECT_EQ(view->model()->rowCount(), 0);
}

TEST_F(MenuTest, TheListMenuOpensFromTheKeyboardAtTheSelectedRowAndKeysChoose) {
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        MakePng(dir_.path() / name);
    }
    AddImages(
        {QPath(dir_.path() / "a.png"), QPath(dir_.path() / "b.png"), QPath(dir_.path() / "c.png")});
    QTreeView* view = View();
    // Nothing selected: Shift+F10 opens the menu at the list's top-left corner.
    view->setFocus(Qt::OtherFocusReason);
    // Sent to the view and not to its viewport, since keys go to the widget that holds the focus.
    QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
    auto* menu = OpenedMenu("ListMenuWnd");
    ASSERT_NE(menu, nullptr);
    const QRect work = view->screen()->availableGeometry();
    // The menu is shifted to stay on the screen, so the expected position goes through the same
    // function. What is checked is the point the menu starts from, whatever the size of the
    // screen.
    EXPECT_EQ(menu->GetHWND()->pos(), dialogs::AdjustMenuPosition(view->mapToGlobal(QPoint(0, 0)),
                                                                  menu->GetHWND()->size(), work));
    QTest::keyClick(menu->GetHWND(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(Window("ListMenuWnd"), nullptr);

    // The Menu key opens it below the selected row, with the focus in the menu.
    ui::CListUI* list = Find<ui::CListUI>("filelist");
    // Row 1 is b.png; it fixes both where the menu opens and which image goes at the end.
    list->SelectItem(1);
    QTest::keyClick(view, Qt::Key_Menu);
    menu = OpenedMenu("ListMenuWnd");
    ASSERT_NE(menu, nullptr);
    // In viewport coordinates. The bottom of a QRect is its last row of pixels, so one more down
    // is the first one below the row.
    const QRect row = view->visualRect(view->model()->index(1, 0));
    EXPECT_EQ(
        menu->GetHWND()->pos(),
        dialogs::AdjustMenuPosition(view->viewport()->mapToGlobal(row.bottomLeft() + QPoint(0, 1)),
                                    menu->GetHWND()->size(), work));
    // Without the focus in the menu the keys below would reach the list instead.
    EXPECT_EQ(QApplication::focusWidget()->window(), menu->GetHWND());

    // Up from nothing wraps to the last item, End and Home go to the ends, a letter to the
    // item it starts; none of it chooses. Enter chooses the highlighted item.
    auto* items =
        dynamic_cast<ui::CListUI*>(menu->GetPaintManager().FindControl(QStringLiteral("menulist")));
    ASSERT_NE(items, nullptr);
    // Works only while an item is highlighted, so it is first called after a key has set one.
    const auto highlighted = [&] { return items->GetItemAt(items->GetCurSel())->GetName(); };
    // Taken once, as the keys sent below go to this widget while the menu is open.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus, Qt::Key_Up);
    EXPECT_EQ(highlighted(), QStringLiteral("menu_DocInfo"));
    QTest::keyClick(focus, Qt::Key_Home);
    EXPECT_EQ(highlighted(), QStringLiteral("menu_Up"));
    QTest::keyClick(focus, Qt::Key_End);
    EXPECT_EQ(highlighted(), QStringLiteral("menu_DocInfo"));
    // Down from the last item wraps to the first, the counterpart of Up from nothing.
    QTest::keyClick(focus, Qt::Key_Down);
    EXPECT_EQ(highlighted(), QStringLiteral("menu_Up"));
    // Two items begin with this letter, Remove this image and Remove all images. From the top the
    // first of them is taken.
    QTest::keyClicks(focus, QStringLiteral("r"));
    EXPECT_EQ(highlighted(), QStringLiteral("menu_DeleteThis"));
    QApplication::processEvents();
    // Moving the highlight must neither close the menu nor change the list, so both are checked
    // before Enter is pressed.
    ASSERT_NE(Window("ListMenuWnd"), nullptr);
    EXPECT_EQ(view->model()->rowCount(), 3);
    QTest::keyClick(focus, Qt::Key_Return);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(Window("ListMenuWnd"), nullptr);
    // Enter on menu_DeleteThis removed the selected row, b.png, and left its neighbours in their
    // order.
    EXPECT_EQ(ColumnTexts(1), (QStringList{QStringLiteral("a.png"), QStringLiteral("c.png")}));
}

TEST_F(MenuTest, ReturnOnTheMenuButtonOpensTheMainMenuBelowItAndSpaceChooses) {
    QAbstractButton* button = Button("menubtn");
    // The button is worked by key alone here, so it needs the focus first.
    button->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(button, Qt::Key_Return);
    auto* menu = OpenedMenu("SysMenuWnd");
    ASSERT_NE(menu, nullptr);
    // The menu starts one pixel below the lower left corner of the button, shifted if the screen
    // has no room for it there.
    EXPECT_EQ(menu->GetHWND()->pos(),
              dialogs::AdjustMenuPosition(
                  button->mapToGlobal(button->rect().bottomLeft()) + QPoint(0, 1),
                  menu->GetHWND()->size(), button->screen()->availableGeometry()));
    QWidget* focus = QApplication::focusWidget();
    // The test stops here if the focus is elsewhere, as the next two keys would then not reach the
    // menu.
    ASSERT_EQ(focus->window(), menu->GetHWND());
    // The letter highlights the help item and Space chooses it; the opened document below proves
    // both.
    QTest::keyClicks(focus, QStringLiteral("h"));
    QTest::keyClick(focus, Qt::Key_Space);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(Window("SysMenuWnd"), nullptr);
    ASSERT_EQ(desktop_.opened.size(), 1);
    EXPECT_TRUE(desktop_.opened[0].endsWith(QStringLiteral("/doc/Nimbra_En.doc")));
}

TEST_F(MenuTest, ScreenReadersMeetAMenuOfMenuItemsThatTheirActionsChoose) {
    MakePng(dir_.path() / "a.png");
    AddImages({QPath(dir_.path() / "a.png")});
    View()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(View(), Qt::Key_Menu);
    auto* menu = OpenedMenu("ListMenuWnd");
    ASSERT_NE(menu, nullptr);
    auto* items = menu->GetPaintManager().FindControl(QStringLiteral("menulist"));
    // Asks for the interface the way a screen reader gets it, from the widget behind the control.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(items->GetWidget());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::PopupMenu);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Image list menu"));
    QStringList names;
    for (int i = 0; i < face->childCount(); ++i) {
        EXPECT_EQ(face->child(i)->role(), QAccessible::MenuItem);
        // Child and index must agree both ways, so that a reader can move from an item to its
        // neighbours.
        EXPECT_EQ(face->indexOfChild(face->child(i)), i);
        names << face->child(i)->text(QAccessible::Name);
    }
    // What is read out are the visible labels, from top to bottom, and not the control names used
    // elsewhere in these tests.
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("Move up"), QStringLiteral("Move down"),
                           QStringLiteral("Remove this image"), QStringLiteral("Remove all images"),
                           QStringLiteral("Image information…")}));
    // Only the highlighted item claims the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // Down with nothing highlighted goes to the first item, which is then the one that reports the
    // focus.
    EXPECT_TRUE(face->child(0)->state().focused);
    EXPECT_FALSE(face->child(1)->state().focused);
    EXPECT_FALSE(face->state().focused);
    // Compares the interfaces themselves, so asking twice for the same item has to give the same
    // object.
    EXPECT_EQ(face->focusChild(), face->child(0));

    // Item 3 is Remove all images, counted from 0 in the list above. The highlight is on item 0,
    // so the action must choose its own item and not the highlighted one.
    QAccessibleActionInterface* action = face->child(3)->actionInterface();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    // Closes the menu, so neither face nor action is used after this.
    action->doAction(QAccessibleActionInterface::pressAction());
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(Window("ListMenuWnd"), nullptr);
    EXPECT_EQ(View()->model()->rowCount(), 0);
}

TEST_F(MenuTest, AClickOutsideClosesTheMenuWithoutAChoice) {
    MakePng(dir_.path() / "a.png");
    AddImages({QPath(dir_.path() / "a.png")});
    Click("menubtn");
    ASSERT_NE(OpenedMenu("SysMenuWnd"), nullptr);
    // A press elsewhere, as the window system delivers it: the popup loses it and closes.
    QWindow* main = window_->GetHWND()->windowHandle();
    // A point near the lower left corner of the main window, away from the menu. It is sent to the
    // QWindow and not to a widget, so it takes the way of a real press.
    QTest::mouseClick(main, Qt::LeftButton, {}, QPoint(5, window_->GetHWND()->height() - 5));
    QApplication::processEvents();
    EXPECT_EQ(Window("SysMenuWnd"), nullptr);
    // No document was opened and the image is still listed: closing this way counts as no choice.
    EXPECT_TRUE(desktop_.opened.isEmpty());
    EXPECT_EQ(View()->model()->rowCount(), 1);
}

// ---- looks ----

// Opened with a text longer than its view, the about box shows its first paragraphs.
TEST_F(DialogsTest, AboutOpensAtTheTopOfItsText) {
    Notify("menu_About");
    auto* about = Dialog<dialogs::MyAboutDialog>("MyAboutDialog");
    ASSERT_NE(about, nullptr);
    auto* view = qobject_cast<QTextEdit*>(In(about, "view_richedit")->GetWidget());
    ASSERT_NE(view, nullptr);
    // Lets the layout run, so that the scroll range read next is that of the dialog as shown.
    QApplication::processEvents();
    // Guards the check that follows: with a text that fits, the scroll value would be 0 in any
    // case and prove nothing.
    ASSERT_GT(view->verticalScrollBar()->maximum(), 0) << "the text fits: nothing to scroll";
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    // The cursor must be at the start too, since the view scrolls to keep it visible.
    EXPECT_EQ(view->textCursor().position(), 0);
    ClickIn(about, "closebtn");
}

// How many pixels of `image` inside `item` (its outline left out) differ clearly from the colour
// at its left edge: the text drawn on the item.
int InkIn(const QImage& image, const QRect& item) {
    // Cut to the image and drawn in by 3 pixels on each side. The item must be larger than that,
    // or there is no pixel left to read the ground colour from.
    const QRect rect = (item & image.rect()).adjusted(3, 3, -3, -3);
    // The left edge at half height is taken as free of text.
    const QColor ground = image.pixelColor(rect.left(), rect.center().y());
    int ink = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three differences are added up, from 0 to 765. On white, a grey of 215 differs
            // by 3 times 40, which is 120 and not yet counted; 214 gives 123 and is. Faint
            // smoothing at the edges of letters is left out this way.
            if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                    std::abs(c.blue() - ground.blue()) >
                120) {
                ++ink;
            }
        }
    }
    return ink;
}

// In an open combo box list the item under the pointer shows its text like the others.
TEST_F(DialogsTest, TheHighlightedItemOfAnOpenComboShowsItsText) {
    auto* combo = qobject_cast<QComboBox*>(Find("ComboOutput")->GetWidget());
    ASSERT_NE(combo, nullptr);
    combo->showPopup();
    QApplication::processEvents();
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(list->isVisible());
    for (int row = 0; row < combo->count(); ++row) {
        SCOPED_TRACE(row);
        // As the pointer does it: hovering an item makes it the current one.
        QTest::mouseMove(list->viewport(), list->visualRect(list->model()->index(row, 0)).center());
        list->setCurrentIndex(list->model()->index(row, 0));
        QApplication::processEvents();
        // Only the viewport is grabbed, so the rectangles from visualRect fit the image without
        // shifting.
        const QImage shown = list->viewport()->grab().toImage();
        const QRect highlighted = list->visualRect(list->model()->index(row, 0));
        // The item after the highlighted one; past the last it wraps to row 0. It shows what an
        // item looks like without the highlight.
        const QRect other = list->visualRect(list->model()->index((row + 1) % combo->count(), 0));
        // Text drawn in the colour of the highlight would leave hardly a pixel that counts.
        EXPECT_GT(InkIn(shown, highlighted), 20);
        EXPECT_GT(InkIn(shown, other), 20);
    }
    combo->hidePopup();
}

// The dialogs that open over the white list have an edge of their own: a frame in the skin's
// border colour all along their outline, rounded corners included.
TEST_F(DialogsTest, DialogsHaveAVisibleEdge) {
    struct Case {
        const char* open;
        const char* objectName;
    };
    const Case cases[] = {{.open = "menu_Lang", .objectName = "MyLangDialog"},
                          {.open = "BtnImageSet", .objectName = "PasswordSetDialog"},
                          {.open = "SetPassWord", .objectName = "PasswordSetDialog"}};
    for (const Case& c : cases) {
        // The name alone does not tell the last two cases apart, as they share it; it is enough to
        // find the window.
        SCOPED_TRACE(c.objectName);
        // Names with this prefix are sent as commands of the list, the others are buttons of the
        // main window.
        if (QString::fromLatin1(c.open).startsWith(u"menu_")) {
            Notify(c.open);
        } else {
            Click(c.open);
        }
        auto* dialog =
            dynamic_cast<ui::WindowImplBase*>(ui::CWindowWnd::FromWidget(Window(c.objectName)));
        ASSERT_NE(dialog, nullptr);
        QApplication::processEvents();
        // Taken from the loaded skin and not written down here, so the test holds when the skin
        // changes its colour. The root control must have a border colour set.
        const QColor frame =
            ui::ArgbToColor(*dialog->GetPaintManager().GetRoot()->Look().borderColor);
        const QImage shown = dialog->GetHWND()->grab().toImage();
        const int w = shown.width();
        const int h = shown.height();
        // The middle of each side, and the first pixel of the top row inside the rounding.
        int firstOnTop = 0;
        // The rounding cuts pixels out of the window's mask. Row 0 is walked from the left until
        // the first pixel that belongs to the window, which is where the curve meets the top edge.
        while (firstOnTop < w && !dialog->GetHWND()->mask().contains(QPoint(firstOnTop, 0))) {
            ++firstOnTop;
        }
        // These are the outermost pixels of the image, so a frame drawn even one pixel further in
        // would fail.
        for (const QPoint p : {QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, 0),
                               QPoint(w / 2, h - 1), QPoint(firstOnTop, 0)}) {
            EXPECT_EQ(shown.pixelColor(p), frame) << p.x() << "," << p.y();
        }
        // Inside the frame the dialog is drawn as before.
        EXPECT_NE(shown.pixelColor(w / 2, 1), frame);
        // Closed before the next case, since the lookup goes by name and two of the dialogs have
        // the same one.
        dialog->Close(0);
        QApplication::processEvents();
    }
}

// ---- what the keyboard and a screen reader meet first ----

// Every dialog opens with the focus on its first field, or on its first push button where it has
// no field; never on the close button of its caption.
TEST_F(DialogsTest, EveryDialogOpensWithTheFocusOnItsFirstField) {
    MakePng(dir_.path() / "a.png");
    AddImages({QPath(dir_.path() / "a.png")});
    // Needed for menu_DocInfo, which opens nothing while no row is selected.
    Find<ui::CListUI>("filelist")->SelectItem(0);
    struct Case {
        const char* open; // a button of the main window, or a menu command
        const char* objectName;
        const char* focused;
    };
    // Two rows are special. The image information has no field, so its button is expected, and in
    // the about box the text itself takes the focus, which lets the keys scroll it.
    const Case cases[] = {
        {.open = "menu_Lang", .objectName = "MyLangDialog", .focused = "ComboLanguageSel"},
        {.open = "BtnImageSet", .objectName = "PasswordSetDialog", .focused = "ComboPageSize"},
        {.open = "SetPassWord", .objectName = "PasswordSetDialog", .focused = "IsEncryptUser"},
        {.open = "menu_DocInfo", .objectName = "FileInfo", .focused = "btnOk"},
        {.open = "menu_About", .objectName = "MyAboutDialog", .focused = "view_richedit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open);
        if (QString::fromLatin1(c.open).startsWith(u"menu_")) {
            Notify(c.open);
        } else {
            Click(c.open);
        }
        auto* dialog = Dialog<ui::WindowImplBase>(c.objectName);
        ASSERT_NE(dialog, nullptr);
        // The widget that has the focus while the dialog is the active window.
        const ui::CControlUI* focused =
            ui::CControlUI::FromWidget(dialog->GetHWND()->focusWidget());
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->GetName(), QLatin1String(c.focused));
        dialog->Close(0);
        QApplication::processEvents();
        // processEvents leaves deferred deletions waiting when it is called outside an event loop,
        // so they are sent by hand. The closed dialog is then really gone before the next one
        // opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Every combo box is named by what it chooses, in every language; its value is the chosen item.
TEST_F(DialogsTest, EveryComboBoxIsNamedByWhatItChooses) {
    const Language languages[] = {Language::English, Language::Chinese, Language::Japanese};
    struct Place {
        const char* open; // null: the main window
        const char* objectName;
    };
    const Place mainWindow{.open = nullptr, .objectName = nullptr};
    const Place imageSettings{.open = "BtnImageSet", .objectName = "PasswordSetDialog"};
    const Place languageDialog{.open = "menu_Lang", .objectName = "MyLangDialog"};
    struct Combo {
        Place in;
        const char* combo;
        const char* names[std::size(languages)]; // in the order of `languages`
    };
    const Combo combos[] = {
        {.in = mainWindow, .combo = "ComboOutput", .names = {"Save to", "保存到", "保存先"}},
        {.in = imageSettings,
         .combo = "ComboPageSize",
         .names = {"Paper size", "纸张大小", "用紙サイズ"}},
        {.in = imageSettings,
         .combo = "ComboOrientation",
         .names = {"Page orientation", "页面方向", "ページの向き"}},
        {.in = imageSettings, .combo = "ComboRotate", .names = {"Rotation", "旋转", "回転"}},
        {.in = imageSettings,
         .combo = "ComboQuality",
         .names = {"Image quality", "图片质量", "画像品質"}},
        {.in = imageSettings,
         .combo = "ComboMaxDpi",
         .names = {"Target resolution", "目标分辨率", "目標解像度"}},
        {.in = languageDialog,
         .combo = "ComboLanguageSel",
         .names = {"Interface language", "界面语言", "表示言語"}},
    };
    for (size_t l = 0; l < std::size(languages); ++l) {
        const Language language = languages[l];
        SCOPED_TRACE(::testing::Message() << language);
        if (window_->UiLanguage() != language) {
            // Through the language dialog, as a user switches.
            Notify("menu_Lang");
            auto* dialog = Dialog<ui::WindowImplBase>("MyLangDialog");
            ASSERT_NE(dialog, nullptr);
            In<ui::CComboUI>(dialog, "ComboLanguageSel")->SelectItem(static_cast<int>(language));
            ClickIn(dialog, "savebtn");
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_EQ(window_->UiLanguage(), language);
        }
        for (const Combo& c : combos) {
            SCOPED_TRACE(c.combo);
            const QString name = QString::fromUtf8(c.names[l]);
            ui::WindowImplBase* dialog = nullptr;
            ui::CControlUI* combo = nullptr;
            if (c.in.open == nullptr) {
                combo = Find(c.combo);
            } else {
                if (QString::fromLatin1(c.in.open).startsWith(u"menu_")) {
                    Notify(c.in.open);
                } else {
                    Click(c.in.open);
                }
                dialog = Dialog<ui::WindowImplBase>(c.in.objectName);
                ASSERT_NE(dialog, nullptr);
                combo = In(dialog, c.combo);
            }
            ASSERT_NE(combo, nullptr);
            QAccessibleInterface* accessible =
                QAccessible::queryAccessibleInterface(combo->GetWidget());
            EXPECT_EQ(accessible->role(), QAccessible::ComboBox);
            EXPECT_EQ(accessible->text(QAccessible::Name), name);
            EXPECT_EQ(accessible->text(QAccessible::Value), combo->GetText());
            EXPECT_EQ(accessible->child(0)->text(QAccessible::Name), name);
            if (dialog != nullptr) {
                dialog->Close(0);
                QApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
    }
}

// ---- the open-file dialog ----

// Names typed at once into the file dialog's name field all come back, in the order typed.
TEST_F(DialogsTest, TheFileDialogGivesEveryNameTypedAtOnce) {
    MakePng(dir_.path() / "a.png");
    MakePng(dir_.path() / "c.png");
    // Bound to the window, so that it cannot outlive this test when no dialog opens.
    QTimer::singleShot(0, window_->GetHWND(), [] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("\"c.png\" \"a.png\""));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    SystemDesktopServices desktop;
    EXPECT_EQ(desktop.ChooseImageFiles(window_->GetHWND(), Language::English, QPath(dir_.path())),
              (QStringList{QPath(dir_.path() / "c.png"), QPath(dir_.path() / "a.png")}));
}

// Several files chosen at once are added one after another, each as if chosen alone.
TEST_F(DialogsTest, SeveralChosenFilesAreAllAdded) {
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        MakePng(dir_.path() / name);
    }
    // One of the three files is in the list already, so the middle one of the choice below is a
    // duplicate.
    AddImages({QPath(dir_.path() / "b.png")});
    // The prepared answer has to be in place before the click that asks for it.
    desktop_.fileLists.push_back(
        {QPath(dir_.path() / "a.png"), QPath(dir_.path() / "b.png"), QPath(dir_.path() / "c.png")});
    Click("btnAddFile");
    QApplication::processEvents();
    // b.png keeps its first place, and a.png and c.png follow in the order chosen. c.png comes
    // after the duplicate, so the refusal of one file does not end the adding.
    EXPECT_EQ(ColumnTexts(1), (QStringList{"b.png", "a.png", "c.png"}));
    // One box for the one duplicate; the two new files are added without a word.
    EXPECT_EQ(BoxTexts(), std::vector<QString>{"File exists"});
}

} // namespace
} // namespace nimbra::app::test
