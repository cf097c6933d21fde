/*
 * Runs an external program in a copy of this process's environment with the locale fixed, waits
 * for it within time limits, and hands back its standard output, with success and diagnostics
 * going out through pointers.
 */
#include "support/ToolRun.h"

#include <QProcess>

QProcessEnvironment readerEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Messages would follow LANGUAGE in any locale but C itself.
    environment.remove(QStringLiteral("LANGUAGE"));
    return environment;
}

QByteArray runTool(const QString& program, const QStringList& arguments, QString* log, bool* ok)
{
    QProcess p;
    p.setProcessEnvironment(readerEnvironment());
    p.start(program, arguments);
    *ok = false;
    // The early returns rely on ok already being false. ok is written without a check and must not
    // be null; log may be.
    if (!p.waitForStarted(30000)) {
        if (log)
            *log = program + QStringLiteral(" did not start");
        return {};
    }
    if (!p.waitForFinished(120000)) {
        // kill does not wait, so a second, shorter wait lets the child end before p is destroyed.
        p.kill();
        p.waitForFinished(5000);
        if (log)
            *log = program + QStringLiteral(" did not finish in time");
        return {};
    }
    const QByteArray out = p.readAllStandardOutput();
    if (log)
        *log = QString::fromLocal8Bit(p.readAllStandardError());
    *ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return out;
}
