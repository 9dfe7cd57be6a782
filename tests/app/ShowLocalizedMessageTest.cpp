/*
 * Checks that a message given by text and caption ids reaches the message box in the current
 * language, with the right owner, buttons and default button. The fixture puts an answerer in
 * place of the real box; it records each request in boxes_ and answers Yes, so no test waits for a
 * user. Each test sets the language, shows a message and then reads the record. The last one calls
 * from a worker thread while the test's thread runs events.
 */
#include "ShowLocalizedMessage.h"

#include "EventLoop.h"
#include "LocalizedString.h"
#include "MessageBox.h"

#include <QWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace nimbra {
namespace {

struct Box {
    QWidget* owner;
    QString text;
    QString caption;
    ui::MessageBoxButtons buttons;
    ui::MessageBoxAnswer defaultButton;
};

class LocalizedMessages : public ::testing::Test {
protected:
    void SetUp() override {
        // The answerer holds this fixture's address, so TearDown has to remove it before the
        // fixture is destroyed.
        ui::SetMessageBoxAnswerer([this](const ui::MessageBoxRequest& request) {
            boxes_.push_back({request.owner, request.text, request.caption, request.buttons,
                              request.defaultButton});
            return ui::MessageBoxAnswer::Yes;
        });
    }
    void TearDown() override {
        ui::SetMessageBoxAnswerer({});
        // The language outlives a test, so it is put back for whichever test runs next.
        SetStringLanguage(Language::English);
    }
    std::vector<Box> boxes_;
};

TEST_F(LocalizedMessages, TextAndCaptionComeFromTheCurrentLanguage) {
    const struct {
        Language language;
        unsigned textId;
        unsigned captionId;
        const char* text;
        const char* caption;
    } cases[] = {
        {Language::English, 114, 161, "Invalid numeric value.", "Notice"},
        {Language::English, 114, 0, "Invalid numeric value.", "Error"},
        {Language::Japanese, 114, 161, "不正な数値", "提示"},
        {Language::Chinese, 114, 161, "非法数值", "提示"},
        {Language::English, 50, 161, "", "Notice"},
    };
    QWidget owner;
    for (const auto& c : cases) {
        // Emptied on each round so that boxes_[0] belongs to this case.
        boxes_.clear();
        SetStringLanguage(c.language);
        ShowLocalizedMessage(&owner, c.textId, c.captionId, ui::kMbOk);
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].owner, &owner);
        EXPECT_EQ(boxes_[0].text, QString::fromUtf8(c.text)) << c.textId;
        EXPECT_EQ(boxes_[0].caption, QString::fromUtf8(c.caption)) << c.captionId;
        EXPECT_EQ(boxes_[0].buttons, ui::MessageBoxButtons::Ok);
    }
}

TEST_F(LocalizedMessages, CaptionZeroShowsTheErrorTextOfEachLanguage) {
    const struct {
        Language language;
        const char* caption;
    } cases[] = {
        {Language::Chinese, "错误"}, {Language::English, "Error"}, {Language::Japanese, "エラー"}};
    for (const auto& c : cases) {
        boxes_.clear();
        SetStringLanguage(c.language);
        ShowLocalizedMessage(nullptr, 161, 0, ui::kMbOk);
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].caption, QString::fromUtf8(c.caption)) << c.language;
    }
}

TEST_F(LocalizedMessages, AWorkerThreadWaitsForTheBoxShownOnTheUiThread) {
    SetStringLanguage(Language::English);
    std::atomic<bool> done = false;
    std::thread worker([&] {
        ShowLocalizedMessage(nullptr, 156, 161, ui::kMbYesNo | ui::kMbDefButton2);
        // Set only after the call returns, so a true value means that the box has been answered.
        done = true;
    });
    // Events must run before the join: the worker waits for the UI thread to show its box, and
    // joining first would leave both waiting for each other.
    test::RunEventsUntil(done);
    worker.join();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, QStringLiteral("Program has been running."));
    EXPECT_EQ(boxes_[0].buttons, ui::MessageBoxButtons::YesNo);
    // kMbDefButton2 picks the second button, which for Yes and No is No.
    EXPECT_EQ(boxes_[0].defaultButton, ui::MessageBoxAnswer::No);
}

} // namespace
} // namespace nimbra
