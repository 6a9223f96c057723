#pragma once
// Runs a program to its end, for tests that check what a process does: its
// exit code (-1 when it crashed or did not end within the time), standard
// output and standard error.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <string>

namespace test_support {

struct ProcessOutcome {
    int code = -1;
    std::string out, err;
};

inline ProcessOutcome RunProcess(const QString& program, const QStringList& args,
                                 const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                                 int timeoutMs = 60000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    ProcessOutcome o;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return o;
    }
    o.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    o.out = p.readAllStandardOutput().toStdString();
    o.err = p.readAllStandardError().toStdString();
    return o;
}

} // namespace test_support
