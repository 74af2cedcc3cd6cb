// Writes a new plant database under a temporary name beside its final path and renames it into
// place only when complete, so an interrupted or failed build never leaves a half-written file
// under the final name. Internal header.
#pragma once

#include "core/outputfile.h"

#include <QString>
#include <memory>

struct sqlite3;

namespace r13::plantdb::detail {

class FileBuilder {
public:
    // Creates the temporary file (in a private folder beside path, see r13::OutputFile); throws
    // DatabaseError naming path when it cannot be written.
    explicit FileBuilder(const QString &path);
    // Removes the temporary file unless finish() succeeded.
    ~FileBuilder();
    FileBuilder(const FileBuilder &) = delete;
    FileBuilder &operator=(const FileBuilder &) = delete;

    sqlite3 *db() const { return m_db; }
    // Closes the database and renames the file over path (replacing a file already there, whose
    // -wal and -shm go first: SQLite would otherwise apply the old log to the new file).
    void finish();

private:
    std::unique_ptr<OutputFile> m_output;
    QString m_path, m_temp;
    sqlite3 *m_db = nullptr;
};

} // namespace r13::plantdb::detail
