// A sheet's rows compressed while they are written, so that closing the workbook has nothing of
// them left to compress. The rows arrive in chunks as the workbook library formats them; a worker
// thread deflates each chunk beside the writer (raw deflate, no header) into a temporary file and
// keeps their CRC-32 and length. finish() ends the data byte-aligned and without a final block,
// so the result can sit between other deflated pieces of the same zip entry (see
// workbookpackage.h).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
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

    // `fd`: an empty temporary file that the compressed rows are written into, at its current
    // offset; it stays the caller's and must outlive this object. `error`: the system's reason of
    // the first write that failed (shared with whoever reports it; set once, never cleared).
    DeflatedRows(int fd, std::shared_ptr<std::atomic<int>> error);
    ~DeflatedRows();
    DeflatedRows(const DeflatedRows &) = delete;
    DeflatedRows &operator=(const DeflatedRows &) = delete;

    // Takes a copy of the bytes and returns while they are compressed. Returns false when the
    // rows cannot be kept (a write failed before, or no memory): `error` says why.
    bool write(const char *data, std::size_t size) noexcept;

    // All the rows are in: waits for the worker and flushes the compressed data to a byte
    // boundary. Nothing may be written after it.
    void finish() noexcept;
    bool finished() const { return m_finished; }

    // Once finished: the rows' CRC-32 and length, and the length of their compressed form, which
    // fills the temporary file from where it stood.
    uLong crc() const { return m_crc; }
    std::uint64_t size() const { return m_size; }
    std::uint64_t deflatedSize() const { return m_deflated; }
    int fd() const { return m_fd; }

private:
    void work();
    void deflateChunk(const char *data, std::size_t size, int flush);
    void writeOut(std::size_t size);
    void fail(int err);
    void stopWorker() noexcept;

    int m_fd;
    std::shared_ptr<std::atomic<int>> m_error;
    z_stream m_z{};
    bool m_zReady = false;
    std::vector<unsigned char> m_out;
    uLong m_crc = 0;
    std::uint64_t m_size = 0;
    std::uint64_t m_deflated = 0;
    std::atomic<bool> m_failed = false;  // a write failed: the rest is dropped
    bool m_finished = false;
    bool m_inline = false;  // the rows are compressed by the writer's thread

    // The chunk handed to the worker: the writer fills the next one in the library's own buffer
    // meanwhile, and waits only if the worker has not finished the previous chunk.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<char> m_chunk;
    bool m_chunkFull = false;
    bool m_stop = false;
    std::thread m_worker;
};

} // namespace r13::reports
