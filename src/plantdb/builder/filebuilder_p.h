// Writes a new plant database under a temporary name beside its final path and renames it into
// place only when complete, so an interrupted or failed build never leaves a half-written file
// under the final name. Internal header.
#pragma once

#include <QString>

struct sqlite3;

namespace r13::plantdb::detail {

class FileBuilder {
public:
    // Creates the temporary file; throws DatabaseError naming path when the folder is not writable.
    explicit FileBuilder(const QString &path);
    // Removes the temporary file unless finish() succeeded.
    ~FileBuilder();
    FileBuilder(const FileBuilder &) = delete;
    FileBuilder &operator=(const FileBuilder &) = delete;

    sqlite3 *db() const { return m_db; }
    // Closes the database and renames the file over path (replacing a file already there).
    void finish();

private:
    QString m_path, m_temp;
    sqlite3 *m_db = nullptr;
    bool m_done = false;
};

} // namespace r13::plantdb::detail
