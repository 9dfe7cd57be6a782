// The dialogs as a user goes back to them: every field saved, the dialog opened again and
// compared field by field; every dialog's close (x) button; the rows of the image information
// dialog, each beside its caption and in its order.

#include "ContainerUI.h"
#include "DialogsFixture.h"
#include "DocInfoDialog.h"
#include "ProgressUI.h"
#include "QtPaths.h"

#include <QSlider>

namespace nimbra::app::test {
namespace {

// ---- saved, reopened, compared ----

enum class FieldKind {
    Text,     // an edit, typed into
    Check,    // a check box, "1" selected and "0" not
    Item,     // a combo box, the index of its item
    Position, // a slider, compared only: it follows its edit
};

struct Field {
    const char* control;
    FieldKind kind;
    const char* value;
};

struct RoundTripCase {
    const char* what;
    const char* openButton;
    std::vector<Field> fields; // set in this order, then compared after reopening
};

class DialogRoundTripTest : public DialogsTest {
protected:
    ui::WindowImplBase* OpenBy(const char* button) {
        Click(button);
        return Dialog<ui::WindowImplBase>("PasswordSetDialog");
    }

    void Set(ui::WindowImplBase* dialog, const Field& field) {
        const QString value = QString::fromUtf8(field.value);
        switch (field.kind) {
        case FieldKind::Text:
            Type(EditIn(dialog, field.control), value);
            break;
        case FieldKind::Check:
            In<ui::COptionUI>(dialog, field.control)->Selected(value == u"1");
            break;
        case FieldKind::Item:
            In<ui::CComboUI>(dialog, field.control)->SelectItem(value.toInt());
            break;
        case FieldKind::Position:
            break;
        }
        QApplication::processEvents();
    }

    QString Read(ui::WindowImplBase* dialog, const Field& field) {
        switch (field.kind) {
        case FieldKind::Text:
            return EditIn(dialog, field.control)->text();
        case FieldKind::Check:
            return In<ui::COptionUI>(dialog, field.control)->IsSelected() ? QStringLiteral("1")
                                                                          : QStringLiteral("0");
        case FieldKind::Item:
            return QString::number(In<ui::CComboUI>(dialog, field.control)->GetCurSel());
        case FieldKind::Position:
            return QString::number(
                qobject_cast<QSlider*>(In(dialog, field.control)->GetWidget())->value());
        }
        return {};
    }
};

TEST_F(DialogRoundTripTest, EveryFieldComesBackAsSaved) {
    const RoundTripCase cases[] = {
        {.what = "page settings",
         .openButton = "BtnImageSet",
         .fields = {{"ComboPageSize", FieldKind::Item, "2"},
                    {"EditSizeWidth", FieldKind::Text, "600"},
                    {"EditSizeHeight", FieldKind::Text, "800"},
                    {"EditLeft", FieldKind::Text, "10"},
                    {"EditTop", FieldKind::Text, "20"},
                    {"EditRight", FieldKind::Text, "30"},
                    {"EditBottom", FieldKind::Text, "40"},
                    {"EditScale", FieldKind::Text, "250"},
                    {"SliderScale", FieldKind::Position, "250"},
                    {"EditOpacity", FieldKind::Text, "40"},
                    {"SliderOpacity", FieldKind::Position, "40"},
                    {"ComboRotate", FieldKind::Item, "2"},
                    {"EditRotate", FieldKind::Text, "180°"}}},
        {.what = "security",
         .openButton = "SetPassWord",
         .fields = {{"IsEncryptUser", FieldKind::Check, "1"},
                    {"EditUserPassWord", FieldKind::Text, "open-1"},
                    {"EditUserPassAgain", FieldKind::Text, "open-1"},
                    {"IsEncryptOwner", FieldKind::Check, "1"},
                    {"EditOwnerPassWord", FieldKind::Text, "perm-2"},
                    {"EditOwnerPassAgain", FieldKind::Text, "perm-2"},
                    {"OpLineOut", FieldKind::Check, "1"}}},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.what);
        ui::WindowImplBase* dialog = OpenBy(c.openButton);
        ASSERT_NE(dialog, nullptr);
        for (const Field& field : c.fields) {
            if (field.kind != FieldKind::Position) {
                Set(dialog, field);
            }
        }
        boxes_.clear();
        ClickIn(dialog, "BtnSave");
        ASSERT_EQ(Messages(), std::vector<unsigned>{110});
        ASSERT_EQ(Window("PasswordSetDialog"), nullptr);

        dialog = OpenBy(c.openButton);
        ASSERT_NE(dialog, nullptr);
        for (const Field& field : c.fields) {
            EXPECT_EQ(Read(dialog, field), QString::fromUtf8(field.value)) << field.control;
        }
        ClickIn(dialog, "BtnCancel");
    }
}

// ---- the close (x) button of every dialog ----

struct CloseCase {
    const char* what;
    const char* openButton;  // the main window's button that opens it, or
    const char* openCommand; // the menu command that opens it
    const char* window;
    const char* closeButton;
};

TEST_F(DialogsTest, TheCloseButtonClosesEveryDialogAndFreesTheMainWindow) {
    MakePng(dir_.path() / "a.png");
    AddImages({QPath(dir_.path() / "a.png")});
    Find<ui::CListUI>("filelist")->SelectItem(0);
    const CloseCase cases[] = {
        {"page settings", "BtnImageSet", nullptr, "PasswordSetDialog", "btnclose"},
        {"security", "SetPassWord", nullptr, "PasswordSetDialog", "btnclose"},
        {"language", nullptr, "menu_Lang", "MyLangDialog", "closebtn"},
        {"about", nullptr, "menu_About", "MyAboutDialog", "closebtn"},
        {"image information", nullptr, "menu_DocInfo", "FileInfo", "btnclose"},
    };
    const ConversionSettings before = window_->Settings();
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.openButton != nullptr) {
            Click(c.openButton);
        } else {
            Notify(c.openCommand);
        }
        auto* dialog = Dialog<ui::WindowImplBase>(c.window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(window_->IsWindowEnabled());
        ClickIn(dialog, c.closeButton);
        EXPECT_EQ(Window(c.window), nullptr);
        EXPECT_TRUE(window_->IsWindowEnabled());
        // Gone for good before the next opens, as the event loop has it between two clicks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(window_->Settings(), before);
    EXPECT_EQ(window_->UiLanguage(), Language::English);
}

// ---- the image information rows ----

struct InfoRow {
    const char* label;
    const char* caption; // the English skin's caption to its left
    const char* value;
};

TEST_F(DialogsTest, ImageInformationShowsEveryRowBesideItsCaptionInOrder) {
    // Every value differs from the others, so two rows swapped show.
    nimbra::test::PngSpec spec;
    spec.width = 800;
    spec.height = 600;
    spec.pixelsPerMetreX = 3780; // 96.012 dpi, as a float
    spec.pixelsPerMetreY = 2835; // 72.009 dpi
    nimbra::test::WritePng((dir_.path() / "photo.png").string(), spec);
    AddImages({QPath(dir_.path() / "photo.png")});
    Find<ui::CListUI>("filelist")->SelectItem(0);
    Notify("menu_DocInfo");
    auto* info = Dialog<dialogs::DocInfoDialog>("FileInfo");
    ASSERT_NE(info, nullptr);
    const InfoRow rows[] = {
        {"txtfilename", "File name", "photo.png"},
        {"Lab1", "Format", "PNG"},
        {"Lab2", "Pixel size", "600(pixels) × 800(pixels)"},
        {"Lab3", "Horizontal resolution", "96.012001"},
        {"Lab4", "Vertical resolution", "72.009003"},
        {"Lab5", "Bits per component", "8"},
        {"Lab6", "Bits per pixel", "24"},
        {"Lab7", "Compression", "FlateDecode"},
        {"Lab8", "Colour space", "RGB"},
        {"Lab9", "Fax coding scheme", "OtherCCITTEncoding"},
    };
    int previousTop = -1;
    for (const InfoRow& row : rows) {
        SCOPED_TRACE(row.label);
        ui::CControlUI* value = In(info, row.label);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->GetText(), QString::fromUtf8(row.value));
        // The caption is the first label of the value's row, left of it on the same line.
        auto* line = dynamic_cast<ui::CContainerUI*>(value->GetParent());
        ASSERT_NE(line, nullptr);
        const ui::CControlUI* caption = line->GetItemAt(0);
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->GetText(), QString::fromUtf8(row.caption));
        const QRect box(value->GetWidget()->mapTo(info->GetHWND(), QPoint(0, 0)),
                        value->GetWidget()->size());
        const QRect captionBox(caption->GetWidget()->mapTo(info->GetHWND(), QPoint(0, 0)),
                               caption->GetWidget()->size());
        EXPECT_LT(captionBox.right(), box.left());
        EXPECT_EQ(captionBox.center().y(), box.center().y());
        EXPECT_GT(box.top(), previousTop);
        previousTop = box.top();
    }
}

} // namespace
} // namespace nimbra::app::test
