#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace merrow::test {

// A program of the build folder, which holds the test executables one or two levels down
// (tests/, tests/<area>/); an empty text when it was not built.
inline QString builtProgram(const QString &name)
{
    QDir dir(QCoreApplication::applicationDirPath());
    for (int up = 0; up < 2 && dir.cdUp(); ++up) {
        if (QFile::exists(dir.filePath(name)))
            return dir.filePath(name);
    }
    return {};
}

// The built program, or an empty text when it was not built.
inline QString programPath()
{
    return builtProgram(QStringLiteral("merrow-desk"));
}

// merrow-fake-service, or an empty text when it was not built.
inline QString fakeServicePath()
{
    return builtProgram(QStringLiteral("merrow-fake-service"));
}

// Folders of the test's own for a started program: its home (store, settings) and its runtime folder
// (the single-instance socket). Tests that share them with the test process say so.
struct ProgramHome {
    QTemporaryDir runtime;
    QTemporaryDir home;

    QString dataFolder() const { return home.filePath(QStringLiteral("data/Quendrova/merrow-desk")); }

    // A stage file whose every outside address is 127.0.0.1 where nothing listens (port 1): the
    // program starts as in production and reaches nothing beyond this machine (no DNS either).
    QString loopbackStageFile() const
    {
        const QString path = home.filePath(QStringLiteral("loopback-stage.json"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(R"({"apiBaseUrl":"https://127.0.0.1:1","wssHost":"127.0.0.1","wssNotificationPort":1,)"
                       R"("wssMessengerPort":1,"siteUrl":"https://127.0.0.1:1","webAppUrl":"https://127.0.0.1:1",)"
                       R"("reportsUrl":"https://127.0.0.1:1/","serviceStunServer":"","publicStunServers":[],)"
                       R"("sipDomain":"127.0.0.1","sipRealm":"127.0.0.1","sipPort":1,"iceLoopbackCandidates":true})");
        return path;
    }

    // The environment that points the program at these folders, offscreen, on the loopback stage.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("MERROW_STAGE_FILE"), loopbackStageFile());
        return env;
    }
};

} // namespace merrow::test
