#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace nimbra::app {

// Keeps a second copy of the program from running: a lock file named "Nimbra.exe.lock" in the
// user's runtime folder, held while the program runs. A lock left by a copy that died (its
// process is gone) is taken over, so a crash never blocks the next start.
class SingleInstance {
public:
    // `folder` empty: the user's runtime folder (XDG_RUNTIME_DIR).
    explicit SingleInstance(const QString& folder = {});
    // True when this copy now holds the lock; false when another running copy holds it.
    bool TryAcquire();
    QString LockPath() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

} // namespace nimbra::app
