// One copy of the program at a time, and never blocked by a copy that died.

#include "SingleInstance.h"

#include "QtPaths.h"
#include "TempDir.h"

#include <QString>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nimbra::app {
namespace {

using nimbra::test::QPath;

TEST(SingleInstanceTest, ASecondCopyIsRefusedUntilTheFirstHasEnded) {
    nimbra::test::TempDir dir;
    auto first = std::make_unique<SingleInstance>(QPath(dir.path()));
    ASSERT_TRUE(first->TryAcquire());
    EXPECT_TRUE(first->LockPath().endsWith(QStringLiteral("/Nimbra.exe.lock")));
    SingleInstance second(QPath(dir.path()));
    EXPECT_FALSE(second.TryAcquire());
    first.reset();
    EXPECT_TRUE(second.TryAcquire());
}

TEST(SingleInstanceTest, ALockLeftByACopyThatDiedIsTakenOver) {
    nimbra::test::TempDir dir;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A copy that takes the lock and dies without giving it back.
        SingleInstance crashed(QPath(dir.path()));
        _exit(crashed.TryAcquire() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    SingleInstance next(QPath(dir.path()));
    EXPECT_TRUE(next.TryAcquire());
}

} // namespace
} // namespace nimbra::app
