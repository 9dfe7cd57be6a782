#include "ShowLocalizedMessage.h"

#include "LocalizedString.h"
#include "MessageBox.h"
#include "MessageIds.h"

#include <array>

namespace nimbra {
namespace {

constexpr unsigned kTextLimit = 260;

// The text of `id`, looked up into a zero-filled buffer one unit longer than the limit, so it
// always ends within the buffer.
QString LookUp(unsigned id) {
    std::array<char16_t, kTextLimit + 1> buffer{};
    LoadLocalizedString(buffer.data(), kTextLimit, id);
    return QString::fromUtf16(buffer.data());
}

} // namespace

void ShowLocalizedMessage(QWidget* owner, unsigned textId, unsigned captionId, unsigned style) {
    const QString text = LookUp(textId);
    const QString caption = LookUp(captionId == 0 ? kMsgErrorCaption : captionId);
    ui::ShowMessageBox(ui::RequestFromStyle(owner, text, caption, style));
}

} // namespace nimbra
