/*
 * Draws text on the skin's background with a plain widget that holds no text of its own: it asks
 * its control for text and look whenever it paints or is measured. The control therefore stores a
 * change first and then requests layout and repaint. A marker property lets the accessibility
 * factory recognise these widgets.
 */
#include "LabelUI.h"

#include "SkinValues.h"

#include <QAccessibleWidget>
#include <QPainter>

namespace nimbra::ui {
namespace {

const char* const kLabelProperty = "nimbraLabel";

// Screen readers meet a label as static text named by what it shows.
QAccessibleInterface* LabelAccessible(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    // LabelWidget declares no meta-object of its own, so Qt reports it as "QWidget" and only the
    // property tells it from other plain widgets.
    if (className != QLatin1String("QWidget") || widget == nullptr ||
        !widget->property(kLabelProperty).toBool()) {
        return nullptr;
    }
    return new QAccessibleWidget(widget, QAccessible::StaticText);
}

class LabelWidget : public QWidget {
public:
    explicit LabelWidget(CLabelUI* control) : control_(control) {
        // The factory serves the whole process, so the first label installs it once.
        static const bool factoryInstalled = [] {
            QAccessible::installFactory(LabelAccessible);
            return true;
        }();
        Q_UNUSED(factoryInstalled);
        setProperty(kLabelProperty, true);
    }

    QSize sizeHint() const override {
        const QMargins pad = control_->Look().textPadding;
        // Measured without wrapping: text of 50 x 16 with a padding of 3 on each side gives 60 x
        // 26.
        const QSize text = fontMetrics().size(0, control_->GetText());
        return text + QSize(pad.left() + pad.right() + 4, pad.top() + pad.bottom() + 4);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        PaintBackground(painter, rect(), control_->Look());
        PaintText(painter, rect(), control_->Look(), control_->GetText(), control_->LooksEnabled(),
                  palette().color(QPalette::WindowText));
    }

private:
    CLabelUI* control_;
};

} // namespace

// The widget gets a control that is still being constructed, so its constructor may only keep the
// pointer.
CLabelUI::CLabelUI() : CControlUI(new LabelWidget(this)) {}

QString CLabelUI::GetClass() const {
    return QStringLiteral("LabelUI");
}

QString CLabelUI::GetText() const {
    return text_;
}

void CLabelUI::SetText(const QString& text) {
    text_ = text;
    GetWidget()->setAccessibleName(text);
    UpdateGeometryHint();
    NeedUpdate();
}

bool CLabelUI::SetAttribute(const QString& name, const QString& value) {
    if (name.compare(u"wordwrap", Qt::CaseInsensitive) == 0) {
        look_.wordWrap = ParseBool(value).value_or(false);
        NeedUpdate();
        return true;
    }
    return CControlUI::SetAttribute(name, value);
}

CTextUI::CTextUI() {
    look_.wordWrap = true;
    look_.vAlign = Qt::AlignTop;
}

QString CTextUI::GetClass() const {
    return QStringLiteral("TextUI");
}

} // namespace nimbra::ui
