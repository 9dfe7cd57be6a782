/*
 * Creates a window whose skin can't be found anywhere and checks that it still comes up, only
 * without a control tree and without the OnSkinLoaded call. The skin folder is an empty temporary
 * one and no archive is set.
 */
#include "QtPaths.h"
#include "SkinResources.h"
#include "TempDir.h"
#include "WindowImplBase.h"

#include <gtest/gtest.h>

namespace nimbra::ui {
namespace {

using nimbra::test::QPath;

class EmptyDialog : public WindowImplBase {
public:
    explicit EmptyDialog(QString folder) : folder_(std::move(folder)) {}
    QString GetWindowClassName() const override { return QStringLiteral("Empty"); }
    QString SkinFile() const override { return QStringLiteral("demo.xml"); }
    QString SkinFolder() const override { return folder_; }
    // Counted, not just flagged, so the test can require exactly zero calls.
    void OnSkinLoaded() override { ++skinLoaded; }
    void OnNotification(Notification&) override {}
    int skinLoaded = 0;

private:
    QString folder_;
};

// This program carries no compiled-in archive: without an archive set, a window has no tree.
TEST(NoSkin, WindowExistsWithoutTreeNotifierOrSkinLoaded) {
    // The archive is program-wide, so one left selected by an earlier test would supply demo.xml.
    ClearResourceZip();
    test::TempDir dir;
    EmptyDialog dialog(QPath(dir.path()));
    ASSERT_NE(dialog.Create(nullptr, QStringLiteral("empty")), nullptr);
    EXPECT_EQ(dialog.GetPaintManager().GetRoot(), nullptr);
    EXPECT_EQ(dialog.skinLoaded, 0);
    EXPECT_TRUE(CPaintManagerUI::GetResourceZip().isEmpty());
}

} // namespace
} // namespace nimbra::ui
