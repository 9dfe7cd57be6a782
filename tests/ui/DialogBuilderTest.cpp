/*
 * Builds control trees from the XML skin files and checks their classes, attributes, sizes and
 * lookups, along with the refusal of input that gives no tree. The fixture's helpers load
 * demo.xml, attach its root to the shared paint manager and then fetch controls from that manager
 * by name. The tests for custom classes and for bad input call the builder directly instead.
 * Expected numbers and texts mirror the skin files, so a change to demo.xml or custom.xml has to
 * be matched here.
 */
#include "DialogBuilder.h"

#include "ButtonUI.h"
#include "ComboUI.h"
#include "ContainerUI.h"
#include "EditUI.h"
#include "ListUI.h"
#include "PaintManagerUI.h"
#include "ProgressUI.h"
#include "UiTestSupport.h"

#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace nimbra::ui {
namespace {

class Builder : public test::DemoSkinWindowTest {
protected:
    // After AttachDialog the tree is no longer the test's to delete: attaching another one
    // destroys its widgets. The returned root is for reading.
    CControlUI* BuildDemo() {
        CDialogBuilder builder;
        CControlUI* root = builder.Create(QStringLiteral("demo.xml"), nullptr, manager_.get());
        EXPECT_NE(root, nullptr) << builder.GetLastError().toStdString();
        manager_->AttachDialog(root);
        return root;
    }
    // A dynamic_cast of null gives null, so a missing name and a control of another class both end
    // up at this one check.
    template <class T> T* Find(const char* name) {
        auto* control = dynamic_cast<T*>(manager_->FindControl(QString::fromLatin1(name)));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
};

TEST_F(Builder, BuildsEveryControlClassWithItsClassName) {
    BuildDemo();
    const struct {
        const char* name;
        const char* className;
    } cases[] = {
        {"root", "VerticalLayoutUI"},
        {"captionbar", "HorizontalLayoutUI"},
        {"stack", "ContainerUI"},
        {"title", "LabelUI"},
        {"captiontext", "TextUI"},
        {"minbtn", "ButtonUI"},
        {"OpLineOut", "OptionUI"},
        {"outfilename", "EditUI"},
        {"view_richedit", "RichEditUI"},
        {"ComboOutput", "ComboUI"},
        {"filelist", "ListUI"},
        {"hbtnFilename", "ListHeaderItemUI"},
        {"samplerow", "ListTextElementUI"},
        {"SliderScale", "SliderUI"},
        {"progress", "ProgressUI"},
        {"spacer", "ControlUI"},
    };
    // The assertion is fatal because the two checks after it dereference the control.
    for (const auto& c : cases) {
        CControlUI* control = manager_->FindControl(QString::fromLatin1(c.name));
        ASSERT_NE(control, nullptr) << c.name;
        EXPECT_EQ(control->GetClass(), QString::fromLatin1(c.className)) << c.name;
        EXPECT_EQ(control->GetManager(), manager_.get()) << c.name;
    }
    // Names are matched without regard to case. Two nulls would be equal as well, but the loop
    // above has already shown that filelist exists.
    EXPECT_EQ(manager_->FindControl(QStringLiteral("FILELIST")),
              manager_->FindControl(QStringLiteral("filelist")));
    EXPECT_EQ(manager_->FindControl(QStringLiteral("nosuchcontrol")), nullptr);
    auto* combo = Find<CComboUI>("ComboOutput");
    // List items and the header are reached through their owners here, not by name.
    EXPECT_EQ(combo->GetItemAt(0)->GetClass(), QStringLiteral("ListLabelElementUI"));
    EXPECT_EQ(Find<CListUI>("filelist")->GetHeader()->GetClass(), QStringLiteral("ListHeaderUI"));
}

TEST_F(Builder, AppliesWindowAndControlAttributes) {
    BuildDemo();
    EXPECT_EQ(manager_->GetInitSize(), QSize(560, 440));
    EXPECT_EQ(window_->size(), QSize(560, 440));
    EXPECT_EQ(manager_->GetCaptionRect().top(), 0);
    // QRect::bottom() is top + height - 1, so a caption 36 pixels high that starts at 0 has its
    // bottom at 35; the + 1 gives back the height.
    EXPECT_EQ(manager_->GetCaptionRect().bottom() + 1, 36);
    EXPECT_EQ(manager_->GetRoundCorner(), QSize(8, 8));
    EXPECT_EQ(manager_->GetSizeBox(), QMargins(4, 4, 4, 4));
    EXPECT_EQ(manager_->GetMinInfo(), QSize(420, 320));

    auto* password = Find<CEditUI>("EditPassword");
    EXPECT_TRUE(password->IsPasswordMode());
    EXPECT_EQ(password->GetMaxChar(), 32);
    EXPECT_EQ(password->GetBkColor(), 0xFFFFFFFFu);
    EXPECT_TRUE(Find<CEditUI>("EditFixed")->IsReadOnly());
    EXPECT_EQ(Find<CEditUI>("outfilename")->GetText(), QStringLiteral("输出.pdf"));

    auto* combo = Find<CComboUI>("ComboOutput");
    EXPECT_EQ(combo->GetCount(), 3);
    // -1 means that no item is chosen, although three are there to choose from.
    EXPECT_EQ(combo->GetCurSel(), -1);

    auto* a4 = Find<COptionUI>("PageA4");
    auto* b5 = Find<COptionUI>("PageB5");
    EXPECT_TRUE(a4->IsSelected());
    EXPECT_FALSE(b5->IsSelected());
    // PageA4 and PageB5 exclude each other: selecting one has to clear the other without a call on
    // it.
    b5->Selected(true);
    EXPECT_FALSE(a4->IsSelected());
    EXPECT_FALSE(Find<COptionUI>("OpLineOut")->IsSelected());

    auto* slider = Find<CSliderUI>("SliderScale");
    EXPECT_EQ(slider->GetMinValue(), 1);
    EXPECT_EQ(slider->GetMaxValue(), 500);
    EXPECT_EQ(slider->GetValue(), 100);
    EXPECT_EQ(Find<CProgressUI>("progress")->GetValue(), 40);

    EXPECT_FALSE(Find<CButtonUI>("hiddenbtn")->IsVisible());
    EXPECT_FALSE(Find<CButtonUI>("disabledbtn")->IsEnabled());
    // The Qt widget is asked as well, since it is the widget that receives input; a flag kept on
    // the control alone would not stop it.
    EXPECT_FALSE(Find<CButtonUI>("disabledbtn")->GetWidget()->isEnabled());
    // Defaults of the window apply before the control's own attributes.
    EXPECT_EQ(Find<CButtonUI>("btnStart")->GetFixedHeight(), 28);
    EXPECT_EQ(Find<CButtonUI>("minbtn")->GetFixedHeight(), 36);
    EXPECT_EQ(Find<CButtonUI>("btnStart")->GetBkColor(), 0xFF2E9E5Bu);

    auto* list = Find<CListUI>("filelist");
    EXPECT_EQ(list->GetHeader()->GetCount(), 5);
    EXPECT_EQ(list->GetCount(), 1);
    auto* row = static_cast<CListTextElementUI*>(list->GetItemAt(0));
    EXPECT_EQ(row->GetCellText(0, 0), QStringLiteral("scan-001.jb2"));
    EXPECT_TRUE(list->IsContextMenuUsed());
    EXPECT_EQ(list->GetHeader()->GetItemAt(2)->GetText(), QStringLiteral("宽"));
}

TEST_F(Builder, LaysOutFixedAndSharedSizesAndFindsControlsByPoint) {
    BuildDemo();
    window_->show();
    // Positions are read once the window is exposed, when Qt has sized and placed its widgets.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    CControlUI* close = manager_->FindControl(QStringLiteral("closebtn"));
    const QRect closeRect = close->GetPos();
    EXPECT_EQ(closeRect.size(), QSize(36, 36));
    // QRect::right() is left + width - 1, so 559 is the last pixel column of a window 560 wide:
    // the button sits flush with the edge.
    EXPECT_EQ(closeRect.right(), 560 - 1);
    EXPECT_EQ(manager_->FindControl(closeRect.center()), close);
    const QRect title = manager_->FindControl(QStringLiteral("title"))->GetPos();
    EXPECT_EQ(manager_->FindControl(title.center())->GetName(), QStringLiteral("title"));
    // The shared width of the title is what the fixed-width neighbours leave.
    EXPECT_EQ(title.width(), 560 - 30 - 36 - 36);
    // A hidden control takes no room and is not found.
    EXPECT_EQ(manager_->FindControl(QStringLiteral("hiddenbtn"))->GetWidget()->isVisible(), false);
}

// Makes a container for the class Gadget, declines other names with null, and records what it was
// asked so that a test can compare the whole list.
class GadgetFactory : public IDialogBuilderCallback {
public:
    CControlUI* CreateCustomControl(const QString& className) override {
        asked.append(className);
        return className == u"Gadget" ? new CContainerUI() : nullptr;
    }
    QStringList asked;
};

TEST_F(Builder, UnknownClassesGoToTheCallbackAndAreLeftOutWithoutAControl) {
    GadgetFactory factory;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(QStringLiteral("custom.xml"), &factory, manager_.get());
    ASSERT_NE(root, nullptr);
    manager_->AttachDialog(root);
    // The exact list shows that classes the builder knows are not asked for, and that each unknown
    // one is asked for once.
    EXPECT_EQ(factory.asked, QStringList({QStringLiteral("Gadget"), QStringLiteral("Unknown")}));
    ASSERT_NE(manager_->FindControl(QStringLiteral("gadget")), nullptr);
    EXPECT_NE(manager_->FindControl(QStringLiteral("insidegadget")), nullptr);
    EXPECT_EQ(manager_->FindControl(QStringLiteral("unknown")), nullptr);
    EXPECT_EQ(manager_->FindControl(QStringLiteral("lost")), nullptr);
    EXPECT_NE(manager_->FindControl(QStringLiteral("after")), nullptr);
    // An element left without a control takes up no slot in the root's count.
    EXPECT_EQ(static_cast<CContainerUI*>(root)->GetCount(), 2);

    CDialogBuilder plain;
    // With neither callback nor manager, Gadget is left out too. This tree is not attached to
    // anything, so the unique_ptr owns it and lookups go through the tree itself.
    std::unique_ptr<CControlUI> tree(plain.Create(QStringLiteral("custom.xml")));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->FindControl(QStringLiteral("gadget")), nullptr);
    EXPECT_NE(tree->FindControl(QStringLiteral("after")), nullptr);
}

TEST_F(Builder, GivesNoTreeForBadOrMissingFiles) {
    const char* files[] = {"broken.xml", "missing.xml", "images/dot.png", "../demo.xml"};
    for (const char* file : files) {
        // A fresh builder for each file keeps the error text of one from satisfying the check for
        // the next.
        CDialogBuilder builder;
        EXPECT_EQ(builder.Create(QString::fromLatin1(file), nullptr, manager_.get()), nullptr)
            << file;
        EXPECT_FALSE(builder.GetLastError().isEmpty()) << file;
    }
    CDialogBuilder builder;
    QByteArray deep;
    // Each of the 200 elements is opened and closed, so the markup is well formed and the refusal
    // is about its depth.
    for (int i = 0; i < 200; ++i) {
        deep += "<VerticalLayout>";
    }
    for (int i = 0; i < 200; ++i) {
        deep += "</VerticalLayout>";
    }
    EXPECT_EQ(builder.CreateFromXml(deep), nullptr);
}

TEST_F(Builder, AttachingANewTreeReplacesTheOldOne) {
    BuildDemo();
    // A QPointer turns null when its object is destroyed, so the deletion can be observed without
    // touching a dangling pointer. The test runs no event loop before the check, so the old
    // widgets have to be gone once the new tree is attached.
    QPointer<QWidget> oldWidget = manager_->FindControl(QStringLiteral("btnStart"))->GetWidget();
    BuildDemo();
    EXPECT_TRUE(oldWidget.isNull());
    EXPECT_NE(manager_->FindControl(QStringLiteral("btnStart")), nullptr);
}

} // namespace
} // namespace nimbra::ui
