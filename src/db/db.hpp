#pragma once
// The shared database layer: a pool of SQLite connections (db/pool.hpp), bound statements and
// rows read by column name (db/statements.hpp), and transactions that roll back unless committed.
// Every failure is AppError::Db.
#include "db/pool.hpp"
#include "db/statements.hpp"
