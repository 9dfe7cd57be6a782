#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace nimbra::ui {

enum class MessageBoxButtons { Ok, OkCancel, YesNo };
enum class MessageBoxAnswer { Ok, Cancel, Yes, No };

// One message box: its owner window (may be null), text, caption, buttons and the button that
// Enter presses.
struct MessageBoxRequest {
    QPointer<QWidget> owner;
    QString text;
    QString caption;
    MessageBoxButtons buttons = MessageBoxButtons::Ok;
    MessageBoxAnswer defaultButton = MessageBoxAnswer::Ok;
};

// The Windows style bits the program passes, and the request they describe.
constexpr unsigned kMbOk = 0x0;
constexpr unsigned kMbOkCancel = 0x1;
constexpr unsigned kMbYesNo = 0x4;
constexpr unsigned kMbDefButton2 = 0x100;
MessageBoxRequest RequestFromStyle(QWidget* owner, const QString& text, const QString& caption,
                                   unsigned style);

// Shows a modal message box and returns the button pressed (closing the box counts as Cancel
// or No where there is one, else Ok). Callable from any thread: the box is shown on the UI
// thread and the calling thread waits until it is answered.
MessageBoxAnswer ShowMessageBox(const MessageBoxRequest& request);

// Closes every message box now showing as if the user had closed it (see ShowMessageBox).
// UI thread.
void CloseMessageBoxes();

// From now on no message box is shown: the boxes showing are closed, and every later request
// is answered at once as if its box had been closed, also where an answerer is set. For a
// program that is ending and must not wait for anyone; `false` lets boxes show again (tests).
// Any thread.
void RefuseMessageBoxes(bool refuse = true);

// Replaces the boxes by `answerer` (run on the UI thread in place of the box), for tests;
// an empty function brings the real boxes back.
using MessageBoxAnswerer = std::function<MessageBoxAnswer(const MessageBoxRequest&)>;
void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);

} // namespace nimbra::ui
