/*
 * Runs the demo peer as a child process and talks to it through pipes: call() writes a text line
 * to its standard input, and what it prints goes line by line to this process's output and then to
 * onLine. The QProcess exists only from start() to stop(), so the other methods take a null one as
 * not running.
 */
#include "support/demo_peer_process.h"

#include "support/child_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>
#include <stdexcept>

namespace merrow::test {

QString DemoPeerProcess::binary()
{
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("merrow-demo-peer"));
    return QFile::exists(program) ? program : QString();
}

DemoPeerProcess::DemoPeerProcess(Settings settings) : m_settings(std::move(settings))
{}

DemoPeerProcess::~DemoPeerProcess()
{
    stop();
}

void DemoPeerProcess::start()
{
    const QString program = binary();
    if (program.isEmpty())
        throw std::runtime_error("merrow-demo-peer is not built");
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // One signal may bring several lines or part of one: the loop takes the whole lines and leaves
    // the rest buffered until its newline comes.
    QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, m_process.get(), [this] {
        while (m_process->canReadLine()) {
            const QByteArray line = m_process->readLine();
            std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
            std::fflush(stdout);
            if (onLine)
                onLine(line.trimmed());
        }
    });
    // setProcessEnvironment() replaces the whole set, so the password is added to a copy of this
    // process's own variables.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MERROW_DEMO_PEER_PASSWORD"), m_settings.password);
    m_process->setProcessEnvironment(environment);
    endWithParent(*m_process);
    m_process->start(program,
                     {QStringLiteral("--server"), m_settings.serverUrl, QStringLiteral("--login"), m_settings.login,
                      QStringLiteral("--ca"), m_settings.caPath});
    if (!m_process->waitForStarted(5000))
        throw std::runtime_error("merrow-demo-peer did not start: " + m_process->errorString().toStdString());
}

void DemoPeerProcess::stop()
{
    if (!m_process)
        return;
    stopChild(*m_process);
    m_process.reset();
}

bool DemoPeerProcess::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

qint64 DemoPeerProcess::pid() const
{
    return m_process ? m_process->processId() : 0;
}

bool DemoPeerProcess::call(const QString &login)
{
    // The peer splits a line at spaces and takes exactly two words: "101-201" goes out as "call
    // 101-201", while "101 201" is refused here.
    static const QRegularExpression oneWord(QStringLiteral("^[^\\s]+$"));
    if (!isRunning() || !oneWord.match(login).hasMatch())
        return false;
    const QByteArray command = "call " + login.toUtf8() + '\n';
    // True means the command was queued for the pipe, not that the call was placed.
    return m_process->write(command) == command.size();
}

} // namespace merrow::test
