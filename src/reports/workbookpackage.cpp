/*
 * Copies a zip package from one file descriptor to another and swaps each marker for rows that are
 * already deflated. Repacker::run opens both ends through minizip, which does its I/O through the
 * fd functions on an FdStream, then hands the entries one by one to copyEntry. That either passes
 * the compressed bytes through or builds a sheet from three deflated pieces. The marks already
 * used are kept in m_placed, and run fails if one is left over. A failed step returns false up to
 * run, where reason() turns the stream's saved error into text.
 */
#include "reports/workbookpackage.h"

#include "reports/deflatedrows.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unistd.h>

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

namespace r13::reports {

namespace {

// The most a sheet's text around its marker can be: the library's part of a sheet (its
// dimensions, panes, columns, filter, margins) is a few kilobytes. A larger sheet has its rows in
// it and is copied as it is.
constexpr ZPOS64_T kMaxSheetFrame = 1 << 20;
// The pieces copied from one file into the other.
constexpr std::size_t kCopyBuffer = 1 << 20;
// Sizes from here on need the zip64 fields.
constexpr ZPOS64_T kZip64From = 0xffffffffu;

// minizip's file functions over a file descriptor of ours, keeping the system's reason of the
// first read or write that failed (its own functions keep none).
struct FdStream {
    int fd;
    int error = 0;

    void failed(int err)
    {
        if (!error)
            error = err;
    }
};

// Returns the FdStream that functionsOf put in opaque, so minizip passes it to the other functions
// as the stream. The path is ignored, since the descriptor is already open.
voidpf ZCALLBACK fdOpen(voidpf opaque, const void *, int)
{
    return opaque;
}

uLong ZCALLBACK fdRead(voidpf, voidpf stream, void *buf, uLong size)
{
    auto *s = static_cast<FdStream *>(stream);
    uLong done = 0;
    // A read may give fewer bytes than asked, so it is repeated until the buffer is full or the
    // file ends. An end of file gives a short count with no error recorded.
    while (done < size) {
        const ssize_t n = ::read(s->fd, static_cast<char *>(buf) + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            s->failed(errno);
        if (n <= 0)
            break;
        done += uLong(n);
    }
    return done;
}

uLong ZCALLBACK fdWrite(voidpf, voidpf stream, const void *buf, uLong size)
{
    auto *s = static_cast<FdStream *>(stream);
    uLong done = 0;
    while (done < size) {
        const ssize_t n = ::write(s->fd, static_cast<const char *>(buf) + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 does not set errno, so EIO stands in to keep the failure from
            // passing without a reason.
            s->failed(n < 0 ? errno : EIO);
            break;
        }
        done += uLong(n);
    }
    return done;
}

ZPOS64_T ZCALLBACK fdTell(voidpf, voidpf stream)
{
    auto *s = static_cast<FdStream *>(stream);
    const off_t at = ::lseek(s->fd, 0, SEEK_CUR);
    if (at < 0)
        s->failed(errno);
    return ZPOS64_T(at);
}

long ZCALLBACK fdSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto *s = static_cast<FdStream *>(stream);
    const int whence = origin == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END : SEEK_SET;
    if (::lseek(s->fd, off_t(offset), whence) < 0) {
        s->failed(errno);
        return -1;
    }
    return 0;
}

int ZCALLBACK fdClose(voidpf, voidpf)
{
    return 0;  // the descriptors stay their owners'
}

int ZCALLBACK fdError(voidpf, voidpf stream)
{
    return static_cast<FdStream *>(stream)->error;
}

zlib_filefunc64_def functionsOf(FdStream &s)
{
    zlib_filefunc64_def f{};
    f.zopen64_file = fdOpen;
    f.zread_file = fdRead;
    f.zwrite_file = fdWrite;
    f.ztell64_file = fdTell;
    f.zseek64_file = fdSeek;
    f.zclose_file = fdClose;
    f.zerror_file = fdError;
    // Only the address is kept, so the FdStream must outlive the minizip handle opened with these
    // functions.
    f.opaque = &s;
    return f;
}

// `text` deflated alone (raw, no header), ended by `flush`.
std::string deflated(std::string_view text, int flush)
{
    z_stream z{};
    // Negative window bits ask for raw deflate data, the form a zip entry holds.
    if (deflateInit2(&z, DeflatedRows::kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    std::string out(deflateBound(&z, uLong(text.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    z.avail_in = uInt(text.size());
    std::size_t have = 0;
    do {
        if (have == out.size())
            out.resize(out.size() * 2);
        z.next_out = reinterpret_cast<Bytef *>(out.data() + have);
        z.avail_out = uInt(out.size() - have);
        deflate(&z, flush);
        // An output buffer filled to the end may mean that zlib still holds data, so the loop goes
        // on, with the buffer doubled, until a call leaves room over.
        have = out.size() - z.avail_out;
    } while (z.avail_in > 0 || z.avail_out == 0);
    deflateEnd(&z);
    out.resize(have);
    return out;
}

// An entry's name, dates and attributes as the package stores them.
struct Entry {
    char name[512];
    unz_file_info64 info;
    zip_fileinfo zi;
};

class Repacker {
public:
    // The marks are kept by reference and must live as long as this object.
    Repacker(int from, int to, const std::vector<SheetRowsMark> &marks) : m_src{from}, m_dst{to}, m_marks(marks)
    {
        m_placed.assign(marks.size(), false);
        m_buffer.resize(kCopyBuffer);
    }
    // Closes the handles that an early return in run left open. The descriptors themselves are not
    // closed, as fdClose does nothing.
    ~Repacker()
    {
        if (m_out)
            zipClose(m_out, nullptr);
        if (m_in)
            unzClose(m_in);
    }

    QString run()
    {
        zlib_filefunc64_def in = functionsOf(m_src), out = functionsOf(m_dst);
        m_in = unzOpen2_64("", &in);
        if (!m_in)
            return reason();
        m_out = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &out);
        if (!m_out)
            return reason();
        for (int at = unzGoToFirstFile(m_in); at != UNZ_END_OF_LIST_OF_FILE; at = unzGoToNextFile(m_in))
            if (at != UNZ_OK || !copyEntry())
                return reason();
        // A marker that was never found means rows missing from the file, so the copy fails even
        // though each entry was written.
        for (const bool placed : m_placed)
            if (!placed)
                return unexpected();
        // Closing writes the zip's central directory, so a write can still fail here. The handle
        // is cleared at once to keep the destructor from closing it again.
        const int closed = zipClose(m_out, nullptr);
        m_out = nullptr;
        return closed == ZIP_OK && !m_dst.error ? QString() : reason();
    }

private:
    bool copyEntry()
    {
        Entry e{};
        if (unzGetCurrentFileInfo64(m_in, &e.info, e.name, sizeof e.name, nullptr, 0, nullptr, 0) != UNZ_OK)
            return false;
        const tm_unz &d = e.info.tmu_date;
        e.zi.tmz_date = tm_zip{d.tm_sec, d.tm_min, d.tm_hour, d.tm_mday, d.tm_mon, d.tm_year};
        e.zi.dosDate = e.info.dosDate;
        e.zi.internal_fa = e.info.internal_fa;
        e.zi.external_fa = e.info.external_fa;
        const std::string_view name(e.name);
        // A sheet of exactly 1048576 bytes is still searched. The limit also keeps the size within
        // the int and unsigned conversions of readEntry and deflated.
        if (name.starts_with("xl/worksheets/") && name.ends_with(".xml") && e.info.uncompressed_size <= kMaxSheetFrame) {
            std::string text;
            if (!readEntry(e, text))
                return false;
            for (std::size_t i = 0; i < m_marks.size(); ++i) {
                const std::size_t at = text.find(m_marks[i].marker);
                // A sheet takes the rows of one mark, the first in order that is found and not yet
                // placed. Another mark in the same sheet stays unplaced and makes run fail.
                if (at != std::string::npos && !m_placed[i]) {
                    m_placed[i] = true;
                    return writeSheet(e, std::string_view(text).substr(0, at),
                                      std::string_view(text).substr(at + m_marks[i].marker.size()), *m_marks[i].rows);
                }
            }
        }
        return copyStored(e);
    }

    bool readEntry(const Entry &e, std::string &text)
    {
        if (unzOpenCurrentFile(m_in) != UNZ_OK)
            return false;
        text.resize(std::size_t(e.info.uncompressed_size));
        // An empty entry skips the read and counts as 0 bytes. A short or failed read gives a
        // count that differs from the text's size and is refused below.
        const int n = text.empty() ? 0 : unzReadCurrentFile(m_in, text.data(), unsigned(text.size()));
        // Closing checks the CRC of what was read.
        return unzCloseCurrentFile(m_in) == UNZ_OK && n == int(text.size());
    }

    // The entry's compressed data, copied as it is.
    bool copyStored(const Entry &e)
    {
        int method = 0, level = 0;
        // The last argument asks for raw access: the reads give the compressed bytes, and method
        // and level are filled in for the new entry.
        if (unzOpenCurrentFile2(m_in, &method, &level, 1) != UNZ_OK)
            return false;
        // Decided before any data is written, because the entry's local header comes first in the
        // file.
        const bool zip64 = e.info.uncompressed_size >= kZip64From || e.info.compressed_size >= kZip64From;
        bool ok = zipOpenNewFileInZip2_64(m_out, e.name, &e.zi, nullptr, 0, nullptr, 0, nullptr, method, level, 1, zip64) == ZIP_OK;
        int n = 0;
        while (ok && (n = unzReadCurrentFile(m_in, m_buffer.data(), unsigned(m_buffer.size()))) > 0)
            ok = zipWriteInFileInZip(m_out, m_buffer.data(), unsigned(n)) == ZIP_OK;
        // The input entry is closed whatever happened before. Only n == 0 is the proper end, since
        // a negative n is a read error.
        ok = unzCloseCurrentFile(m_in) == UNZ_OK && ok && n == 0;
        // In raw mode minizip does not see the plain data, so the uncompressed size and CRC are
        // taken from the source entry.
        return zipCloseFileInZipRaw64(m_out, e.info.uncompressed_size, e.info.crc) == ZIP_OK && ok;
    }

    // The sheet's text before the marker, then the rows, then the text after it: each piece
    // deflated on its own (a piece's matches never reach into another's), the first two ended on
    // a byte boundary, the last with the final block.
    bool writeSheet(const Entry &e, std::string_view head, std::string_view tail, const DeflatedRows &rows)
    {
        const std::string headData = deflated(head, Z_SYNC_FLUSH), tailData = deflated(tail, Z_FINISH);
        const ZPOS64_T size = head.size() + rows.size() + tail.size();
        const ZPOS64_T compressed = headData.size() + rows.deflatedSize() + tailData.size();
        uLong crc = crc32_z(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(head.data()), head.size());
        // The CRC of two joined pieces follows from their two CRCs and the second one's length, so
        // the rows need not be inflated or read again for it.
        crc = crc32_combine64(crc, rows.crc(), z_off64_t(rows.size()));
        crc = crc32_combine64(crc, crc32_z(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(tail.data()), tail.size()),
                              z_off64_t(tail.size()));
        const bool zip64 = size >= kZip64From || compressed >= kZip64From;
        bool ok = zipOpenNewFileInZip2_64(m_out, e.name, &e.zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, DeflatedRows::kLevel,
                                          1, zip64) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(m_out, headData.data(), unsigned(headData.size())) == ZIP_OK;
        for (std::uint64_t at = 0; ok && at < rows.deflatedSize();) {
            // Reads at an explicit offset and leaves the descriptor's own position alone. With
            // 2500000 bytes of rows and full reads, the pieces are 1048576, 1048576 and 402848
            // bytes.
            const ssize_t n = ::pread(rows.fd(), m_buffer.data(), std::size_t(std::min<std::uint64_t>(m_buffer.size(), rows.deflatedSize() - at)),
                                      off_t(at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // The rows are input, so their error goes to the source stream. Ending before
                // deflatedSize() bytes counts as EIO.
                m_src.failed(n < 0 ? errno : EIO);
                ok = false;
            } else {
                ok = zipWriteInFileInZip(m_out, m_buffer.data(), unsigned(n)) == ZIP_OK;
                at += std::uint64_t(n);
            }
        }
        ok = ok && zipWriteInFileInZip(m_out, tailData.data(), unsigned(tailData.size())) == ZIP_OK;
        return zipCloseFileInZipRaw64(m_out, size, crc) == ZIP_OK && ok;
    }

    QString reason() const
    {
        // An output error wins over an input one. With neither, minizip itself refused something,
        // and the package is reported as unexpected.
        if (const int err = m_dst.error ? m_dst.error : m_src.error)
            return QString::fromLocal8Bit(std::strerror(err));
        return unexpected();
    }

    static QString unexpected() { return QStringLiteral("o pacote da planilha não está como esperado"); }

    FdStream m_src, m_dst;
    const std::vector<SheetRowsMark> &m_marks;
    // Runs parallel to m_marks: true once that mark's rows have been assigned to a sheet.
    std::vector<bool> m_placed;
    std::vector<char> m_buffer;
    unzFile m_in = nullptr;
    zipFile m_out = nullptr;
};

} // namespace

QString repackWorkbook(int from, int to, const std::vector<SheetRowsMark> &marks)
{
    // The temporary is destroyed after the result is built, so the minizip handles are closed by
    // the time the caller gets it.
    return Repacker(from, to, marks).run();
}

} // namespace r13::reports
