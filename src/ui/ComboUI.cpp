#include "ComboUI.h"

#include "ComboAccessible.h"
#include "SkinValues.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QScopedValueRollback>
#include <QStylePainter>

namespace nimbra::ui {
namespace {

class ComboWidget : public QComboBox {
public:
    explicit ComboWidget(const CControlUI* control) : control_(control) {}

    // Qt's accessible action opens the list even of a disabled combo box.
    void showPopup() override {
        if (control_->IsLive()) {
            QComboBox::showPopup();
        }
    }
    // The open list's current item has the focus; once the list is shut, no item of it claims
    // the focus beside the combo box itself. Qt reads the chosen item from the list's current
    // item after hiding the list, so it is forgotten only once that is done.
    void hidePopup() override {
        QComboBox::hidePopup();
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!view()->isVisible()) {
                    view()->selectionModel()->setCurrentIndex(QModelIndex(),
                                                              QItemSelectionModel::NoUpdate);
                }
            },
            Qt::QueuedConnection);
    }

protected:
    // QComboBox's own painting, with the state of the control rather than of the widget.
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        painter.setPen(palette().color(QPalette::Text));
        QStyleOptionComboBox option;
        initStyleOption(&option);
        KeepEnabledState(option, *control_);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        if (currentIndex() < 0 && !placeholderText().isEmpty()) {
            option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
            option.currentText = placeholderText();
        }
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }

private:
    const CControlUI* control_;
};

} // namespace

CComboUI::CComboUI() : CControlUI(new ComboWidget(this)) {
    QComboBox* combo = Combo();
    combo->setCurrentIndex(-1);
    MakeNamedComboAccessible(combo);
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [this](int index) {
        if (quiet_) {
            return;
        }
        const int previous = lastSelection_;
        lastSelection_ = index;
        if (index != previous) {
            Notify(QStringLiteral("itemselect"), static_cast<quintptr>(index), previous);
        }
    });
}

CComboUI::~CComboUI() = default;

QComboBox* CComboUI::Combo() const {
    return static_cast<QComboBox*>(GetWidget());
}

QString CComboUI::GetClass() const {
    return QStringLiteral("ComboUI");
}

CControlUI* CComboUI::GetItemAt(int index) const {
    return items_.At(index);
}

int CComboUI::GetItemIndex(const CControlUI* control) const {
    return items_.IndexOf(control);
}

int CComboUI::GetCount() const {
    return items_.Count();
}

bool CComboUI::Add(CControlUI* control) {
    return AddAt(control, GetCount());
}

bool CComboUI::AddAt(CControlUI* control, int index) {
    auto* item = dynamic_cast<CListElementUI*>(control);
    if (item == nullptr || !items_.CanInsertAt(index)) {
        return false;
    }
    items_.InsertAt(index, item);
    item->SetOwner(this);
    item->SetManager(GetManager(), this);
    // A combo box chooses its first item by itself; this one keeps its choice as it was.
    QScopedValueRollback guard(quiet_, true);
    int before = lastSelection_ >= index ? lastSelection_ + 1 : lastSelection_;
    if (item->IsInitiallySelected()) {
        before = index;
    }
    Combo()->insertItem(index, item->GetText());
    Combo()->setCurrentIndex(before);
    lastSelection_ = before;
    return true;
}

bool CComboUI::Remove(CControlUI* control) {
    return RemoveAt(GetItemIndex(control));
}

bool CComboUI::RemoveAt(int index) {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    QScopedValueRollback guard(quiet_, true);
    items_.TakeAt(index);
    Combo()->removeItem(index);
    lastSelection_ = Combo()->currentIndex();
    return true;
}

void CComboUI::RemoveAll() {
    QScopedValueRollback guard(quiet_, true);
    items_.Clear();
    Combo()->clear();
    lastSelection_ = -1;
}

int CComboUI::GetCurSel() const {
    return Combo()->currentIndex();
}

bool CComboUI::SelectItem(int index, bool takeFocus) {
    if (index < -1 || index >= GetCount()) {
        return false;
    }
    Combo()->setCurrentIndex(index);
    if (takeFocus) {
        Combo()->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

void CComboUI::ElementChanged(CListElementUI* element) {
    const int index = GetItemIndex(element);
    if (index >= 0) {
        Combo()->setItemText(index, element->GetText());
    }
}

QString CComboUI::GetText() const {
    return Combo()->currentText();
}

bool CComboUI::SetAttribute(const QString& name, const QString& value) {
    if (name.compare(u"selectedid", Qt::CaseInsensitive) == 0) {
        QScopedValueRollback guard(quiet_, true);
        Combo()->setCurrentIndex(ParseInt(value).value_or(-1));
        lastSelection_ = Combo()->currentIndex();
        return true;
    }
    if (name.compare(u"accessiblename", Qt::CaseInsensitive) == 0) {
        // The open list is named as the combo box is.
        Combo()->view()->setAccessibleName(value);
    }
    return CControlUI::SetAttribute(name, value);
}

CControlUI* CComboUI::FindControl(const QString& name) {
    if (CControlUI* self = CControlUI::FindControl(name)) {
        return self;
    }
    return items_.Find(name);
}

void CComboUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
    CControlUI::SetManager(manager, parent);
    items_.SetManager(manager, this);
}

void CComboUI::ApplyLook() {
    CControlUI::ApplyLook();
    QString styleSheet = StyleSheetFor("QComboBox", look_);
    if (!styleSheet.isEmpty()) {
        // Styled, the open list would draw its highlighted item on the box's own background in
        // the highlighted text colour, often the same: the item would vanish under the pointer.
        styleSheet += QStringLiteral("QComboBox{selection-background-color:palette(highlight);"
                                     "selection-color:palette(highlighted-text);}");
    }
    Combo()->setStyleSheet(styleSheet);
}

} // namespace nimbra::ui
