#pragma once
// What desktop-file-validate says about a desktop entry file: its complaints
// (errors, and warnings when asked), one per line; empty when it has none.
// The validator's own hints are not complaints.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

namespace test_support {

inline std::string DesktopValidatorComplaints(const std::string& path, bool warningsToo)
{
    QProcess p;
    p.start(QStringLiteral("desktop-file-validate"), {QString::fromStdString(path)});
    if (!p.waitForStarted(20000) || !p.waitForFinished(20000))
        return "desktop-file-validate did not run";
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    QStringList complaints;
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("error:")) ||
            (warningsToo && line.contains(QStringLiteral("warning:"))))
            complaints << line;
    if (complaints.isEmpty() && (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0))
        complaints << QStringLiteral("desktop-file-validate failed: ") + out;
    return complaints.join(QLatin1Char('\n')).toStdString();
}

} // namespace test_support
