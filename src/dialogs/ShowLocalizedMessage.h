#pragma once

#include <QWidget>

namespace nimbra {

// Shows a message box owned by `owner` (may be null) with the text of string `textId` and the
// caption of string `captionId` (0 stands for kMsgErrorCaption, "Error") in the language
// StringLangId, and waits until the user closes it. `style` takes the Windows message-box bits
// (MB_OK, MB_YESNO, MB_DEFBUTTON2, ...; see MessageBox.h); the button pressed is not reported.
// Callable from any thread: the box is shown on the UI thread while the caller waits.
void ShowLocalizedMessage(QWidget* owner, unsigned textId, unsigned captionId, unsigned style);

} // namespace nimbra
