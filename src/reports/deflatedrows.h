// A sheet's rows compressed while they are written, so that closing the workbook has nothing of
// them left to compress. The rows arrive in pieces as the workbook library formats them; each
// piece is deflated (raw deflate, no header) into a temporary file at once, and the rows' CRC-32
// and length are kept. finish() ends the data byte-aligned and without a final block, so that it
// can sit between other deflated pieces of the same zip entry (see workbookpackage.h).
//
// The pieces are compressed on the writer's own thread. A worker thread beside it was tried: on
// two cores the run's threads (the fetch, the writer) already keep both busy, and the million-
// weighing demo ran no faster with it (4.98 s against 4.96 s whole, 0.2 s more CPU).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <zlib.h>

namespace r13::reports {

class DeflatedRows {
public:
    // The compression level of the rows. On the million-weighing demo's sheet of 211 MB
    // (zlib 1.2.13, CPU seconds, the output's share of the input): level 1 0.82 s 14.4 %,
    // 2 0.87 s 13.1 %, 3 1.25 s 12.3 %, 5 1.63 s 10.8 %, 6 (the library's) 2.49 s 10.6 %.
    // Level 2 costs a third of level 6 for a file a quarter larger; the CPU is what a run on a
    // busy machine waits for.
    static constexpr int kLevel = 2;

    // `fd`: an empty temporary file that the compressed rows fill from its start; it stays the
    // caller's and must outlive this object. `error`: the system's reason of the first write that
    // failed (shared with whoever reports it; set once, never cleared).
    DeflatedRows(int fd, std::shared_ptr<std::atomic<int>> error);
    ~DeflatedRows();
    DeflatedRows(const DeflatedRows &) = delete;
    DeflatedRows &operator=(const DeflatedRows &) = delete;

    // Compresses the bytes. Returns false when the rows cannot be kept (a write failed, now or
    // before): `error` says why.
    bool write(const char *data, std::size_t size) noexcept;

    // All the rows are in: flushes the compressed data to a byte boundary. Nothing may be written
    // after it.
    void finish() noexcept;
    bool finished() const { return m_finished; }

    // Once finished: the rows' CRC-32 and length, and the length of their compressed form in the
    // temporary file.
    uLong crc() const { return m_crc; }
    std::uint64_t size() const { return m_size; }
    std::uint64_t deflatedSize() const { return m_deflated; }
    int fd() const { return m_fd; }

private:
    void deflatePiece(const char *data, std::size_t size, int flush);
    void writeOut(std::size_t size);
    void fail(int err);

    int m_fd;
    std::shared_ptr<std::atomic<int>> m_error;
    z_stream m_z{};
    std::vector<unsigned char> m_out;
    uLong m_crc = 0;
    std::uint64_t m_size = 0;
    std::uint64_t m_deflated = 0;
    bool m_failed = false;  // a write failed: the rest is dropped
    bool m_finished = false;
};

} // namespace r13::reports
