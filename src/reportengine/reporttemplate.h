// The report template as a model: report settings, bands, groups and their elements, loaded
// from a data file (see templateloader.h) and shaped by callers between and during runs.
//
// Positions are stored in millimetres. A caller working in the report's unit (the inch) uses
// Element::left()/setLeft() and width()/setWidth(); everything else reads the millimetre fields.
// A change made to an element holds until it is changed again, across runs.
#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace r13::reportengine {

class ReportTemplate;

enum class ElementKind { Label, DataText, Memo, Rectangle, Line, Image, Calc, SystemValue, Region, SubReport };
enum class Align { Left, Center, Right };
enum class LineSide { Top, Bottom, Left, Right };
enum class CalcKind { Count, Sum };
enum class SystemValueKind { PageNumber, DateTime, Date, Time };
enum class BandKind { Title, PageHeader, GroupHeader, Detail, GroupFooter, Summary, PageFooter };

constexpr double kMmPerInch = 25.4;

struct FontStyle {
    QString family = QStringLiteral("Liberation Sans");
    double sizePt = 8;
    bool bold = false;
    bool italic = false;
    QColor color = Qt::black;
};

class Element {
public:
    Element(QString name, ElementKind kind) : m_name(std::move(name)), m_kind(kind) {}

    const QString &name() const { return m_name; }
    ElementKind kind() const { return m_kind; }

    // Runtime-changeable properties (the report's unit for positions is the inch).
    bool isVisible() const { return visible; }
    void setVisible(bool v) { visible = v; }
    double left() const { return leftMm / kMmPerInch; }
    void setLeft(double inches) { leftMm = inches * kMmPerInch; }
    double width() const { return widthMm / kMmPerInch; }
    void setWidth(double inches) { widthMm = inches * kMmPerInch; }
    const QString &caption() const { return text; }
    void setCaption(const QString &c) { text = c; }
    // Memo text: the lines joined with line feeds; setLines keeps every line, blank ones included.
    QStringList lines() const { return text.split(QLatin1Char('\n')); }
    void setLines(const QStringList &l) { text = l.join(QLatin1Char('\n')); }
    const QImage &picture() const { return image; }
    void setPicture(const QImage &p) { image = p; }
    int tag() const { return tagValue; }
    void setTag(int t) { tagValue = t; }

    // Design data (millimetres; top is relative to the band).
    double leftMm = 0, topMm = 0, widthMm = 0, heightMm = 0;
    bool visible = true;
    QString text;            // label caption or memo text
    QString field;           // data field (data text, memo, calc, image from data)
    QString format;          // display format for numbers ("#,0.000;-#,0.000") or dates
    FontStyle font;
    Align align = Align::Left;
    // Sized to its text: the aligned edge stays where it is (the right edge for right-aligned
    // text, the centre for centred text, the left edge otherwise).
    bool autoSize = false;
    // A single-line text wider than its box is cut at the box. Data and calculated values clip
    // by default (their width is the designer's budget for any value); design-time captions do
    // not, since they were sized with the design tool's own, slightly narrower, screen metrics.
    bool clip = false;
    bool wordWrap = false;   // memo: wraps at word boundaries
    bool stretch = false;    // memo or region grows with its content; the band grows with it
    bool keepEmptyLines = true;
    // Rectangle: fill (invalid colour: none) and outline.
    QColor fill = Qt::white;
    bool outline = true;
    // Line.
    LineSide side = LineSide::Top;
    double weightPt = 1;
    bool stretchWithBand = false;  // takes the band's height as the band grows
    bool reprintOnOverflow = false;
    // Image.
    QImage image;
    int tagValue = 0;
    // Calculated value.
    CalcKind calc = CalcKind::Count;
    QString resetGroup;      // empty: the whole report
    bool blankWhenZero = false;
    // System value.
    SystemValueKind systemValue = SystemValueKind::PageNumber;
    // Region: the elements it holds (positions relative to the band, like its own).
    std::vector<std::unique_ptr<Element>> children;
    // Region or any element: placed below this sibling at the design distance.
    QString shiftRelativeTo;
    // Sub-report.
    std::unique_ptr<ReportTemplate> subReport;
    bool keepTogether = false;

private:
    QString m_name;
    ElementKind m_kind;
};

struct Band {
    QString name;
    BandKind kind = BandKind::Detail;
    double heightMm = 0;
    bool visible = true;
    bool growsWithContent = false;  // dynamic height: the lowest printed element decides it
    QString group;                  // owning group for group header and footer bands
    std::vector<std::unique_ptr<Element>> elements;  // drawing order
};

struct Group {
    QString name;
    QString breakField;
    bool keepTogether = false;
    bool reprintHeader = true;  // header printed again on each page the group continues on
    bool newPage = false;
    Band *header = nullptr;
    Band *footer = nullptr;
};

// The words the engine prints and shows, in the report's language ("%1" and "%2" are numbers).
struct ReportTexts {
    QString pageNumber = QStringLiteral("Page %1");              // page-number system value
    QString laying = QStringLiteral("Generating page %1...");    // status while a screen run lays out
    QString finished = QStringLiteral("%1 page(s)");             // status when it has ended
    QString cancelled = QStringLiteral("Cancelled");
    QString noRows = QStringLiteral("No rows matched the filters");  // status when a run found no rows
    QString viewerPage = QStringLiteral("Page %1 of %2");        // viewer status: page shown, pages so far
};

// A count (pages, rows) as the texts above show it to a person: with the thousands separators
// of the module's format settings, as every other number on screen ("Página 390 de 1.763").
QString countText(qint64 n);

struct ReportSettings {
    QSizeF paperMm{210, 297};
    double marginLeftMm = 6.35, marginTopMm = 6.35, marginRightMm = 6.35, marginBottomMm = 6.35;
    QString unit = QStringLiteral("inch");
    QString pipeline;        // main data pipeline name
    QString documentName = QStringLiteral("Report");  // the suggested file names
    // The report's caption: what a PDF's Title and a print job are called. Empty: documentName.
    QString caption;
    QString displayCaption() const { return caption.isEmpty() ? documentName : caption; }
    QString deviceType = QStringLiteral("Screen");  // kept as the template file says; each caller picks its output
    ReportTexts texts;
    double printableWidthMm() const { return paperMm.width() - marginLeftMm - marginRightMm; }
    double printableHeightMm() const { return paperMm.height() - marginTopMm - marginBottomMm; }
};

class ReportTemplate {
public:
    QString name;
    ReportSettings settings;
    // Bands by kind; at most one of each but group bands. Missing bands are null.
    Band *title = nullptr, *pageHeader = nullptr, *detail = nullptr, *summary = nullptr, *pageFooter = nullptr;
    std::vector<std::unique_ptr<Band>> bands;   // owns every band
    std::vector<std::unique_ptr<Group>> groups; // outermost first

    // Lookups by name (including elements of regions and sub-reports); null when absent.
    Element *findElement(const QString &name) const;
    Band *findBand(const QString &name) const;
    Group *findGroup(const QString &name) const;
    // Every element, depth first, sub-reports included.
    std::vector<Element *> allElements() const;
};

} // namespace r13::reportengine
