#pragma once

#include "platform/sqlite/sqlite_writer.h"

// The pages of one gathered transaction of the writers opened while it lives (0: every batch commits on
// its own; see SqliteWriter::gather): a test over a short history can have a run commit as a long one does
// with the usual size.
struct WriterTransactionPages {
    explicit WriterTransactionPages(int pages) { SqliteWriter::setPagesPerTransaction(pages); }
    ~WriterTransactionPages() { SqliteWriter::setPagesPerTransaction(was); }
    WriterTransactionPages(const WriterTransactionPages&) = delete;
    WriterTransactionPages& operator=(const WriterTransactionPages&) = delete;
    const int was = SqliteWriter::pagesPerTransaction();
};
