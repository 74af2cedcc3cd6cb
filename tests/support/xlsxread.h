// A workbook as an independent reader sees it: Debian's python3-openpyxl (through
// /usr/bin/python3, which has Debian's modules) reads the file and xlsxread.py hands back sheets,
// cells, types, number formats, formulas and their stored values as JSON.
#pragma once

#include "childoutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace r13::test {

// {"title", "creator", "sheets": [{"name", "freeze", "autofilter", "widths", "rows": [[cell]]}]},
// a cell being {"type": n|s|d|f, "value", "formula", "format", "bold"}. Empty object on failure
// (a part that does not read back whole included), with the reader's complaint in *error.
inline QJsonObject readXlsx(const QString &path, QString *error = nullptr)
{
    const ChildOutput r = childOutput(QStringLiteral("/usr/bin/python3"), {QStringLiteral(R13_XLSXREAD), path});
    if (r.exitCode != 0) {
        if (error)
            *error = r.started ? QString::fromUtf8(r.err) : QStringLiteral("/usr/bin/python3 did not start");
        return {};
    }
    return QJsonDocument::fromJson(r.out).object();
}

// A sheet of readXlsx()'s answer by name; empty when there is none.
inline QJsonObject sheetOf(const QJsonObject &book, const QString &name)
{
    for (const QJsonValue s : book.value(QStringLiteral("sheets")).toArray())
        if (s.toObject().value(QStringLiteral("name")).toString() == name)
            return s.toObject();
    return {};
}

} // namespace r13::test
