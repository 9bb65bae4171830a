#pragma once

#include <sqlite3.h>

#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <atomic>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

// How many pages the rows a change touched occupy, with their index entries: the least a change of
// them must write. `before` keeps a copy of every table's rows and where its b-trees' leaves lie; `after`
// finds the rows whose content (all but the local row id and the record id) is new or gone, places each
// in the leaf that holds it in each b-tree (the table's, by row id, and every index's, by its key): the
// gone ones before the change, the new ones after; and counts the distinct leaf pages. A row rewritten
// unchanged is no change. Read on a connection of its own; the copy lies in a temporary file. With
// QUARN_BENCH_CHANGED_TABLES set, each table's new and gone rows are written to stderr.
//
// An estimate at the leaf level: index entries that sit in interior pages (about one in a leaf's number
// of entries) are placed by the leaves' counts alone, and expression indexes are left out.
class ChangedPages {
  public:
    explicit ChangedPages(const QString& recordsFile) {
        if (sqlite3_open_v2(recordsFile.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw std::runtime_error("the records file did not open");
        sqlite3_busy_timeout(m_db, 10000);
        exec("ATTACH '" + m_dir.filePath(QStringLiteral("snap.db")).toStdString() + "' AS snap");
        exec("PRAGMA snap.journal_mode=OFF; PRAGMA snap.synchronous=OFF");
        m_pageSize = std::stoll(one("PRAGMA main.page_size"));
    }
    ~ChangedPages() { sqlite3_close_v2(m_db); }
    ChangedPages(const ChangedPages&) = delete;
    ChangedPages& operator=(const ChangedPages&) = delete;

    long long pageSize() const { return m_pageSize; }

    void before() {
        m_tables.clear();
        rows("SELECT name FROM main.sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' "
             "AND sql NOT LIKE '%WITHOUT ROWID%'",
             [&](sqlite3_stmt* s) { m_tables.push_back(text(s, 0)); });
        for (const std::string& table : m_tables) {
            exec("DROP TABLE IF EXISTS snap." + quoted(table));
            exec("CREATE TABLE snap." + quoted(table) + " AS SELECT rowid AS _r, * FROM main." + quoted(table));
            for (const Tree& tree : trees(table))
                m_leavesBefore[tree.name] = leaves(tree.name);
        }
    }

    // The rows changed since `before` and the distinct leaf pages they occupy, before and after.
    struct Figures {
        long long rows = 0;
        long long pages = 0;
    };
    Figures after() {
        Figures figures;
        for (const std::string& table : m_tables) {
            const std::string q = quoted(table);
            // A row's content without its local row id and its record id: a row deleted and written
            // again unchanged is no change, and one whose fields changed is.
            std::string key;
            rows("SELECT name FROM pragma_table_info('" + table + "') WHERE name NOT IN ('_local_id', 'id')",
                 [&](sqlite3_stmt* s) { key += (key.empty() ? "" : " || '|' || ") + ("quote(" + quoted(text(s, 0)) + ")"); });
            if (key.empty())
                continue;
            exec("DROP TABLE IF EXISTS snap.came; CREATE TABLE snap.came (_r INTEGER PRIMARY KEY)");
            exec("DROP TABLE IF EXISTS snap.gone; CREATE TABLE snap.gone (_r INTEGER PRIMARY KEY)");
            exec("INSERT INTO snap.came SELECT rowid FROM main." + q + " WHERE " + key + " NOT IN (SELECT " + key +
                 " FROM snap." + q + ")");
            exec("INSERT INTO snap.gone SELECT _r FROM snap." + q + " WHERE " + key + " NOT IN (SELECT " + key +
                 " FROM main." + q + ")");
            const long long came = std::stoll(one("SELECT COUNT(*) FROM snap.came"));
            const long long gone = std::stoll(one("SELECT COUNT(*) FROM snap.gone"));
            figures.rows += std::max(came, gone);
            if (std::getenv("QUARN_BENCH_CHANGED_TABLES") && came + gone)
                std::fprintf(stderr, "changed rows of %s: %lld new, %lld gone\n", table.c_str(), came, gone);
            if (came + gone == 0)
                continue;
            for (const Tree& tree : trees(table)) {
                if (!tree.orderable)
                    continue;
                std::set<long long> pages;
                placeIn(pages, m_leavesBefore[tree.name], "snap." + q, tree, "snap.gone");
                placeIn(pages, leaves(tree.name), "(SELECT rowid AS _r, * FROM main." + q + ")", tree, "snap.came");
                figures.pages += static_cast<long long>(pages.size());
            }
        }
        return figures;
    }

    // Which b-tree each page of the file belongs to now (by its table's or index's name).
    std::map<unsigned, std::string> treeOfPages() {
        std::map<unsigned, std::string> trees;
        rows("SELECT pageno, name FROM dbstat('main')",
             [&](sqlite3_stmt* s) { trees[unsigned(sqlite3_column_int64(s, 0))] = text(s, 1); });
        return trees;
    }

  private:
    struct Leaf {
        long long page;
        long long cells;
    };
    struct Tree {
        std::string name;
        std::string order;  // the b-tree's key order, over a row source with `_r` for the row id
        std::string filter; // a partial index's condition
        bool orderable = true;
    };

    static std::string quoted(const std::string& name) { return "\"" + name + "\""; }
    static std::string text(sqlite3_stmt* s, int column) {
        const auto* t = sqlite3_column_text(s, column);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    }

    void exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "failed";
            sqlite3_free(error);
            throw std::runtime_error(message + ": " + sql);
        }
    }
    void rows(const std::string& sql, const std::function<void(sqlite3_stmt*)>& each) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + ": " + sql);
        while (sqlite3_step(s) == SQLITE_ROW)
            each(s);
        sqlite3_finalize(s);
    }
    std::string one(const std::string& sql) {
        std::string value;
        rows(sql, [&](sqlite3_stmt* s) { value = text(s, 0); });
        return value;
    }

    std::vector<Tree> trees(const std::string& table) {
        std::vector<Tree> found{{table, "_r", {}, true}};
        std::vector<std::pair<std::string, std::string>> indexes;
        rows("SELECT name, COALESCE(sql, '') FROM main.sqlite_master WHERE type='index' AND tbl_name='" + table +
                 "'",
             [&](sqlite3_stmt* s) { indexes.emplace_back(text(s, 0), text(s, 1)); });
        for (const auto& [name, sql] : indexes) {
            Tree tree{name, {}, {}, true};
            rows("SELECT cid, name, \"desc\", coll FROM pragma_index_xinfo('" + name + "') WHERE key = 1",
                 [&](sqlite3_stmt* s) {
                     if (sqlite3_column_int(s, 0) < 0) {
                         tree.orderable = false;
                         return;
                     }
                     tree.order += quoted(text(s, 1)) + " COLLATE " + text(s, 3) +
                                   (sqlite3_column_int(s, 2) ? " DESC, " : ", ");
                 });
            tree.order += "_r";
            const auto where = sql.rfind(" WHERE ");
            if (where != std::string::npos)
                tree.filter = " WHERE " + sql.substr(where + 7);
            found.push_back(tree);
        }
        return found;
    }

    std::vector<Leaf> leaves(const std::string& tree) {
        std::vector<Leaf> found;
        rows("SELECT pageno, ncell FROM dbstat('main') WHERE name='" + tree + "' AND pagetype='leaf' ORDER BY path",
             [&](sqlite3_stmt* s) { found.push_back({sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1)}); });
        return found;
    }

    // Each changed row's place in the tree's order over `source`, mapped to the leaf that holds it.
    void placeIn(std::set<long long>& pages, const std::vector<Leaf>& leaves, const std::string& source,
                 const Tree& tree, const std::string& changed) {
        std::vector<long long> ends;
        long long total = 0;
        for (const Leaf& leaf : leaves)
            ends.push_back(total += leaf.cells);
        if (ends.empty())
            return;
        rows("SELECT place FROM (SELECT _r, ROW_NUMBER() OVER (ORDER BY " + tree.order + ") - 1 AS place FROM " +
                 source + " AS t" + tree.filter + ") WHERE _r IN (SELECT _r FROM " + changed + ")",
             [&](sqlite3_stmt* s) {
                 const long long place = sqlite3_column_int64(s, 0);
                 const auto at = std::upper_bound(ends.begin(), ends.end(), place) - ends.begin();
                 pages.insert(leaves[std::size_t(std::min<long long>(at, static_cast<long long>(leaves.size()) - 1))].page);
             });
    }

    QTemporaryDir m_dir;
    sqlite3* m_db = nullptr;
    long long m_pageSize = 4096;
    std::vector<std::string> m_tables;
    std::map<std::string, std::vector<Leaf>> m_leavesBefore;
};

// The pages the offline queue's jobs occupy: the jobs stored since the object was made (the growth of
// the table's AUTOINCREMENT sequence) times the bytes one job holds in the queue's file, its row and its
// index entries (dbstat: the bytes used on the leaves and overflow pages of the table and its indexes over
// the jobs present, read every 100 ms on a thread of its own over a read-only connection, from the read
// with the most jobs), over the page size. The jobs come and go: this is the least their writes take.
class QueuedJobPages {
  public:
    explicit QueuedJobPages(const QString& queueFile) {
        if (sqlite3_open_v2(queueFile.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK)
            throw std::runtime_error("the queue's file did not open");
        sqlite3_busy_timeout(m_db, 1000);
        m_first = sequence();
        m_thread = std::thread([this] { run(); });
    }
    ~QueuedJobPages() {
        m_stop = true;
        m_thread.join();
        sqlite3_close_v2(m_db);
    }
    QueuedJobPages(const QueuedJobPages&) = delete;
    QueuedJobPages& operator=(const QueuedJobPages&) = delete;

    long long jobs() const { return sequence() - m_first; }
    long long pages(long long pageSize) const {
        std::lock_guard lock(m_mutex);
        const double perJob = m_rows ? double(m_bytes) / double(m_rows) : 0;
        return static_cast<long long>(double(jobs()) * perJob / double(pageSize) + 0.999);
    }

  private:
    // The first column of the first row of each statement in `sql`, in order; -1 where there is none.
    std::vector<long long> read(const char* sql) const {
        std::vector<long long> values;
        for (const char* rest = sql; rest && *rest;) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(m_db, rest, -1, &statement, &rest) != SQLITE_OK)
                break;
            values.push_back(statement && sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1);
            sqlite3_finalize(statement);
        }
        return values;
    }
    long long sequence() const {
        const std::vector<long long> seq = read("SELECT seq FROM sqlite_sequence WHERE name = 'HttpJobs'");
        return seq.empty() ? 0 : std::max(0LL, seq.front());
    }
    void run() {
        while (!m_stop) {
            // Both in one snapshot.
            const std::vector<long long> read = this->read(
                "BEGIN; SELECT COUNT(*) FROM HttpJobs; SELECT SUM(pgsize - unused) FROM dbstat('main') WHERE "
                "pagetype != 'internal' AND name IN (SELECT name FROM sqlite_master WHERE tbl_name = 'HttpJobs'); "
                "COMMIT;");
            if (!sqlite3_get_autocommit(m_db))
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); // a read cut short holds no snapshot
            if (read.size() == 4) {
                std::lock_guard lock(m_mutex);
                if (read[1] > m_rows && read[2] > 0)
                    std::tie(m_rows, m_bytes) = std::pair(read[1], read[2]);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    sqlite3* m_db = nullptr;
    long long m_first = 0;
    mutable std::mutex m_mutex;
    long long m_rows = 0;
    long long m_bytes = 0;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};
