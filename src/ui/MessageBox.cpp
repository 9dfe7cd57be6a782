/*
 * Shows modal message boxes on the UI thread for callers on any thread and hands back their
 * answer. ShowMessageBox asks the installed answerer or, without one, runs a Qt box, unless boxes
 * are refused. Each Qt box is listed while its exec() runs, which is how CloseMessageBoxes finds
 * it. Refusing sets the flag first and then closes what is listed, so the two steps together cover
 * boxes already open and those still to come.
 */
#include "MessageBox.h"

#include "UiThread.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <atomic>
#include <mutex>
#include <vector>

namespace nimbra::ui {
namespace {

// Guards the function in Answerer(), which one thread may replace while the UI thread reads it.
std::mutex answererMutex;
MessageBoxAnswerer& Answerer() {
    static MessageBoxAnswerer answerer;
    return answerer;
}

std::atomic<bool> refused{false};

// The boxes showing now, innermost last; UI thread only.
std::vector<QPointer<QMessageBox>>& OpenBoxes() {
    static std::vector<QPointer<QMessageBox>> boxes;
    return boxes;
}

// The answer of a box closed without a button: Cancel or No where it has one.
MessageBoxAnswer ClosedAnswer(const MessageBoxRequest& request) {
    switch (request.buttons) {
    case MessageBoxButtons::OkCancel:
        return MessageBoxAnswer::Cancel;
    case MessageBoxButtons::YesNo:
        return MessageBoxAnswer::No;
    case MessageBoxButtons::Ok:
        break;
    }
    return MessageBoxAnswer::Ok;
}

QMessageBox::StandardButton ToStandard(MessageBoxAnswer answer) {
    switch (answer) {
    case MessageBoxAnswer::Ok:
        return QMessageBox::Ok;
    case MessageBoxAnswer::Cancel:
        return QMessageBox::Cancel;
    case MessageBoxAnswer::Yes:
        return QMessageBox::Yes;
    case MessageBoxAnswer::No:
        return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

MessageBoxAnswer ShowQtBox(const MessageBoxRequest& request) {
    QMessageBox box(request.owner);
    box.setWindowTitle(request.caption);
    box.setText(request.text);
    switch (request.buttons) {
    case MessageBoxButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        break;
    case MessageBoxButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case MessageBoxButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Escape and closing the window count as this button, so a closed box gives the same
        // answer as ClosedAnswer: No here, Cancel for OkCancel, Ok for a lone Ok.
        box.setEscapeButton(QMessageBox::No);
        break;
    }
    box.setDefaultButton(ToStandard(request.defaultButton));
    // The box shows no icon; its icon label is named by the caption, not left empty.
    if (auto* icon = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"))) {
        icon->setAccessibleName(request.caption);
    }
    // The keyboard goes back to the window that had it (a dialog, not its disabled owner).
    const QPointer<QWidget> active = QApplication::activeWindow();
    // Listed before exec(), which blocks until the box is answered. A second box opened meanwhile
    // runs inside the first one's exec(), so the list is then outer, inner, and the inner one
    // leaves first.
    OpenBoxes().push_back(&box);
    const int result = box.exec();
    std::erase(OpenBoxes(), &box);
    if (active != nullptr && active->isVisible()) {
        active->activateWindow();
    }
    switch (result) {
    case QMessageBox::Ok:
        return MessageBoxAnswer::Ok;
    case QMessageBox::Cancel:
        return MessageBoxAnswer::Cancel;
    case QMessageBox::Yes:
        return MessageBoxAnswer::Yes;
    case QMessageBox::No:
        return MessageBoxAnswer::No;
    default:
        return ClosedAnswer(request);
    }
}

} // namespace

MessageBoxRequest RequestFromStyle(QWidget* owner, const QString& text, const QString& caption,
                                   unsigned style) {
    MessageBoxRequest request;
    request.owner = owner;
    request.text = text;
    request.caption = caption;
    // The default button and the button set sit in separate digits of the style: 0x104 gives 0x100
    // here and 0x4 in the switch below, so Yes and No with No as default, while plain 0x4 defaults
    // to Yes.
    const bool second = (style & 0xF00) == kMbDefButton2;
    switch (style & 0xF) {
    case kMbOkCancel:
        request.buttons = MessageBoxButtons::OkCancel;
        request.defaultButton = second ? MessageBoxAnswer::Cancel : MessageBoxAnswer::Ok;
        break;
    case kMbYesNo:
        request.buttons = MessageBoxButtons::YesNo;
        request.defaultButton = second ? MessageBoxAnswer::No : MessageBoxAnswer::Yes;
        break;
    // Any other button value, such as 0x2, becomes a single Ok, and the second-button bit has no
    // effect.
    default:
        request.buttons = MessageBoxButtons::Ok;
        request.defaultButton = MessageBoxAnswer::Ok;
        break;
    }
    return request;
}

MessageBoxAnswer ShowMessageBox(const MessageBoxRequest& request) {
    // Answers at once on the calling thread, without waiting for the UI thread.
    if (refused.load()) {
        return ClosedAnswer(request);
    }
    MessageBoxAnswer answer = MessageBoxAnswer::Ok;
    RunOnUiThread([&] {
        // Checked again because boxes may have been refused while this call waited for its turn.
        // Without it, a box could open after CloseMessageBoxes had already run, and nothing would
        // close it.
        if (refused.load()) {
            answer = ClosedAnswer(request);
            return;
        }
        MessageBoxAnswerer answerer;
        {
            // The lock covers only the copy. Held during the call, it would block
            // SetMessageBoxAnswerer for as long as the answer takes, and deadlock an answerer that
            // calls it.
            std::lock_guard lock(answererMutex);
            answerer = Answerer();
        }
        answer = answerer ? answerer(request) : ShowQtBox(request);
    });
    return answer;
}

void CloseMessageBoxes() {
    RequireUiThread("CloseMessageBoxes");
    // Closing a box returns from its exec() only once this call is over; copy the list first.
    const std::vector<QPointer<QMessageBox>> boxes = OpenBoxes();
    for (const QPointer<QMessageBox>& box : boxes) {
        if (box != nullptr) {
            box->close(); // as Escape would: the box's escape button answers
        }
    }
}

void RefuseMessageBoxes(bool refuse) {
    // The flag must be set before the closing is run, so that a request arriving in between is
    // refused. Passing false only clears the flag.
    refused = refuse;
    if (refuse) {
        RunOnUiThread(&CloseMessageBoxes);
    }
}

// Takes effect from the next request; one already being answered goes on with its own copy.
void SetMessageBoxAnswerer(MessageBoxAnswerer answerer) {
    std::lock_guard lock(answererMutex);
    Answerer() = std::move(answerer);
}

} // namespace nimbra::ui
