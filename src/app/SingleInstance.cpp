#include "SingleInstance.h"

#include <QDir>
#include <QStandardPaths>

namespace nimbra::app {

SingleInstance::SingleInstance(const QString& folder) {
    const QString base = folder.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                             : folder;
    path_ = QDir(base).filePath(QStringLiteral("Nimbra.exe.lock"));
}

bool SingleInstance::TryAcquire() {
    lock_ = std::make_unique<QLockFile>(path_);
    // Only a lock whose process has gone counts as stale, however old it is.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        return true;
    }
    lock_.reset();
    return false;
}

} // namespace nimbra::app
