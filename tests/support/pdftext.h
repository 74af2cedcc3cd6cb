// The text of a PDF as poppler's pdftotext reads it, layout kept so that the words of one caption
// stay on one line: what a test compares with what a person would read on the page.
#pragma once

#include "childoutput.h"

#include <QString>

namespace r13::test {

inline QString pdfText(const QString &path)
{
    return QString::fromUtf8(
        childOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}).out);
}

} // namespace r13::test
