/*
 * Checks message boxes and the hand-over of work from other threads to the UI thread.
 * RequestFromStyle turns a style number into a request, and ShowMessageBox turns that into an
 * answer, either from an answerer function the test installs or from a real QMessageBox. The
 * answerer and the refusal of boxes outlast a call, so the tests that set them put them back
 * before they end.
 */
#include "MessageBox.h"

#include "EventLoop.h"
#include "UiTestSupport.h"
#include "UiThread.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace nimbra::ui {
namespace {

using test::RunEventsUntil;

struct RecordedBox {
    QWidget* owner;
    QString text;
    QString caption;
    MessageBoxButtons buttons;
    MessageBoxAnswer defaultButton;
    bool onUiThread;
};

class MessageBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        // The answerer takes the user's place: it notes the request and whether it runs on the UI
        // thread, then returns answer_, which a test sets before it asks.
        SetMessageBoxAnswerer([this](const MessageBoxRequest& request) {
            boxes_.push_back({request.owner, request.text, request.caption, request.buttons,
                              request.defaultButton, IsUiThread()});
            return answer_;
        });
    }
    // The answerer holds this fixture's address, so it must be gone before the fixture is
    // destroyed.
    void TearDown() override { SetMessageBoxAnswerer({}); }

    std::vector<RecordedBox> boxes_;
    MessageBoxAnswer answer_ = MessageBoxAnswer::Ok;
};

// kMbDefButton2 moves the default to the second button, which is Cancel in an OK/Cancel box and No
// in a Yes/No box. Without it the first button is the default.
TEST_F(MessageBoxes, StylesGiveButtonsAndDefault) {
    const struct {
        unsigned style;
        MessageBoxButtons buttons;
        MessageBoxAnswer defaultButton;
    } cases[] = {
        {kMbOk, MessageBoxButtons::Ok, MessageBoxAnswer::Ok},
        {kMbOkCancel, MessageBoxButtons::OkCancel, MessageBoxAnswer::Ok},
        {kMbOkCancel | kMbDefButton2, MessageBoxButtons::OkCancel, MessageBoxAnswer::Cancel},
        {kMbYesNo, MessageBoxButtons::YesNo, MessageBoxAnswer::Yes},
        {kMbYesNo | kMbDefButton2, MessageBoxButtons::YesNo, MessageBoxAnswer::No},
    };
    for (const auto& c : cases) {
        const MessageBoxRequest r = RequestFromStyle(nullptr, {}, {}, c.style);
        EXPECT_EQ(r.buttons, c.buttons) << c.style;
        EXPECT_EQ(r.defaultButton, c.defaultButton) << c.style;
    }
}

TEST_F(MessageBoxes, ABoxFromAWorkerIsShownOnTheUiThreadAndBlocksTheWorker) {
    QWidget owner;
    answer_ = MessageBoxAnswer::No;
    std::atomic<bool> done = false;
    MessageBoxAnswer workerAnswer = MessageBoxAnswer::Ok;
    std::thread worker([&] {
        workerAnswer =
            ShowMessageBox(RequestFromStyle(&owner, QStringLiteral("文件\"a.pdf\"已存在"),
                                            QStringLiteral("提示"), kMbYesNo | kMbDefButton2));
        done = true;
    });
    // Joining straight away would deadlock: the worker waits for its box to be answered, and that
    // happens only while this thread runs events. After the join workerAnswer can be read without
    // a lock.
    RunEventsUntil(done);
    worker.join();
    EXPECT_EQ(workerAnswer, MessageBoxAnswer::No);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].owner, &owner);
    EXPECT_EQ(boxes_[0].text, QStringLiteral("文件\"a.pdf\"已存在"));
    EXPECT_EQ(boxes_[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(boxes_[0].buttons, MessageBoxButtons::YesNo);
    EXPECT_EQ(boxes_[0].defaultButton, MessageBoxAnswer::No);
    EXPECT_TRUE(boxes_[0].onUiThread);
}

TEST_F(MessageBoxes, ABoxOnTheUiThreadIsAnsweredInPlace) {
    answer_ = MessageBoxAnswer::Cancel;
    EXPECT_EQ(ShowMessageBox(
                  RequestFromStyle(nullptr, QStringLiteral("t"), QStringLiteral("c"), kMbOkCancel)),
              MessageBoxAnswer::Cancel);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].owner, nullptr);
}

// The box Qt shows, once it is up.
void WhenTheBoxShows(const std::function<void(QMessageBox&)>& act) {
    // ShowMessageBox blocks until the box is answered, so the action is queued beforehand and the
    // timer fires while the box's own event loop runs. act is copied because the caller's
    // temporary may be gone by then.
    QTimer::singleShot(10, [act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        act(*box);
    });
}

// A box closed without a press gives its declining answer: Cancel for OK/Cancel and No for Yes/No.
// A box with Ok alone gives Ok.
TEST(RealMessageBoxes, EachButtonGivesItsAnswerAndClosingGivesCancelOrNo) {
    const struct {
        unsigned style;
        std::optional<QMessageBox::StandardButton> pressed; // none: the box is closed
        MessageBoxAnswer answer;
    } cases[] = {
        {.style = kMbOk, .pressed = QMessageBox::Ok, .answer = MessageBoxAnswer::Ok},
        {.style = kMbOk, .pressed = std::nullopt, .answer = MessageBoxAnswer::Ok},
        {.style = kMbOkCancel, .pressed = QMessageBox::Ok, .answer = MessageBoxAnswer::Ok},
        {.style = kMbOkCancel, .pressed = QMessageBox::Cancel, .answer = MessageBoxAnswer::Cancel},
        {.style = kMbOkCancel, .pressed = std::nullopt, .answer = MessageBoxAnswer::Cancel},
        {.style = kMbYesNo, .pressed = QMessageBox::Yes, .answer = MessageBoxAnswer::Yes},
        {.style = kMbYesNo, .pressed = QMessageBox::No, .answer = MessageBoxAnswer::No},
        {.style = kMbYesNo, .pressed = std::nullopt, .answer = MessageBoxAnswer::No},
    };
    for (const auto& c : cases) {
        WhenTheBoxShows([&c](QMessageBox& box) {
            if (c.pressed) {
                box.button(*c.pressed)->click();
            } else {
                CloseMessageBoxes();
            }
        });
        EXPECT_EQ(ShowMessageBox(RequestFromStyle(nullptr, QStringLiteral("t"), {}, c.style)),
                  c.answer)
            << c.style << " " << (c.pressed ? *c.pressed : 0);
    }
}

TEST(RealMessageBoxes, RefusedBoxesCloseAndNoMoreShow) {
    std::vector<MessageBoxRequest> asked;
    SetMessageBoxAnswerer({});
    WhenTheBoxShows([](QMessageBox&) { RefuseMessageBoxes(); });
    EXPECT_EQ(ShowMessageBox(RequestFromStyle(nullptr, QStringLiteral("t"), {}, kMbOkCancel)),
              MessageBoxAnswer::Cancel);
    // An answerer is in place now, but refusal comes first: the Yes/No box gives No and asked
    // stays empty until the refusal is lifted.
    SetMessageBoxAnswerer([&asked](const MessageBoxRequest& request) {
        asked.push_back(request);
        return MessageBoxAnswer::Yes;
    });
    EXPECT_EQ(ShowMessageBox(RequestFromStyle(nullptr, QStringLiteral("t"), {}, kMbYesNo)),
              MessageBoxAnswer::No);
    EXPECT_TRUE(asked.empty());
    RefuseMessageBoxes(false);
    EXPECT_EQ(ShowMessageBox(RequestFromStyle(nullptr, QStringLiteral("t"), {}, kMbYesNo)),
              MessageBoxAnswer::Yes);
    EXPECT_EQ(asked.size(), 1u);
    // The answerer writes to the local vector asked, so it must be removed before the test
    // returns.
    SetMessageBoxAnswerer({});
}

TEST(RunOnUiThread, RunsTheTaskOnTheUiThreadBeforeReturning) {
    std::atomic<bool> done = false;
    bool ranOnUi = false;
    bool finishedBeforeReturn = false;
    std::thread worker([&] {
        // This flag lives on the worker's stack and the task sets it. Reading it right after the
        // call shows whether RunOnUiThread waited for the task.
        bool finished = false;
        RunOnUiThread([&] {
            ranOnUi = QThread::currentThread() == QApplication::instance()->thread();
            finished = true;
        });
        finishedBeforeReturn = finished;
        done = true;
    });
    RunEventsUntil(done);
    worker.join();
    EXPECT_TRUE(ranOnUi);
    EXPECT_TRUE(finishedBeforeReturn);
}

#ifndef NDEBUG
// One flag per thread: the check has to tell whether the calling thread holds the lock, so the
// worker's flag must not show on the UI thread.
thread_local bool holdsTestLock = false;

// A thread that holds what the UI thread may wait for must not wait for the UI thread: a debug
// build stops at once instead of hanging.
TEST(RunOnUiThreadDeathTest, StopsAThreadThatHoldsALockTheUiThreadMayWaitFor) {
    // The threadsafe style runs this test anew in a child process, so the check added below is
    // registered there as well. The worker sets its flag only in the child; in the parent the
    // check finds false.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AddBlockingCallCheck("the test lock", [] { return holdsTestLock; });
    EXPECT_DEATH(
        {
            std::thread worker([] {
                holdsTestLock = true;
                RunOnUiThread([] {});
            });
            worker.join();
        },
        "holds the test lock");
}

// The controls belong to the UI thread.
TEST(RunOnUiThreadDeathTest, StopsControlCallsFromAnotherThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::thread worker([] { RequireUiThread("SomeControlCall"); });
            worker.join();
        },
        "SomeControlCall: called outside the UI thread");
}
#endif

} // namespace
} // namespace nimbra::ui
