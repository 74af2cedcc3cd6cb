// The SQLite functions that translated statements call, as the built-in table and the
// registration name them (see builtins.h). Each follows Oracle's rules for its function.
#pragma once

// Declares callbacks in the one signature that SQLite takes for function implementations, so
// pointers to them can stand in a single table. SQLite passes argc values in argv, and a function
// hands back its result or error through ctx, since it returns nothing. The two structs are
// declared at global scope, where sqlite3.h has them, which spares includers that header.
struct sqlite3_context;
struct sqlite3_value;

namespace r13::oracle::sqlfn {

void text(sqlite3_context *ctx, int argc, sqlite3_value **argv);
void upper(sqlite3_context *ctx, int argc, sqlite3_value **argv);
void lower(sqlite3_context *ctx, int argc, sqlite3_value **argv);
void substr(sqlite3_context *ctx, int argc, sqlite3_value **argv);
void trim(sqlite3_context *ctx, int argc, sqlite3_value **argv);
void ltrim(sqlite3_context *ctx, int argc, sqlite3_value **argv);
void rtrim(sqlite3_context *ctx, int argc, sqlite3_value **argv);
void length(sqlite3_context *ctx, int argc, sqlite3_value **argv);
void replace(sqlite3_context *ctx, int argc, sqlite3_value **argv);
void instr(sqlite3_context *ctx, int argc, sqlite3_value **argv);
void toChar(sqlite3_context *ctx, int argc, sqlite3_value **argv);
void toDate(sqlite3_context *ctx, int argc, sqlite3_value **argv);
void toNumber(sqlite3_context *ctx, int argc, sqlite3_value **argv);
// Shares its name with a C library function, as round and trunc do; the namespace keeps them
// apart.
void div(sqlite3_context *ctx, int argc, sqlite3_value **argv);
void round(sqlite3_context *ctx, int argc, sqlite3_value **argv);
void trunc(sqlite3_context *ctx, int argc, sqlite3_value **argv);
void date(sqlite3_context *ctx, int argc, sqlite3_value **argv);
void truncDate(sqlite3_context *ctx, int argc, sqlite3_value **argv);
void like(sqlite3_context *ctx, int argc, sqlite3_value **argv);
void raise(sqlite3_context *ctx, int argc, sqlite3_value **argv);

} // namespace r13::oracle::sqlfn
