#include "UiThread.h"

#include <QCoreApplication>
#include <QThread>

namespace nimbra::ui {

bool IsUiThread() {
    return QCoreApplication::instance() != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

void RunOnUiThread(const std::function<void()>& task) {
    if (IsUiThread() || QCoreApplication::instance() == nullptr) {
        task();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), task, Qt::BlockingQueuedConnection);
}

} // namespace nimbra::ui
