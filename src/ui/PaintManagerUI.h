#pragma once

#include "Notification.h"

#include <QFont>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <deque>
#include <memory>
#include <vector>

class QAbstractButton;
class QButtonGroup;

namespace nimbra::ui {

class CControlUI;

// The paint manager of one window: it holds the window's control tree, its notifiers and key
// filters, and the window settings of its skin (caption area, size box, round corners, fonts,
// default attributes per control class).
//
// The static members are process-wide: where skin files come from and the message loop.
class CPaintManagerUI : public QObject {
public:
    CPaintManagerUI();
    ~CPaintManagerUI() override;

    // ---- process-wide ----
    // The program's folder, with a '/' at the end.
    static QString GetInstancePath();
    static void SetResourcePath(const QString& folder);
    static QString GetResourcePath();
    // Selects an archive by name, relative to the resource path; with `cached` it stays open.
    static void SetResourceZip(const QString& name, bool cached = false);
    // Selects an archive in memory; the bytes are copied.
    static void SetResourceZip(const void* data, qsizetype size);
    static void SetResourceZip(const QByteArray& bytes);
    // The selected archive's name; empty when none.
    static QString GetResourceZip();
    // The prefix of the resources compiled into the program (":/nimbra"); the fallback skin
    // archive is its file "ZIPRES/101".
    static QString GetResourceDll();
    // Runs the message loop until PostQuitMessage; returns its exit code.
    static int MessageLoop();
    static void PostQuitMessage(int exitCode);

    // ---- per window ----
    // Binds the manager to its window; key filters and mouse tracking start here.
    void Init(QWidget* window);
    QWidget* GetPaintWindow() const { return window_; }
    // Makes `root` the window's control tree (the previous tree is deleted) and queues
    // "windowinit". The manager owns the tree.
    bool AttachDialog(CControlUI* root);
    CControlUI* GetRoot() const { return root_; }
    // Deletes the control tree when `root` is this window's root.
    void ReapObjects(CControlUI* root);

    void AddNotifier(INotifyUI* notifier);
    void RemoveNotifier(INotifyUI* notifier);
    void AddPreMessageFilter(IMessageFilterUI* filter);
    void RemovePreMessageFilter(IMessageFilterUI* filter);

    // The first control named `name` (without regard to case), null when none.
    CControlUI* FindControl(const QString& name) const;
    // The first control named `name` when it is a `T`; null when there is none or it is not.
    template <class T> T* FindControl(const QString& name) const {
        return dynamic_cast<T*>(FindControl(name));
    }
    // The deepest visible control at `point` (client coordinates), null when none.
    CControlUI* FindControl(const QPoint& point) const;
    // The control that has the keyboard focus, null when none of this window's has it.
    CControlUI* GetFocus() const;

    // Sends a notification to the notifiers: at once, or queued until the event loop next runs
    // (a queued notification whose sender has been deleted meanwhile is dropped). A
    // notification from a control that is not live (CControlUI::IsLive) is dropped.
    void SendNotify(CControlUI* sender, const QString& type, quintptr wParam = 0,
                    qintptr lParam = 0, bool async = false);
    void SendNotify(Notification& msg, bool async = false);
    // The same from input that has no mouse position (a key, an accessible action): the
    // notification carries `clientPoint` (client coordinates of the window) instead.
    void SendNotifyAt(Notification& msg, const QPoint& clientPoint, bool async = false);

    // The caption area: left and right are insets from the client edges, top and bottom are
    // distances from the client top.
    QRect GetCaptionRect() const { return captionRect_; }
    void SetCaptionRect(const QRect& rect) { captionRect_ = rect; }
    // Widths of the sizing borders (left, top, right, bottom).
    QMargins GetSizeBox() const { return sizeBox_; }
    void SetSizeBox(const QMargins& box) { sizeBox_ = box; }
    QSize GetRoundCorner() const { return roundCorner_; }
    void SetRoundCorner(const QSize& size) { roundCorner_ = size; }
    QSize GetInitSize() const { return initSize_; }
    void SetInitSize(const QSize& size) { initSize_ = size; }
    QSize GetMinInfo() const { return minInfo_; }
    void SetMinInfo(const QSize& size) { minInfo_ = size; }

    void AddFont(int id, const QFont& font, bool isDefault);
    QFont GetFont(int id) const;
    QFont GetDefaultFont() const { return defaultFont_; }
    // Attributes every control of `className` gets before its own.
    void SetDefaultAttributes(const QString& className,
                              const QList<QPair<QString, QString>>& attrs);
    QList<QPair<QString, QString>> GetDefaultAttributes(const QString& className) const;

    // The last mouse position over the window, in client coordinates.
    QPoint GetMousePos() const { return mousePos_; }

    // Library internals: exclusive option groups and forgetting deleted controls.
    void JoinOptionGroup(QAbstractButton* button, const QString& group);
    void ForgetControl(CControlUI* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsInWindow(const QObject* object) const;
    bool FilterKey(QObject* receiver, QKeyEvent* key);
    bool IsPassedOnFromChild(const QObject* receiver, const QKeyEvent* key) const;
    void DeliverQueued();
    void Deliver(Notification& msg);

    QPointer<QWidget> window_;
    CControlUI* root_ = nullptr;
    std::vector<INotifyUI*> notifiers_;
    std::vector<IMessageFilterUI*> filters_;
    std::deque<Notification> queued_;
    bool deliveryScheduled_ = false;
    // The key press the filters saw last and where: Qt hands an unaccepted key on to each
    // parent of its receiver in turn, and the filters see a key on its first receiver only.
    const QKeyEvent* lastKey_ = nullptr;
    quint64 lastKeyTimestamp_ = 0;
    QPointer<QObject> lastKeyReceiver_;
    QRect captionRect_;
    QMargins sizeBox_;
    QSize roundCorner_;
    QSize initSize_;
    QSize minInfo_;
    QMap<int, QFont> fonts_;
    QFont defaultFont_;
    bool hasDefaultFont_ = false;
    QHash<QString, QList<QPair<QString, QString>>> defaults_;
    QHash<QString, QButtonGroup*> groups_;
    QPoint mousePos_;
};

} // namespace nimbra::ui
