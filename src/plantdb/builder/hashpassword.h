// Making the stored password hashes of new users and of the role (passwordhash.h says the form).
#pragma once

#include <QString>

namespace r13::plantdb {

// A new stored hash of password with a fresh random salt (iterations <= 0: the default).
QString hashPassword(const QString &password, int iterations = 0);

} // namespace r13::plantdb
