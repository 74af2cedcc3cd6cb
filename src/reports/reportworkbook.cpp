// The R13 report's workbook, written with libxlsxwriter in its constant-memory mode: every row
// is written in order and leaves memory when the next one starts.
#include "reports/reportworkbook.h"

#include "core/error.h"
#include "core/formats.h"
#include "data/talva7.h"
#include "db/clientdataset.h"
#include "db/query.h"
#include "reports/deflatedrows.h"
#include "reports/detailrows.h"
#include "reports/reportrun.h"
#include "reports/workbookpackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include <xlsxwriter.h>

namespace r13::reports {

namespace {

const char kTitle[] = "R13 - Mapeamento de Quartos Desossados";

// The header row, the detail rows, an empty row, the totals row.
constexpr int kRowsAroundData = 3;
// Widths in characters; a long status or observation wraps in its cell rather than widening the
// column past what a screen shows.
constexpr int kMaxWidth = 60;
// The buffer of a sheet's stream of rows.
constexpr std::size_t kRowFileBuffer = 256 * 1024;
// The most characters a cell holds.
constexpr int kMaxCellText = 32767;

[[noreturn]] void fail(const QString &what, lxw_error e)
{
    throw Error(QStringLiteral("Planilha: %1: %2").arg(what, QString::fromUtf8(lxw_strerror(e))));
}

void check(lxw_error e, const char *what)
{
    if (e != LXW_NO_ERROR)
        fail(QString::fromUtf8(what), e);
}

QString systemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// The library writes a sheet's rows into a temporary file as they come, and at the close copies
// them into the sheet and compresses the sheet on one thread after the last row: for a million
// weighings, seconds after the rows are in. The rows go instead through a stream of ours over the
// same file, which compresses them as they come (DeflatedRows) and, when the library reads them
// back, hands it a short marker in their place; the package is then written with the compressed
// rows where the marker is (workbookpackage.h). The library does not look at what its writes
// return either: the stream keeps the system's reason of the first write that failed ("File too
// large" under a file-size limit, "No space left on device"), shared with the Writer, which looks
// at it as it goes.
struct RowFile {
    RowFile(int fd, std::string mark, const std::shared_ptr<std::atomic<int>> &error) : rows(fd, error), marker(std::move(mark)) {}

    struct Closer {
        void operator()(FILE *f) const { std::fclose(f); }
    };
    std::unique_ptr<FILE, Closer> file;  // the library's temporary file once ours, closed after the rows' worker stops
    DeflatedRows rows;
    std::string marker;
    std::uint64_t written = 0;  // what the library wrote
    bool reading = false;       // the library has gone back to read the rows: it reads the marker
    std::size_t readAt = 0;
    FILE *stream = nullptr;  // ours, which the library writes
    bool open = false;       // and has not closed yet
};

ssize_t rowFileWrite(void *cookie, const char *data, size_t size)
{
    auto *f = static_cast<RowFile *>(cookie);
    if (f->reading || !f->rows.write(data, size))
        return -1;
    f->written += size;
    return ssize_t(size);
}

ssize_t rowFileRead(void *cookie, char *data, size_t size)
{
    auto *f = static_cast<RowFile *>(cookie);
    if (!f->reading)
        return 0;
    const std::size_t n = std::min(size, f->marker.size() - f->readAt);
    std::memcpy(data, f->marker.data() + f->readAt, n);
    f->readAt += n;
    return ssize_t(n);
}

// While the rows are written, the library only ever asks where it is; going back to the start
// means every row is in (the library reads them back once, to put the sheet together).
int rowFileSeek(void *cookie, off64_t *offset, int whence)
{
    auto *f = static_cast<RowFile *>(cookie);
    if (!f->reading && whence == SEEK_CUR && *offset == 0) {
        *offset = off64_t(f->written);
        return 0;
    }
    if (!f->reading && whence == SEEK_SET && *offset == 0) {
        f->rows.finish();
        f->reading = true;
    }
    if (!f->reading) {
        errno = EINVAL;
        return -1;
    }
    const off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off64_t(f->readAt) : off64_t(f->marker.size());
    if (*offset < -base || base + *offset > off64_t(f->marker.size())) {
        errno = EINVAL;
        return -1;
    }
    f->readAt = std::size_t(base + *offset);
    *offset = off64_t(f->readAt);
    return 0;
}

int rowFileClose(void *cookie)
{
    static_cast<RowFile *>(cookie)->open = false;
    return 0;
}

// Puts a stream of ours in the place of the sheet's file of rows (nothing is written to it yet),
// the file then being ours. Null when it cannot be made: the library's own file then serves,
// unwatched and uncompressed. The stream's functions are this library's: it must be closed before
// the module may be unloaded (see Writer::closeRowFiles()).
std::unique_ptr<RowFile> watchRowFile(lxw_worksheet *s, std::string marker, const std::shared_ptr<std::atomic<int>> &error)
{
    if (!s->optimize_tmpfile || s->file != s->optimize_tmpfile)
        return nullptr;
    auto rows = std::make_unique<RowFile>(fileno(s->optimize_tmpfile), std::move(marker), error);
    FILE *watched = fopencookie(rows.get(), "w+", cookie_io_functions_t{rowFileRead, rowFileWrite, rowFileSeek, rowFileClose});
    if (!watched)
        return nullptr;
    rows->file.reset(s->optimize_tmpfile);
    rows->stream = watched;
    rows->open = true;
    s->optimize_tmpfile = watched;
    s->file = watched;
    return rows;
}

// "A".."Z", "AA"...: the column's letters in a cell reference.
QString columnLetters(int col)
{
    QString s;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        s.prepend(QChar(u'A' + (c - 1) % 26));
    return s;
}

// Rows first..last (1-based, inclusive) of a column, "D2:D10".
QString rangeOf(int col, int first, int last)
{
    const QString c = columnLetters(col);
    return QStringLiteral("%1%2:%1%3").arg(c).arg(first).arg(last);
}

// The text as a cell can hold it: characters that XML cannot carry (control characters other
// than tab and line feed, U+FFFE, U+FFFF) left out, a carriage return read as a line break, and
// the cell's limit of characters respected.
QByteArray cellText(const QString &text)
{
    bool clean = text.size() <= kMaxCellText;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n') || u >= 0xFFFE) {
            clean = false;
            break;
        }
    }
    if (clean)
        return text.toUtf8();
    QString t;
    t.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                continue;
            t += QLatin1Char('\n');
        } else if ((u >= 0x20 || u == u'\t' || u == u'\n') && u < 0xFFFE) {
            t += text[i];
        }
    }
    if (t.size() > kMaxCellText)
        t.truncate(t[kMaxCellText - 1].isHighSurrogate() ? kMaxCellText - 1 : kMaxCellText);
    return t.toUtf8();
}

// A text a spreadsheet would take for a formula if someone typed it: written as text anyway, and
// with the text format, so editing the cell keeps it text.
bool looksLikeFormula(const QString &text)
{
    return !text.isEmpty() && (text[0] == QLatin1Char('=') || text[0] == QLatin1Char('+') ||
                               text[0] == QLatin1Char('-') || text[0] == QLatin1Char('@'));
}

// The widest line of a text, in characters.
int textWidth(const QString &text)
{
    int widest = 0;
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n')))
        widest = std::max(widest, int(line.size()));
    return widest;
}

// The characters "#,##0.000" shows for a value.
int weightWidth(double v)
{
    const int digits = v == 0 ? 1 : std::max(1, int(std::floor(std::log10(std::fabs(v)))) + 1);
    return digits + (digits - 1) / 3 + 4 + (v < 0 ? 1 : 0);
}

// The characters the general number format shows for a plain number (codes, lots, sequences):
// counted, not formatted, for whole numbers, which they nearly always are.
int numberWidth(double v)
{
    if (v == std::trunc(v) && std::fabs(v) < 1e15) {
        int digits = 1;
        for (double a = std::fabs(v); a >= 10; a /= 10)
            ++digits;
        return digits + (v < 0 ? 1 : 0);
    }
    return int(QString::number(v, 'g', 15).size());
}

// A date the workbook can show as a date: its day count is the spreadsheet's date serial from
// 1 March 1900 on (before that the two calendars differ by the spreadsheet's leap day of 1900).
bool isSheetDate(double day)
{
    return std::isfinite(day) && day >= 61 && day < 2958466;  // up to 31/12/9999
}

// A text as a cell holds it, with how it shows.
struct TextCell {
    QString text;  // kept: while a slot holds it, its storage cannot become another text's
    QByteArray utf8;
    int width = 0;
    bool multiLine = false;
    bool formulaLike = false;
};

// The text cells met lately, found by their text's storage. The rows' texts come from one pool,
// so a value that comes back row after row (a group's OP description, a band, a qualification,
// a status) is the same storage each time and is cleaned, converted and measured once instead of
// once a cell. A slot that holds another text is simply taken over.
class TextCells {
public:
    const TextCell &of(const QString &text)
    {
        TextCell &slot = m_slots[(quintptr(text.constData()) >> 4) % m_slots.size()];
        if (slot.text.constData() != text.constData() || slot.text.size() != text.size()) {
            slot.text = text;
            slot.utf8 = cellText(text);
            slot.width = textWidth(text);
            slot.multiLine = text.contains(QLatin1Char('\n'));
            slot.formulaLike = looksLikeFormula(text);
        }
        return slot;
    }

private:
    std::array<TextCell, 256> m_slots;
};

// A column of a sheet, and the widest of its values so far, in characters.
struct Column : RowColumn {
    int width = 0;
};

QList<Column> sheetColumns(const QList<RowColumn> &columns)
{
    QList<Column> out;
    for (const RowColumn &c : columns) {
        Column col;
        static_cast<RowColumn &>(col) = c;
        out << col;
    }
    return out;
}

// The workbook while it is written; owns the library's object until it is closed.
class Writer {
public:
    explicit Writer(const QString &path) : m_path(path), m_rowError(std::make_shared<std::atomic<int>>(0))
    {
        // The library writes its package into a file of ours that only this process sees (in
        // memory: it holds the sheets without their rows); close() writes the workbook from it
        // with writes of ours that say what failed. On a failed write the library prints its own
        // lines on the process's standard error, which a host of the module owns.
        m_package = ::memfd_create("r13-planilha", MFD_CLOEXEC);
        if (m_package < 0)
            m_package = ::open(QFile::encodeName(QDir::tempPath()).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_package < 0)
            throw Error(QStringLiteral("Planilha: não foi possível criar %1: %2").arg(shownName(), systemReason(errno)));
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        m_book = workbook_new_opt(("/proc/self/fd/" + QByteArray::number(m_package)).constData(), &options);
        if (!m_book) {
            ::close(m_package);
            throw Error(QStringLiteral("Planilha: não foi possível criar %1").arg(shownName()));
        }
        m_header = format([](lxw_format *f) {
            format_set_bold(f);
            format_set_bg_color(f, 0xEFEFEF);
            format_set_bottom(f, LXW_BORDER_THIN);
        });
        m_bold = format([](lxw_format *f) { format_set_bold(f); });
        m_date = format([](lxw_format *f) { format_set_num_format(f, "dd/mm/yyyy"); });
        m_dateTime = format([](lxw_format *f) { format_set_num_format(f, "dd/mm/yyyy hh:mm:ss"); });
        m_weight = format([](lxw_format *f) { format_set_num_format(f, "#,##0.000"); });
        m_weightBlankZero = format([](lxw_format *f) { format_set_num_format(f, "#,##0.000;-#,##0.000;"); });
        m_count = format([](lxw_format *f) { format_set_num_format(f, "#,##0"); });
        m_countBlankZero = format([](lxw_format *f) { format_set_num_format(f, "#,##0;-#,##0;"); });
        m_text = format([](lxw_format *f) { format_set_num_format(f, "@"); });
        m_totalWeight = format([](lxw_format *f) {
            format_set_bold(f);
            format_set_num_format(f, "#,##0.000");
        });
        m_totalCount = format([](lxw_format *f) {
            format_set_bold(f);
            format_set_num_format(f, "#,##0");
        });
        m_totalWeightBlankZero = format([](lxw_format *f) {
            format_set_bold(f);
            format_set_num_format(f, "#,##0.000;-#,##0.000;");
        });
        m_totalCountBlankZero = format([](lxw_format *f) {
            format_set_bold(f);
            format_set_num_format(f, "#,##0;-#,##0;");
        });
        m_wrapped = format([](lxw_format *f) {
            format_set_text_wrap(f);
            format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        });
        m_wrappedText = format([](lxw_format *f) {
            format_set_text_wrap(f);
            format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
            format_set_num_format(f, "@");
        });
        m_label = format([](lxw_format *f) {
            format_set_bold(f);
            format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        });
    }
    ~Writer()
    {
        if (m_book) {
            // A workbook that was not closed is freed without closing its sheets' files of rows:
            // the streams of ours are closed here instead (and kept from the library meanwhile).
            for (const RowStream &r : m_rowFiles) {
                if (r.rows->open && r.sheet->optimize_tmpfile == r.rows->stream) {
                    r.sheet->optimize_tmpfile = nullptr;
                    r.sheet->file = nullptr;
                }
            }
            lxw_workbook_free(m_book);
        }
        closeRowFiles();
        m_rowFiles.clear();
        ::close(m_package);
    }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    lxw_worksheet *addSheet(const char *name)
    {
        lxw_worksheet *s = workbook_add_worksheet(m_book, name);
        if (!s)
            throw Error(QStringLiteral("Planilha: não foi possível criar a folha %1").arg(QString::fromUtf8(name)));
        // A marker of its own for each sheet, in XML that the library's part of a sheet cannot
        // hold otherwise.
        const std::string marker = "<!--rows " + std::to_string(m_rowFiles.size() + 1) + "-->";
        if (std::unique_ptr<RowFile> rows = watchRowFile(s, marker, m_rowError))
            m_rowFiles.push_back({s, std::move(rows)});
        // The rows are written a few dozen bytes at a time: a large buffer hands them to the
        // compressor (or, unwatched, to a system call) in pieces worth the call. Nothing has been
        // written to the file yet, so its buffer can still be chosen.
        if (s->optimize_tmpfile)
            setvbuf(s->optimize_tmpfile, nullptr, _IOFBF, kRowFileBuffer);
        return s;
    }

    // Throws, naming the workbook and the system's reason, once a write of the rows has failed
    // ("File too large" under a file-size limit, "No space left on device").
    void checkWrites() const
    {
        if (const int err = m_rowError->load())
            throw Error(QStringLiteral("Planilha: não foi possível gravar %1: %2").arg(shownName(), systemReason(err)));
    }

    void setProperties(const WorkbookOrigin &origin)
    {
        const QByteArray author = cellText(origin.company);
        lxw_doc_properties p{};
        p.title = const_cast<char *>(kTitle);
        p.author = const_cast<char *>(author.constData());
        p.company = const_cast<char *>(author.constData());
        p.created = origin.emitted.isValid() ? time_t(origin.emitted.toSecsSinceEpoch()) : 0;
        check(workbook_set_properties(m_book, &p), "propriedades do documento");
    }

    void close()
    {
        checkWrites();
        lxw_workbook *book = m_book;
        m_book = nullptr;
        // Closing writes the file and frees the workbook, whatever it returns.
        const lxw_error closed = workbook_close(book);
        closeRowFiles();  // those a failed close left open
        checkWrites();  // the last rows go out as the sheet is put together
        if (closed != LXW_NO_ERROR)
            throw Error(QStringLiteral("Planilha: não foi possível gravar %1: %2")
                            .arg(shownName(), QString::fromUtf8(lxw_strerror(closed))));
        writeFile();
    }

    // --- cells -------------------------------------------------------------------------------
    void text(lxw_worksheet *s, int row, int col, const QString &value, lxw_format *f = nullptr)
    {
        if (value.isEmpty())
            return;
        if (!f && looksLikeFormula(value))
            f = m_text;
        check(worksheet_write_string(s, lxw_row_t(row), lxw_col_t(col), cellText(value).constData(), f), "texto");
    }
    void number(lxw_worksheet *s, int row, int col, double value, lxw_format *f = nullptr)
    {
        if (std::isfinite(value))
            check(worksheet_write_number(s, lxw_row_t(row), lxw_col_t(col), value, f), "número");
    }
    void formula(lxw_worksheet *s, int row, int col, const QString &formula, double value, lxw_format *f)
    {
        check(worksheet_write_formula_num(s, lxw_row_t(row), lxw_col_t(col), formula.toLatin1().constData(), f,
                                          std::isfinite(value) ? value : 0),
              "fórmula");
    }

    // Writes one value of a column; returns the number the cell holds when it holds one.
    std::optional<double> cell(lxw_worksheet *s, int row, int col, Column &c, const Variant &v)
    {
        if (v.isNullOrEmpty())
            return std::nullopt;
        const bool numeric = v.isNumeric() || v.type() == varDate;
        switch (c.kind) {
        case CellKind::Date:
        case CellKind::DateTime:
            if (numeric && isSheetDate(v.toDouble())) {
                number(s, row, col, v.toDouble(), c.kind == CellKind::Date ? m_date : m_dateTime);
                c.width = std::max(c.width, c.kind == CellKind::Date ? 10 : 19);
                return std::nullopt;
            }
            break;
        case CellKind::Number:
        case CellKind::Weight:
        case CellKind::Count:
            if (numeric && std::isfinite(v.toDouble())) {
                const double d = v.toDouble();
                lxw_format *f = nullptr;
                int width = 0;
                if (c.kind == CellKind::Weight) {
                    f = c.blankWhenZero ? m_weightBlankZero : m_weight;
                    width = weightWidth(d);
                } else if (c.kind == CellKind::Count) {
                    f = c.blankWhenZero ? m_countBlankZero : m_count;
                    width = weightWidth(d) - 4;
                } else {
                    width = numberWidth(d);
                }
                number(s, row, col, d, f);
                c.width = std::max(c.width, width);
                return d;
            }
            break;
        case CellKind::Identifier: {
            const QString t = v.toString();
            text(s, row, col, t, m_text);
            c.width = std::max(c.width, textWidth(t));
            return std::nullopt;
        }
        case CellKind::Text:
            break;
        }
        // Text, or a value of another kind than the column expects: shown as the module shows it.
        const QString t = v.type() == varDate ? formatDateTimeDefault(v.toDouble()) : v.toString();
        if (t.isEmpty())
            return std::nullopt;
        const TextCell &tc = m_texts.of(t);
        lxw_format *f = tc.multiLine ? (tc.formulaLike ? m_wrappedText : m_wrapped) : (tc.formulaLike ? m_text : nullptr);
        check(worksheet_write_string(s, lxw_row_t(row), lxw_col_t(col), tc.utf8.constData(), f), "texto");
        c.width = std::max(c.width, tc.width);
        return std::nullopt;
    }

    void header(lxw_worksheet *s, QList<Column> &columns)
    {
        for (int c = 0; c < columns.size(); ++c) {
            text(s, 0, c, columns[c].caption, m_header);
            columns[c].width = std::max(columns[c].width, textWidth(columns[c].caption) + 1);  // bold
        }
        worksheet_freeze_panes(s, 1, 0);
    }

    void fitWidths(lxw_worksheet *s, const QList<Column> &columns)
    {
        for (int c = 0; c < columns.size(); ++c)
            check(worksheet_set_column(s, lxw_col_t(c), lxw_col_t(c), std::min(columns[c].width, kMaxWidth) + 2, nullptr),
                  "largura de coluna");
    }

    lxw_format *m_header, *m_bold, *m_date, *m_dateTime, *m_weight, *m_weightBlankZero, *m_count, *m_countBlankZero,
        *m_text, *m_totalWeight, *m_totalCount, *m_totalWeightBlankZero, *m_totalCountBlankZero, *m_wrapped, *m_wrappedText, *m_label;

private:
    template <typename Set>
    lxw_format *format(Set set)
    {
        lxw_format *f = workbook_add_format(m_book);
        if (!f)
            throw Error(QStringLiteral("Planilha: sem memória para os formatos"));
        set(f);
        return f;
    }

    // The name of the file in messages: the folder it is made in is a private temporary one.
    QString shownName() const { return QFileInfo(m_path).fileName(); }

    // The workbook's file: the library's package with each sheet's compressed rows in place of
    // the marker the library read instead of them.
    void writeFile()
    {
        std::vector<SheetRowsMark> marks;
        for (const RowStream &r : m_rowFiles)
            if (r.rows->reading && r.rows->readAt == r.rows->marker.size())
                marks.push_back({r.rows->marker, &r.rows->rows});
        const QByteArray name = QFile::encodeName(m_path);
        const int out = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
        if (out < 0)
            throw Error(QStringLiteral("Planilha: não foi possível gravar %1: %2").arg(shownName(), systemReason(errno)));
        QString failed = repackWorkbook(m_package, out, marks);
        if (::close(out) != 0 && failed.isEmpty())
            failed = systemReason(errno);
        if (!failed.isEmpty())
            throw Error(QStringLiteral("Planilha: não foi possível gravar %1: %2").arg(shownName(), failed));
    }

    // Closes the streams of rows still open (the library closes them when it closes the workbook);
    // their rows stay until the Writer goes.
    void closeRowFiles()
    {
        for (const RowStream &r : m_rowFiles)
            if (r.rows->open)
                std::fclose(r.rows->stream);
    }

    struct RowStream {
        lxw_worksheet *sheet;  // valid while the workbook is
        std::unique_ptr<RowFile> rows;
    };
    std::vector<RowStream> m_rowFiles;
    QString m_path;
    int m_package = -1;
    std::shared_ptr<std::atomic<int>> m_rowError;
    lxw_workbook *m_book = nullptr;
    TextCells m_texts;
};

// A sum of weights as its column shows it: at three decimals. Added up in binary, a sum of
// weights of three decimals carries noise in its last digits (288055.4260000003), which a person
// reading the cell's value would see.
double atWeightDecimals(double sum)
{
    return std::round(sum * 1000) / 1000;
}

// "Mapeamento": one row per report row as it arrives, the filter over them, the totals.
WorkbookSummary writeDetailSheet(Writer &book, DetailRows &rows, const std::function<void(int)> &rowsWritten)
{
    QList<Column> columns = sheetColumns(rows.columns());
    const int weightColumn = rows.weightColumn();
    constexpr int kCountColumn = DetailRows::kCountColumn;
    WorkbookSummary summary;
    summary.weightShown = weightColumn >= 0;
    lxw_worksheet *sheet = book.addSheet("Mapeamento");
    book.header(sheet, columns);
    int n = 0;
    double weight = 0;
    const int maxRows = ReportWorkbook::maxRows();
    for (; rows.rowReady(n); ++n) {
        if (n >= maxRows)
            throw Error(QStringLiteral("O relatório tem mais de %1 linhas, o limite de uma planilha; restrinja os filtros.")
                            .arg(formatFloat(QStringLiteral("#,0"), maxRows)));
        const int row = n + 1;
        // A write that failed stops the run at once, not after the last of a million rows.
        if ((n & 1023) == 0)
            book.checkWrites();
        for (int c = 0; c < columns.size(); ++c)
            book.cell(sheet, row, c, columns[c], rows.value(n, c));
        // The page's sum: every weight that is there, shown or not.
        const Variant w = rows.weight(n);
        if (!w.isNullOrEmpty())
            weight += w.toDouble();
    }
    weight = atWeightDecimals(weight);
    summary.rows = n;
    summary.weight = weight;
    if (rowsWritten)
        rowsWritten(n);
    // In constant-memory mode a range may not end above the row being written: the filter is set
    // while the last data row is still the current one.
    check(worksheet_autofilter(sheet, 0, 0, lxw_row_t(n), lxw_col_t(columns.size() - 1)), "filtro");
    // Totals after an empty row; the ranges take that row in, so they are ranges even with no rows.
    const int totalRow = n + 2;
    book.text(sheet, totalRow, 0, QStringLiteral("Total Geral"), book.m_bold);
    book.formula(sheet, totalRow, kCountColumn,
                 QStringLiteral("SUBTOTAL(103,%1)").arg(rangeOf(kCountColumn, 2, n + 2)), n, book.m_totalCount);
    if (weightColumn >= 0)
        book.formula(sheet, totalRow, weightColumn,
                     QStringLiteral("SUBTOTAL(109,%1)").arg(rangeOf(weightColumn, 2, n + 2)), weight, book.m_totalWeight);
    columns[kCountColumn].width = std::max(columns[kCountColumn].width, weightWidth(n) - 4);
    if (weightColumn >= 0)
        columns[weightColumn].width = std::max(columns[weightColumn].width, weightWidth(weight));
    book.fitWidths(sheet, columns);
    return summary;
}

// "Legenda", when the page prints the legend box: its rows and a total of each column. Returns
// whether it was written.
bool writeLegendSheet(Writer &book, DetailRows &rows)
{
    if (!rows.legendShown())
        return false;
    const db::ClientDataSet &legend = rows.legend();
    QList<Column> lc = sheetColumns(rows.legendColumns());
    lxw_worksheet *ls = book.addSheet("Legenda");
    book.header(ls, lc);
    std::vector<double> sums(std::size_t(lc.size()), 0.0);
    const int m = legend.recordCount();
    for (int i = 0; i < m; ++i)
        for (int c = 0; c < lc.size(); ++c)
            if (const auto v = book.cell(ls, i + 1, c, lc[c], legend.valueAt(i, lc[c].field)))
                sums[std::size_t(c)] += *v;
    const int legendTotal = m + 2;
    book.text(ls, legendTotal, 0, QStringLiteral("Total"), book.m_bold);
    for (int c = 1; c < lc.size(); ++c) {
        const bool isWeight = lc[c].kind == CellKind::Weight;
        if (isWeight)
            sums[std::size_t(c)] = atWeightDecimals(sums[std::size_t(c)]);
        lxw_format *f = isWeight ? (lc[c].blankWhenZero ? book.m_totalWeightBlankZero : book.m_totalWeight)
                                 : (lc[c].blankWhenZero ? book.m_totalCountBlankZero : book.m_totalCount);
        book.formula(ls, legendTotal, c, QStringLiteral("SUM(%1)").arg(rangeOf(c, 2, m + 2)), sums[std::size_t(c)], f);
        lc[c].width = std::max(lc[c].width, weightWidth(sums[std::size_t(c)]));
    }
    book.fitWidths(ls, lc);
    return true;
}

// "Filtros": the run's filters, then who emitted it, when, and how many rows.
void writeFiltersSheet(Writer &book, DetailRows &rows, const WorkbookOrigin &origin, int count)
{
    lxw_worksheet *fs = book.addSheet("Filtros");
    QList<Column> fc = sheetColumns({{QStringLiteral("Filtro")}, {QStringLiteral("Valor")}});
    book.header(fs, fc);
    int r = 1;
    for (const auto &[caption, value] : rows.filters()) {
        book.text(fs, r, 0, caption, book.m_label);
        fc[0].width = std::max(fc[0].width, textWidth(caption) + 1);
        const bool multiLine = value.contains(QLatin1Char('\n'));
        book.text(fs, r, 1, value, multiLine ? (looksLikeFormula(value) ? book.m_wrappedText : book.m_wrapped) : nullptr);
        fc[1].width = std::max(fc[1].width, textWidth(value));
        ++r;
    }
    ++r;
    book.text(fs, r, 0, QStringLiteral("Empresa"), book.m_label);
    book.text(fs, r++, 1, origin.company);
    book.text(fs, r, 0, QStringLiteral("Usuário"), book.m_label);
    book.text(fs, r++, 1, origin.user);
    book.text(fs, r, 0, QStringLiteral("Emissão"), book.m_label);
    book.number(fs, r++, 1, roundToSecond(fromQDateTime(origin.emitted)), book.m_dateTime);
    book.text(fs, r, 0, QStringLiteral("Registros"), book.m_label);
    book.number(fs, r++, 1, count, book.m_count);
    fc[1].width = std::max({fc[1].width, textWidth(origin.company), textWidth(origin.user), 19});
    book.fitWidths(fs, fc);
}

} // namespace

WorkbookOrigin WorkbookOrigin::ofSession(db::Connection &c)
{
    WorkbookOrigin o;
    o.emitted = QDateTime::currentDateTime();
    double company = 0;
    {
        db::Query q(c, QStringLiteral("OrigemPlanilha"));
        q.setSql(QStringLiteral("SELECT USER USUARIO, TALVA.PKG_TALVA.GET_EMPRESA EMPRESA FROM DUAL"));
        q.open();
        o.user = q.fieldByName(QStringLiteral("USUARIO")).asString().trimmed();
        company = q.fieldByName(QStringLiteral("EMPRESA")).asFloat();
    }
    o.company = formatFloatGeneral(company);
    // The company's name is not among the columns every plant database is known to have: without
    // it the code alone names the company.
    try {
        const Variant name = data::BuscaValorCampo(c, QStringLiteral("TALVA_FIS.EMPRESA"), QStringLiteral("RAZAO_SOCIAL"),
                                                   QStringLiteral("CODIGO_EMPRESA"), QString(), Variant::fromDouble(company));
        if (!name.isNullOrEmpty() && !name.toString().trimmed().isEmpty())
            o.company += QStringLiteral(" - ") + name.toString().trimmed();
    } catch (const DatabaseError &) {
    }
    return o;
}

ReportWorkbook::ReportWorkbook(ReportRun &run) : m_run(run) {}

int ReportWorkbook::maxRows()
{
    return LXW_ROW_MAX - kRowsAroundData;
}

WorkbookSummary ReportWorkbook::write(const QString &path)
{
    return write(path, WorkbookOrigin());
}

WorkbookSummary ReportWorkbook::write(const QString &path, const WorkbookOrigin &givenOrigin)
{
    DetailRows rows(m_run);
    Writer book(path);
    WorkbookSummary summary = writeDetailSheet(book, rows, m_rowsWritten);
    summary.legend = writeLegendSheet(book, rows);
    const WorkbookOrigin origin = givenOrigin.emitted.isValid() ? givenOrigin : WorkbookOrigin::ofSession(m_run.connection());
    writeFiltersSheet(book, rows, origin, summary.rows);

    book.setProperties(origin);
    book.close();
    return summary;
}

} // namespace r13::reports
