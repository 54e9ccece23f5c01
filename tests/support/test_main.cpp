#include "core/process_exit.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

int main(int argc, char **argv)
{
    merrow::leaveOpenSslStateToProcessExit();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // CTest runs test processes side by side: each gets a home folder of its own, so the files one
    // test writes (store, logs, sockets) are never touched by another. Child processes a test
    // starts inherit it and share their parent's files.
    std::unique_ptr<QTemporaryDir> home;
    if (qEnvironmentVariableIsEmpty("MERROW_TEST_HOME")) {
        home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/merrow-test-home-XXXXXX"));
        if (home->isValid()) {
            qputenv("HOME", home->path().toLocal8Bit());
            qputenv("MERROW_TEST_HOME", home->path().toLocal8Bit());
        }
    }
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Quendrova");
    QCoreApplication::setApplicationName("merrow-desk-tests");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
