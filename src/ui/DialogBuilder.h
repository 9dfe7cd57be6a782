#pragma once

#include <QByteArray>
#include <QString>

namespace nimbra::ui {

class CControlUI;
class CPaintManagerUI;
class IDialogBuilderCallback;

// Builds a control tree from a skin XML file (the vocabulary is described in skin/README.md).
//
// The file is read from the current skin source (archive or folder). A <Window> root element
// gives its size, caption area, size box, round corners, minimum size, fonts and per-class
// default attributes to `manager` (ignored without one); its first control element becomes the
// root of the tree. Class names the library does not know go to `callback`; when it gives no
// control (or there is no callback) the element and its children are left out. The caller
// owns the tree (usually by handing it to CPaintManagerUI::AttachDialog).
class CDialogBuilder {
public:
    // Null when the file is missing, is not well-formed XML or holds no control.
    CControlUI* Create(const QString& xmlFile, IDialogBuilderCallback* callback = nullptr,
                       CPaintManagerUI* manager = nullptr);
    CControlUI* CreateFromXml(const QByteArray& xml, IDialogBuilderCallback* callback = nullptr,
                              CPaintManagerUI* manager = nullptr);
    // Why the last build gave no tree.
    QString GetLastError() const { return error_; }

    // Makes a control of a class of the skin vocabulary ("Button", "List", ...); null for an
    // unknown name.
    static CControlUI* CreateControl(const QString& className);

private:
    QString error_;
};

} // namespace nimbra::ui
