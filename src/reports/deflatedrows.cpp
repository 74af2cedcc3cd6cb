#include "reports/deflatedrows.h"

#include <cerrno>
#include <new>
#include <unistd.h>

namespace r13::reports {

namespace {

// The compressed output is written out in pieces of this size.
constexpr std::size_t kOutBuffer = 64 * 1024;

} // namespace

DeflatedRows::DeflatedRows(int fd, std::shared_ptr<std::atomic<int>> error) : m_fd(fd), m_error(std::move(error))
{
    // Raw deflate (negative window bits): the zip entry carries the data without zlib's header.
    if (deflateInit2(&m_z, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    m_crc = crc32(0, nullptr, 0);
    m_out.resize(kOutBuffer);
}

DeflatedRows::~DeflatedRows()
{
    deflateEnd(&m_z);
}

bool DeflatedRows::write(const char *data, std::size_t size) noexcept
{
    if (m_finished || m_error->load())
        return false;
    deflatePiece(data, size, Z_NO_FLUSH);
    return !m_failed;
}

void DeflatedRows::finish() noexcept
{
    if (m_finished)
        return;
    // An empty stored block: the data ends on a byte boundary with no final block, and the
    // decoder needs nothing of it to read what follows.
    deflatePiece(nullptr, 0, Z_SYNC_FLUSH);
    m_finished = true;
}

void DeflatedRows::deflatePiece(const char *data, std::size_t size, int flush)
{
    if (m_failed)
        return;
    if (size > 0)
        m_crc = crc32_z(m_crc, reinterpret_cast<const Bytef *>(data), size);
    m_size += size;
    m_z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    m_z.avail_in = uInt(size);  // a piece is the library's buffer, far below 4 GB
    // Deflate leaves input unread only when its output is full, and with a flush it may hold
    // output back until it has room: it is called until it leaves room to spare.
    do {
        m_z.next_out = m_out.data();
        m_z.avail_out = uInt(m_out.size());
        deflate(&m_z, flush);
        writeOut(m_out.size() - m_z.avail_out);
    } while (!m_failed && (m_z.avail_in > 0 || m_z.avail_out == 0));
}

void DeflatedRows::writeOut(std::size_t size)
{
    std::size_t done = 0;
    while (done < size && !m_failed) {
        const ssize_t n = ::write(m_fd, m_out.data() + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(n < 0 ? errno : EIO);
        else
            done += std::size_t(n);
    }
    m_deflated += done;
}

void DeflatedRows::fail(int err)
{
    m_failed = true;
    int expected = 0;
    m_error->compare_exchange_strong(expected, err);
}

} // namespace r13::reports
