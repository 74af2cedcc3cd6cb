// JSON to template model, with every key checked against what the model knows.
#include "reportengine/templateloader.h"

#include "core/error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace r13::reportengine {

namespace {

// Turns one parsed JSON document into a ReportTemplate by recursive descent. report() reads
// settings, default font, bands and then groups; element() reads each band's elements and calls
// itself for children and report() again for a sub-report. A path string grows along the way, so
// fail() can say where in the tree a value was wrong. Element names, and references that cannot be
// resolved yet, collect in members shared by the outer report and its sub-reports. Use one Loader
// per load, and call checkReferences() once after the outermost report() has returned.
class Loader {
public:
    explicit Loader(QString source) : m_source(std::move(source)) {}

    // Being [[noreturn]], it lets pick() end on a call to it without a return statement.
    [[noreturn]] void fail(const QString &what, const QString &where) const
    {
        // The three values go in through one arg() call, so a "%1" inside a name taken from the
        // file stays text and is not substituted again.
        throw Error(QStringLiteral("%1: %2 at %3").arg(m_source, what, where));
    }

    // Matching is exact and case-sensitive. A missing object reaches this as an empty one and
    // passes, which is how optional parts such as "settings" and "font" may be left out.
    void checkKeys(const QJsonObject &o, const QSet<QString> &known, const QString &where) const
    {
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!known.contains(it.key()))
                fail(QStringLiteral("unknown property '%1'").arg(it.key()), where);
    }

    // A missing key arrives as an undefined value and fails here as well, so a number is mandatory
    // unless the caller first tests contains(). The string "12" is refused too, not converted.
    double number(const QJsonValue &v, const QString &where) const
    {
        if (!v.isDouble())
            fail(QStringLiteral("a number was expected"), where);
        return v.toDouble();
    }

    QColor color(const QJsonValue &v, const QString &where) const
    {
        // An explicit null means no colour and gives an invalid QColor. It has to be tested before
        // the validity check below, which would otherwise refuse it.
        if (v.isNull())
            return QColor();
        QColor c(v.toString());
        // A value that is not a string reads as empty text, which makes no valid colour, so a
        // number such as 5 ends here too.
        if (!c.isValid())
            fail(QStringLiteral("invalid colour '%1'").arg(v.toString()), where);
        return c;
    }

    // Lays the keys of o over a copy of base, so a key left out keeps the base's value. With a 10
    // pt bold base, {"size": 8} gives 8 pt bold.
    FontStyle font(const QJsonObject &o, const FontStyle &base, const QString &where) const
    {
        checkKeys(o, {"family", "size", "bold", "italic", "color"}, where);
        FontStyle f = base;
        if (o.contains("family"))
            f.family = o.value("family").toString();
        if (o.contains("size"))
            f.sizePt = number(o.value("size"), where + "/size");
        f.bold = o.value("bold").toBool(f.bold);
        f.italic = o.value("italic").toBool(f.italic);
        // The contains() test separates a missing colour, which is inherited, from a null one,
        // which replaces the inherited colour with an invalid QColor.
        if (o.contains("color"))
            f.color = color(o.value("color"), where + "/color");
        return f;
    }

    // Overwrites t in place, passing each current value as the fallback, so a missing key leaves
    // the text as it was. An empty string in the file does count as a value and blanks the text.
    void texts(const QJsonObject &o, ReportTexts &t, const QString &where) const
    {
        checkKeys(o, {"pageNumber", "laying", "finished", "cancelled", "noRows", "viewerPage"}, where);
        t.pageNumber = o.value("pageNumber").toString(t.pageNumber);
        t.laying = o.value("laying").toString(t.laying);
        t.finished = o.value("finished").toString(t.finished);
        t.cancelled = o.value("cancelled").toString(t.cancelled);
        t.noRows = o.value("noRows").toString(t.noRows);
        t.viewerPage = o.value("viewerPage").toString(t.viewerPage);
    }

    // Maps a word from the file to its enum value by exact comparison: "label" matches, "Label"
    // fails. A missing value reads as empty text, which none of the tables passed here lists, so
    // it fails too. E is deduced from the table, so callers must pass a typed QList and not a bare
    // brace list.
    template <typename E>
    E pick(const QJsonValue &v, const QList<QPair<QString, E>> &names, const QString &what, const QString &where) const
    {
        for (const auto &[n, e] : names)
            if (n == v.toString())
                return e;
        fail(QStringLiteral("unknown %1 '%2'").arg(what, v.toString()), where);
    }

    // Builds one element with its children and, for a sub-report, the whole nested template. The
    // name is read first because the path in later messages is made from it.
    std::unique_ptr<Element> element(const QJsonObject &o, const FontStyle &defaultFont, const QString &band,
                                     const QString &parentWhere)
    {
        const QString name = o.value("name").toString();
        // An unnamed element still needs a path for its own error, so "?" stands in, as in
        // "Invoice/detail/?".
        const QString where = parentWhere + "/" + (name.isEmpty() ? QStringLiteral("?") : name);
        if (name.isEmpty())
            fail(QStringLiteral("element without a name"), where);
        // Names are compared in upper case, so "Total" and "TOTAL" collide. The set is never
        // cleared between bands or sub-reports, which makes a name unique across the whole file.
        if (m_names.contains(name.toUpper()))
            fail(QStringLiteral("duplicate element '%1'").arg(name), where);
        // Entered before the children are read, so a child that repeats its parent's name is
        // caught.
        m_names.insert(name.toUpper());
        static const QList<QPair<QString, ElementKind>> kinds = {
            {"label", ElementKind::Label},       {"dataText", ElementKind::DataText},
            {"memo", ElementKind::Memo},         {"rectangle", ElementKind::Rectangle},
            {"line", ElementKind::Line},         {"image", ElementKind::Image},
            {"calc", ElementKind::Calc},         {"systemValue", ElementKind::SystemValue},
            {"region", ElementKind::Region},     {"subReport", ElementKind::SubReport}};
        auto e = std::make_unique<Element>(name, pick(o.value("kind"), kinds, QStringLiteral("element kind"), where));
        // One list covers the keys of all element kinds together. A new element property must be
        // added here as well as read below, or files that use it are refused.
        checkKeys(o,
                  {"name", "kind", "box", "visible", "text", "lines", "field", "format", "font", "align", "autoSize", "clip",
                   "wordWrap", "stretch", "keepEmptyLines", "fill", "outline", "side", "weight", "stretchWithBand",
                   "reprintOnOverflow", "tag", "calc", "resetGroup", "blankWhenZero", "value", "children",
                   "shiftRelativeTo", "report", "keepTogether"},
                  where);
        // A missing box becomes an empty array and fails the size test, so each element must give
        // its position.
        const QJsonArray box = o.value("box").toArray();
        if (box.size() != 4)
            fail(QStringLiteral("'box' must be [left, top, width, height]"), where);
        e->leftMm = number(box[0], where + "/box");
        e->topMm = number(box[1], where + "/box");
        e->widthMm = number(box[2], where + "/box");
        e->heightMm = number(box[3], where + "/box");
        e->visible = o.value("visible").toBool(true);
        e->text = o.value("text").toString();
        // An empty "lines" array still calls setLines() with an empty list, while an absent key
        // skips the call.
        if (o.contains("lines")) {
            QStringList lines;
            for (const auto &l : o.value("lines").toArray())
                lines << l.toString();
            e->setLines(lines);
        }
        e->field = o.value("field").toString();
        e->format = o.value("format").toString();
        // Starts from the report's default font, so an element states just what differs from it.
        e->font = font(o.value("font").toObject(), defaultFont, where + "/font");
        if (o.contains("align"))
            e->align = pick(o.value("align"), QList<QPair<QString, Align>>{{"left", Align::Left}, {"center", Align::Center},
                                                                           {"right", Align::Right}},
                            QStringLiteral("alignment"), where);
        e->autoSize = o.value("autoSize").toBool();
        // Clipping defaults to on for dataText and calc and to off for the other kinds; an
        // explicit "clip" overrides either default.
        const bool valueKind = e->kind() == ElementKind::DataText || e->kind() == ElementKind::Calc;
        e->clip = o.value("clip").toBool(valueKind);
        e->wordWrap = o.value("wordWrap").toBool();
        e->stretch = o.value("stretch").toBool();
        e->keepEmptyLines = o.value("keepEmptyLines").toBool(true);
        // Without the key the Element's own initial fill stays; null sets an invalid colour
        // instead.
        if (o.contains("fill"))
            e->fill = color(o.value("fill"), where + "/fill");
        e->outline = o.value("outline").toBool(true);
        if (o.contains("side"))
            e->side = pick(o.value("side"), QList<QPair<QString, LineSide>>{{"top", LineSide::Top}, {"bottom", LineSide::Bottom},
                                                                          {"left", LineSide::Left}, {"right", LineSide::Right}},
                           QStringLiteral("line side"), where);
        if (o.contains("weight"))
            e->weightPt = number(o.value("weight"), where + "/weight");
        e->stretchWithBand = o.value("stretchWithBand").toBool();
        e->reprintOnOverflow = o.value("reprintOnOverflow").toBool();
        e->tagValue = o.value("tag").toInt();
        if (o.contains("calc"))
            e->calc = pick(o.value("calc"), QList<QPair<QString, CalcKind>>{{"count", CalcKind::Count}, {"sum", CalcKind::Sum}},
                           QStringLiteral("calculation"), where);
        e->resetGroup = o.value("resetGroup").toString();
        // The group cannot be looked up yet, because report() reads groups after bands. Name and
        // path are kept for checkReferences(), so a late failure still points at the element that
        // made the reference.
        if (!e->resetGroup.isEmpty())
            m_resetRefs.append({e->resetGroup, where});
        e->blankWhenZero = o.value("blankWhenZero").toBool();
        if (o.contains("value"))
            e->systemValue = pick(o.value("value"),
                                  QList<QPair<QString, SystemValueKind>>{{"pageNumber", SystemValueKind::PageNumber},
                                                                         {"dateTime", SystemValueKind::DateTime},
                                                                         {"date", SystemValueKind::Date},
                                                                         {"time", SystemValueKind::Time}},
                                  QStringLiteral("system value"), where);
        e->shiftRelativeTo = o.value("shiftRelativeTo").toString();
        // Deferred in the same way, since the element named may come later in the file.
        if (!e->shiftRelativeTo.isEmpty())
            m_shiftRefs.append({e->shiftRelativeTo, where});
        e->keepTogether = o.value("keepTogether").toBool();
        // Children get the report's default font, not the font of the element that holds them.
        for (const auto &c : o.value("children").toArray())
            e->children.push_back(element(c.toObject(), defaultFont, band, where));
        if (e->kind() == ElementKind::SubReport) {
            // Tested explicitly because toObject() would turn a missing report into an empty
            // object, and an empty template would load without complaint.
            if (!o.value("report").isObject())
                fail(QStringLiteral("a sub-report needs its 'report'"), where);
            // The nested call runs on the same Loader, so its names and references join those of
            // the outer report.
            e->subReport = report(o.value("report").toObject(), where + "/report");
        }
        return e;
    }

    // Reads one report, outermost or nested. The order matters: the default font before the bands,
    // whose elements start from it, and the bands before the groups, which look bands up by name.
    std::unique_ptr<ReportTemplate> report(const QJsonObject &o, const QString &where)
    {
        checkKeys(o, {"name", "settings", "font", "bands", "groups"}, where);
        auto t = std::make_unique<ReportTemplate>();
        t->name = o.value("name").toString();
        const QJsonObject s = o.value("settings").toObject();
        checkKeys(s, {"paper", "margins", "unit", "pipeline", "documentName", "caption", "deviceType", "texts"}, where + "/settings");
        if (s.contains("paper")) {
            const QJsonArray p = s.value("paper").toArray();
            // There is no size test here: at() past the end of a short array gives an undefined
            // value, which number() refuses.
            t->settings.paperMm = QSizeF(number(p.at(0), where + "/settings/paper"), number(p.at(1), where + "/settings/paper"));
        }
        if (s.contains("margins")) {
            const QJsonArray m = s.value("margins").toArray();
            if (m.size() != 4)
                fail(QStringLiteral("'margins' must be [left, top, right, bottom]"), where + "/settings");
            t->settings.marginLeftMm = number(m[0], where + "/settings/margins");
            t->settings.marginTopMm = number(m[1], where + "/settings/margins");
            t->settings.marginRightMm = number(m[2], where + "/settings/margins");
            t->settings.marginBottomMm = number(m[3], where + "/settings/margins");
        }
        // The present value is passed as the fallback, so a setting left out keeps what
        // ReportSettings was constructed with; pipeline and caption become empty instead.
        t->settings.unit = s.value("unit").toString(t->settings.unit);
        t->settings.pipeline = s.value("pipeline").toString();
        t->settings.documentName = s.value("documentName").toString(t->settings.documentName);
        t->settings.caption = s.value("caption").toString();
        t->settings.deviceType = s.value("deviceType").toString(t->settings.deviceType);
        texts(s.value("texts").toObject(), t->settings.texts, where + "/settings/texts");
        // The base is a fresh FontStyle, also for a sub-report, so a nested report does not
        // inherit the outer report's font.
        const FontStyle defaultFont = font(o.value("font").toObject(), FontStyle(), where + "/font");

        static const QList<QPair<QString, BandKind>> bandKinds = {
            {"title", BandKind::Title},           {"pageHeader", BandKind::PageHeader},
            {"groupHeader", BandKind::GroupHeader}, {"detail", BandKind::Detail},
            {"groupFooter", BandKind::GroupFooter}, {"summary", BandKind::Summary},
            {"pageFooter", BandKind::PageFooter}};
        for (const auto &bv : o.value("bands").toArray()) {
            const QJsonObject bo = bv.toObject();
            auto band = std::make_unique<Band>();
            band->name = bo.value("name").toString();
            const QString bw = where + "/" + band->name;
            checkKeys(bo, {"name", "kind", "height", "visible", "grows", "group", "elements"}, bw);
            band->kind = pick(bo.value("kind"), bandKinds, QStringLiteral("band kind"), bw);
            // Height has no default; a band without one fails in number().
            band->heightMm = number(bo.value("height"), bw + "/height");
            band->visible = bo.value("visible").toBool(true);
            band->growsWithContent = bo.value("grows").toBool();
            band->group = bo.value("group").toString();
            for (const auto &ev : bo.value("elements").toArray())
                band->elements.push_back(element(ev.toObject(), defaultFont, band->name, bw));
            // Taken before the band is moved into t->bands. The move hands over ownership but
            // leaves the Band at its address, so the pointers set below stay valid.
            Band *b = band.get();
            // Fills one of the template's single-band pointers and fails if it is already set, so
            // a second "detail" band is an error reported at that second band's path.
            auto slot = [&](Band *&ptr) {
                if (ptr)
                    fail(QStringLiteral("a second band of kind '%1'").arg(bo.value("kind").toString()), bw);
                ptr = b;
            };
            switch (b->kind) {
            case BandKind::Title: slot(t->title); break;
            case BandKind::PageHeader: slot(t->pageHeader); break;
            case BandKind::Detail: slot(t->detail); break;
            case BandKind::Summary: slot(t->summary); break;
            case BandKind::PageFooter: slot(t->pageFooter); break;
            // Group headers and footers may occur many times; they are tied to their groups in the
            // loop over "groups" below.
            default: break;
            }
            t->bands.push_back(std::move(band));
        }
        for (const auto &gv : o.value("groups").toArray()) {
            const QJsonObject go = gv.toObject();
            auto g = std::make_unique<Group>();
            g->name = go.value("name").toString();
            const QString gw = where + "/groups/" + g->name;
            checkKeys(go, {"name", "breakField", "keepTogether", "reprintHeader", "newPage", "header", "footer"}, gw);
            g->breakField = go.value("breakField").toString();
            // Checked here because a missing key would otherwise pass as an empty field name.
            if (g->breakField.isEmpty())
                fail(QStringLiteral("a group needs its 'breakField'"), gw);
            g->keepTogether = go.value("keepTogether").toBool();
            g->reprintHeader = go.value("reprintHeader").toBool(true);
            g->newPage = go.value("newPage").toBool();
            // The same steps serve both ends of a group. The band must exist in this report and
            // have the matching kind: naming a detail band as "header" fails just as an unknown
            // name does.
            for (const char *key : {"header", "footer"}) {
                const QString bandName = go.value(key).toString();
                Band *b = t->findBand(bandName);
                if (!b || (b->kind != (QLatin1String(key) == QLatin1String("header") ? BandKind::GroupHeader : BandKind::GroupFooter)))
                    fail(QStringLiteral("unknown %1 band '%2'").arg(QLatin1String(key), bandName), gw);
                (QLatin1String(key) == QLatin1String("header") ? g->header : g->footer) = b;
            }
            t->groups.push_back(std::move(g));
        }
        // The check in the other direction: a group header or footer band must name a group of
        // this same report. It has to wait until the groups are read.
        for (const auto &b : t->bands)
            if ((b->kind == BandKind::GroupHeader || b->kind == BandKind::GroupFooter) && !t->findGroup(b->group))
                fail(QStringLiteral("band names unknown group '%1'").arg(b->group), where + "/" + b->name);
        return t;
    }

    // Resolves the names put aside by element(). It needs the outermost template, because the
    // lists also hold references made inside sub-reports.
    void checkReferences(const ReportTemplate &t)
    {
        for (const auto &[group, where] : m_resetRefs)
            if (!findGroupAnywhere(t, group))
                fail(QStringLiteral("unknown reset group '%1'").arg(group), where);
        for (const auto &[sibling, where] : m_shiftRefs)
            if (!t.findElement(sibling))
                fail(QStringLiteral("unknown sibling '%1'").arg(sibling), where);
    }

private:
    // Looks in the report's own groups first, then goes down into each sub-report, so a reset
    // group may belong to a different report of the same file than the element that names it.
    static bool findGroupAnywhere(const ReportTemplate &t, const QString &name)
    {
        if (t.findGroup(name))
            return true;
        for (Element *e : t.allElements())
            if (e->subReport && findGroupAnywhere(*e->subReport, name))
                return true;
        return false;
    }

    // Prefix of the messages from fail().
    QString m_source;
    // Element names seen so far, in upper case.
    QSet<QString> m_names;
    // Pairs of the name referred to and the path of the element that refers to it.
    QList<QPair<QString, QString>> m_resetRefs, m_shiftRefs;
};

} // namespace

// Parses the bytes, builds the template and then resolves references; the template is handed to
// the caller only if all three succeed. A bad number might read "template: a number was expected
// at Invoice/detail/Qty/box".
std::unique_ptr<ReportTemplate> loadTemplate(const QByteArray &data, const QString &sourceName)
{
    const QString source = sourceName.isEmpty() ? QStringLiteral("template") : sourceName;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
    if (err.error != QJsonParseError::NoError) {
        const QByteArray head = data.left(err.offset);
        const int line = head.count('\n') + 1;
        throw Error(QStringLiteral("%1: %2 at line %3").arg(source, err.errorString()).arg(line));
    }
    Loader loader(source);
    // The report's name starts the error path, with "report" in its place when the file gives
    // none.
    auto t = loader.report(doc.object(), doc.object().value("name").toString(QStringLiteral("report")));
    loader.checkReferences(*t);
    return t;
}

} // namespace r13::reportengine
