// The text of a PDF as poppler's pdftotext reads it, layout kept so that the words of one caption
// stay on one line: what a test compares with what a person would read on the page.
#pragma once

#include <QProcess>
#include <QString>

namespace r13::test {

inline QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace r13::test
