/*
 * Builds a tree of controls from skin XML. Create loads the file and hands its bytes to
 * CreateFromXml, which treats a Window root as a wrapper for window settings, fonts, defaults and
 * one control, and any other root as the control itself. TreeReader then descends recursively,
 * creating a control per element, applying attributes and adding children to their parent. The
 * caller owns the returned tree; a null result comes with the reason in error_.
 */
#include "DialogBuilder.h"

#include "ButtonUI.h"
#include "ComboUI.h"
#include "ContainerUI.h"
#include "EditUI.h"
#include "LabelUI.h"
#include "ListUI.h"
#include "Notification.h"
#include "PaintManagerUI.h"
#include "ProgressUI.h"
#include "SkinResources.h"
#include "SkinValues.h"

#include <QXmlStreamReader>
#include <functional>
#include <memory>

namespace nimbra::ui {
namespace {

// Nested elements are read by recursion, so this also bounds the call stack. Depth starts at 1
// below a Window and at 0 without one, which allows 64 or 65 levels of controls.
constexpr int kMaxDepth = 64;
constexpr int kMaxElements = 20000;

using Attributes = QList<QPair<QString, QString>>;

// Copies the strings, because the reader's attributes change as soon as it moves on. Document
// order is kept, and the attributes are later applied in that order.
Attributes AttributesOf(const QXmlStreamReader& reader) {
    Attributes attrs;
    for (const QXmlStreamAttribute& a : reader.attributes()) {
        attrs.append({a.name().toString(), a.value().toString()});
    }
    return attrs;
}

// Returns a null string when the name is absent, so callers cannot tell a missing attribute from
// an empty one.
QString Value(const Attributes& attrs, const QString& name) {
    for (const auto& [key, value] : attrs) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

void ApplyWindowAttributes(const Attributes& attrs, CPaintManagerUI& manager) {
    for (const auto& [key, value] : attrs) {
        // Names not listed here are skipped without an error, and an unreadable value sets an
        // empty size, rectangle or margin.
        const QString k = key.toLower();
        if (k == u"size") {
            manager.SetInitSize(ParseSize(value).value_or(QSize()));
        } else if (k == u"caption") {
            manager.SetCaptionRect(ParseLtrb(value).value_or(QRect()));
        } else if (k == u"roundcorner") {
            manager.SetRoundCorner(ParseSize(value).value_or(QSize()));
        } else if (k == u"sizebox") {
            manager.SetSizeBox(ParseMargins(value).value_or(QMargins()));
        } else if (k == u"mininfo") {
            manager.SetMinInfo(ParseSize(value).value_or(QSize()));
        }
    }
}

void AddFont(const Attributes& attrs, CPaintManagerUI& manager) {
    QFont font;
    const QString family = Value(attrs, QStringLiteral("name"));
    if (!family.isEmpty()) {
        font.setFamilies(family.split(u','));
    }
    // Sizes are in pixels and held between 4 and 200: "2" becomes 4, "500" becomes 200, and an
    // unreadable size gives 12.
    font.setPixelSize(qBound(4, ParseInt(Value(attrs, QStringLiteral("size"))).value_or(12), 200));
    font.setBold(ParseBool(Value(attrs, QStringLiteral("bold"))).value_or(false));
    font.setItalic(ParseBool(Value(attrs, QStringLiteral("italic"))).value_or(false));
    font.setUnderline(ParseBool(Value(attrs, QStringLiteral("underline"))).value_or(false));
    manager.AddFont(ParseInt(Value(attrs, QStringLiteral("id"))).value_or(0), font,
                    ParseBool(Value(attrs, QStringLiteral("default"))).value_or(false));
}

void AddDefault(const Attributes& attrs, CPaintManagerUI& manager) {
    Attributes rest;
    QString className;
    for (const auto& attr : attrs) {
        if (attr.first.compare(u"class", Qt::CaseInsensitive) == 0) {
            className = attr.second;
        } else {
            rest.append(attr);
        }
    }
    // An entry without a class has nothing to apply to and is dropped.
    if (!className.isEmpty()) {
        manager.SetDefaultAttributes(className, rest);
    }
}

class TreeReader {
public:
    TreeReader(QXmlStreamReader& reader, IDialogBuilderCallback* callback, CPaintManagerUI* manager)
        : reader_(reader), callback_(callback), manager_(manager) {}

    // Reads the element the reader stands on (a start element) and everything inside it.
    std::unique_ptr<CControlUI> ReadControl(int depth) {
        const QString className = reader_.name().toString();
        // The element count runs over the whole tree, while depth follows one branch. Raising a
        // reader error, instead of just returning null, makes the callers up the recursion stop as
        // well.
        if (depth > kMaxDepth || ++elements_ > kMaxElements) {
            reader_.raiseError(QStringLiteral("skin nesting or size beyond limits"));
            return nullptr;
        }
        // Built-in classes come first, so the callback can add new class names but cannot replace
        // existing ones.
        std::unique_ptr<CControlUI> control(CDialogBuilder::CreateControl(className));
        if (!control && callback_ != nullptr) {
            control.reset(callback_->CreateCustomControl(className));
        }
        if (!control) {
            // An unknown element is dropped with everything inside it. Reading to its end tag lets
            // the parent's loop carry on with the next sibling.
            reader_.skipCurrentElement();
            return nullptr;
        }
        if (manager_ != nullptr) {
            // Defaults go on before the element's own attributes, so that the latter win where
            // both set the same name.
            for (const auto& [key, value] : manager_->GetDefaultAttributes(className)) {
                control->SetAttribute(key, value);
            }
        }
        for (const auto& [key, value] : AttributesOf(reader_)) {
            control->SetAttribute(key, value);
        }
        // Null for controls that cannot hold others. Their child elements are still read, to keep
        // the reader in step, and then discarded.
        auto* container = dynamic_cast<IContainerUI*>(control.get());
        // Ends at this element's end tag or on malformed XML. In the second case a partly filled
        // control is returned, and the error checks further up discard it.
        while (reader_.readNextStartElement()) {
            std::unique_ptr<CControlUI> child = ReadControl(depth + 1);
            if (reader_.hasError()) {
                return nullptr;
            }
            // Ownership is given up only after Add has accepted the child; a refused child is
            // deleted at the end of this pass.
            if (child && container != nullptr && container->Add(child.get())) {
                child.release();
            }
        }
        return control;
    }

private:
    QXmlStreamReader& reader_;
    IDialogBuilderCallback* callback_;
    CPaintManagerUI* manager_;
    int elements_ = 0;
};

} // namespace

CControlUI* CDialogBuilder::CreateControl(const QString& className) {
    // Built once, on the first call. Keys must be lower case because the lookup lowers the class
    // name, so "VerticalLayout" in a skin finds "verticallayout".
    static const QHash<QString, std::function<CControlUI*()>> factories = {
        {QStringLiteral("control"), [] { return new CControlUI(); }},
        {QStringLiteral("container"), [] { return new CContainerUI(); }},
        {QStringLiteral("verticallayout"), [] { return new CVerticalLayoutUI(); }},
        {QStringLiteral("horizontallayout"), [] { return new CHorizontalLayoutUI(); }},
        {QStringLiteral("label"), [] { return new CLabelUI(); }},
        {QStringLiteral("text"), [] { return new CTextUI(); }},
        {QStringLiteral("button"), [] { return new CButtonUI(); }},
        {QStringLiteral("option"), [] { return new COptionUI(); }},
        {QStringLiteral("edit"), [] { return new CEditUI(); }},
        {QStringLiteral("richedit"), [] { return new CRichEditUI(); }},
        {QStringLiteral("combo"), [] { return new CComboUI(); }},
        {QStringLiteral("list"), [] { return new CListUI(); }},
        {QStringLiteral("listheader"), [] { return new CListHeaderUI(); }},
        {QStringLiteral("listheaderitem"), [] { return new CListHeaderItemUI(); }},
        {QStringLiteral("listtextelement"), [] { return new CListTextElementUI(); }},
        {QStringLiteral("listlabelelement"), [] { return new CListLabelElementUI(); }},
        {QStringLiteral("listelement"), [] { return new CListLabelElementUI(); }},
        {QStringLiteral("slider"), [] { return new CSliderUI(); }},
        {QStringLiteral("progress"), [] { return new CProgressUI(); }},
    };
    const auto it = factories.constFind(className.toLower());
    return it != factories.constEnd() ? (*it)() : nullptr;
}

CControlUI* CDialogBuilder::Create(const QString& xmlFile, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager) {
    const std::optional<QByteArray> xml = ReadSkinFile(xmlFile);
    if (!xml) {
        error_ = QStringLiteral("skin file not found: %1").arg(xmlFile);
        return nullptr;
    }
    return CreateFromXml(*xml, callback, manager);
}

CControlUI* CDialogBuilder::CreateFromXml(const QByteArray& xml, IDialogBuilderCallback* callback,
                                          CPaintManagerUI* manager) {
    error_.clear();
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement()) {
        // Without a root element there are two cases: the XML is broken, or it simply holds no
        // element.
        error_ = reader.hasError() ? reader.errorString() : QStringLiteral("empty skin file");
        return nullptr;
    }
    TreeReader tree(reader, callback, manager);
    std::unique_ptr<CControlUI> root;
    if (reader.name().compare(u"Window", Qt::CaseInsensitive) != 0) {
        root = tree.ReadControl(0);
    } else {
        // Without a manager the window settings, fonts and defaults are passed over, but the
        // control tree is still built.
        if (manager != nullptr) {
            ApplyWindowAttributes(AttributesOf(reader), *manager);
        }
        while (reader.readNextStartElement()) {
            const QString name = reader.name().toString().toLower();
            if (name == u"font" || name == u"default") {
                if (manager != nullptr) {
                    // Defaults are looked up while controls are being read, so a Default element
                    // has to stand before the control to affect it.
                    name == u"font" ? AddFont(AttributesOf(reader), *manager)
                                    : AddDefault(AttributesOf(reader), *manager);
                }
                reader.skipCurrentElement();
            } else if (!root) {
                root = tree.ReadControl(1);
            } else {
                reader.skipCurrentElement();
            }
            if (reader.hasError()) {
                break;
            }
        }
    }
    // Checked before the root, since an error can leave a partial tree; returning here lets the
    // unique_ptr delete it.
    if (reader.hasError()) {
        error_ = QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString());
        return nullptr;
    }
    if (!root) {
        error_ = QStringLiteral("the skin holds no control");
        return nullptr;
    }
    // The tree is not attached to the manager here; that takes a SetManager call on the root,
    // which containers pass on to their children.
    return root.release();
}

} // namespace nimbra::ui
