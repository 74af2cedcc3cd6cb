// Reads a report template from its data file (JSON). Positions are millimetres with three
// decimals as [left, top, width, height]; fonts name a family (Arial is drawn as the
// metric-compatible Liberation Sans), a size in points and a style.
//
// The loader is strict: a band, element kind, property or group reference it does not know fails
// the load with a message that names it and where it was found, so a typing error in the file
// never passes silently as a default value.
#pragma once

#include "reportengine/reporttemplate.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace r13::reportengine {

// Throws r13::Error with the message "<source>: <what> at <path>".
std::unique_ptr<ReportTemplate> loadTemplate(const QByteArray &data, const QString &sourceName = QString());

} // namespace r13::reportengine
