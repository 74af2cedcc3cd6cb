// Name lookups over the template model, and the text of a count.
#include "reportengine/reporttemplate.h"

#include "core/formats.h"

namespace r13::reportengine {

QString countText(qint64 n)
{
    return formatFloat(QStringLiteral("#,0"), double(n));
}

namespace {
void collect(const std::vector<std::unique_ptr<Element>> &elements, std::vector<Element *> &out)
{
    for (const auto &e : elements) {
        out.push_back(e.get());
        collect(e->children, out);
        if (e->subReport) {
            for (const auto &b : e->subReport->bands)
                collect(b->elements, out);
        }
    }
}

// The first element of that name in the order collect() lists them. Names are compared without
// regard to case, one UTF-16 unit for one, so a name of another length is passed over at once.
Element *find(const std::vector<std::unique_ptr<Element>> &elements, const QString &name)
{
    for (const auto &e : elements) {
        if (e->name().size() == name.size() && e->name().compare(name, Qt::CaseInsensitive) == 0)
            return e.get();
        if (Element *child = find(e->children, name))
            return child;
        if (e->subReport) {
            for (const auto &b : e->subReport->bands)
                if (Element *inner = find(b->elements, name))
                    return inner;
        }
    }
    return nullptr;
}
} // namespace

std::vector<Element *> ReportTemplate::allElements() const
{
    std::vector<Element *> out;
    for (const auto &b : bands)
        collect(b->elements, out);
    return out;
}

Element *ReportTemplate::findElement(const QString &name) const
{
    // Asked by a report's handlers on every page: no list of all elements is made for it.
    for (const auto &b : bands)
        if (Element *e = find(b->elements, name))
            return e;
    return nullptr;
}

Band *ReportTemplate::findBand(const QString &name) const
{
    for (const auto &b : bands) {
        if (b->name.compare(name, Qt::CaseInsensitive) == 0)
            return b.get();
    }
    // Bands of sub-reports.
    for (Element *e : allElements())
        if (e->subReport)
            if (Band *b = e->subReport->findBand(name))
                return b;
    return nullptr;
}

Group *ReportTemplate::findGroup(const QString &name) const
{
    for (const auto &g : groups)
        if (g->name.compare(name, Qt::CaseInsensitive) == 0)
            return g.get();
    return nullptr;
}

} // namespace r13::reportengine
