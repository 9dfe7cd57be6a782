/*
 * Gives marked combo boxes an accessible interface that reads its name, value and child from the
 * QComboBox at each query and keeps no copies. MakeNamedComboAccessible sets the mark and has the
 * factory installed; the factory then answers for combos carrying that mark.
 */
#include "ComboAccessible.h"

#include "AccessibleParts.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>

namespace nimbra::ui {
namespace {

const char* const kNamedComboProperty = "nimbraNamedCombo";

class NamedComboAccessible : public QAccessibleWidget {
public:
    explicit NamedComboAccessible(QComboBox* combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            return !Combo()->accessibleName().isEmpty() ? Combo()->accessibleName()
                                                        : Combo()->currentText();
        case QAccessible::Value:
            return Combo()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    int childCount() const override { return Combo()->view() != nullptr ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(Combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Compared by the object behind the interface, so that any interface of the list is
        // recognised, whichever pointer the caller holds.
        return child != nullptr && child->object() == Combo()->view() ? 0 : -1;
    }
    // The list opens in a popup window of its own, so no child lies within the combo's area.
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& name) override {
        // Both actions do the same: they toggle the list. Other names are ignored.
        if (name != showMenuAction() && name != pressAction()) {
            return;
        }
        // The combo's showPopup refuses while the control is not live.
        if (Combo()->view()->isVisible()) {
            Combo()->hidePopup();
        } else {
            Combo()->showPopup();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // The cast holds because the constructor accepts nothing but a QComboBox.
    QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* NamedComboFactory(const QString&, QObject* object) {
    auto* combo = qobject_cast<QComboBox*>(object);
    // Qt offers factories objects of every kind; null declines, leaving unmarked combos and other
    // widgets to the remaining factories.
    if (combo == nullptr || !combo->property(kNamedComboProperty).toBool()) {
        return nullptr;
    }
    return new NamedComboAccessible(combo);
}

} // namespace

void MakeNamedComboAccessible(QComboBox* combo) {
    MarkForAccessibleFactory(combo, kNamedComboProperty, true, NamedComboFactory);
}

} // namespace nimbra::ui
