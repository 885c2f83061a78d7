// The SQL news source. Queries run on the reading threads; the reconnect thread builds a new
// connection on its own and swaps it in under the connection lock.
#include "news/internal/news_db_handler.h"

#include <array>

#include "base/lock.h"
#include "news/internal/news_headlines.h"
#include "news/internal/news_log.h"
#include "platform/sys/sync.h"
#include "platform/sys/thread.h"

// Held by shared pointer from both the handler and the reconnect thread, so a thread that outlives
// the handler still has a valid lock and events.
struct CNewsDBHandler::State {
    // Guards db, connection, thread and started. Held for a whole query, never while opening.
    qvb::CriticalSection lock;
    // Null before the first Connect and while Connect is opening; a failed open leaves an object
    // that is present but closed. IsOpen treats the two cases differently.
    std::unique_ptr<CADODatabase> db;
    std::string connection;
    std::unique_ptr<qvp::Thread> thread;
    // Set when the reconnect thread is started and taken back only if that start fails, so a
    // handler has at most one such thread.
    bool started = false;

    std::atomic<bool> stop{true};
    std::atomic<unsigned> reconnects{0};
    qvp::Event stop_event{true, false};
    // Set by IsOpen when it finds the connection closed and the thread already started; wakes the
    // thread from its wait after a successful reconnect.
    qvp::Event resume{false, false};
};

namespace {

// Also bounds the destructor's join: 3 * 1000 + 5000 = 8000 ms.
constexpr long kConnectTimeoutSeconds = 3;
constexpr uint32_t kRetryMs = 1000;
// Between clauses, as the news database's texts have always been laid out.
const char* const kGap = " \t\t\t\t\t\t\t\t ";

// Returns an object even when the open failed, so that callers can read the error text from it;
// they must test IsOpen themselves.
std::unique_ptr<CADODatabase> open_database(const std::string& connection) {
    auto db = std::make_unique<CADODatabase>();
    db->SetConnectionString(connection);
    db->SetConnectionTimeout(kConnectTimeoutSeconds);
    db->Open();
    return db;
}

NewsSqlDialect dialect_of(const CADODatabase& db) {
    return db.GetDbmsName() == "SQLite" ? NewsSqlDialect::Limit : NewsSqlDialect::Top;
}

// The row limit goes either here, as "select top 100 ", or at the very end of the statement, where
// finish adds "limit 100". Both places must test the same dialect.
std::string select_head(NewsSqlDialect dialect, uint32_t row_limit) {
    return dialect == NewsSqlDialect::Top ? NewsFormat("select top %u ", row_limit) : std::string("select ");
}

// The joins, the key condition, the caller's condition and the order, for main table A.
CNewsQuery finish(NewsSqlDialect dialect, uint32_t row_limit, std::string sql, const std::string& condition,
                  std::vector<CADOParameter> params) {
    sql += kGap;
    // B comes in through a left join, but this condition fails when its columns are null, so rows
    // without a headline are dropped. The other joined tables are not tested here and may have no
    // match.
    sql += "where A.[Date]=B.[Date] and A.[SequenceNo]=B.[SequenceNo]";
    // The condition continues the where clause above, so a caller's text has to begin with "and".
    if (!condition.empty()) {
        sql += kGap;
        sql += condition;
    }
    sql += kGap;
    sql += "order by A.[Date],A.[SequenceNo] DESC";
    if (dialect == NewsSqlDialect::Limit) {
        sql += kGap;
        sql += NewsFormat("limit %u", row_limit);
    }
    return CNewsQuery{std::move(sql), std::move(params)};
}

// For table NewsHeadLine, service 0x12 and alias B this gives "left join NewsHeadLine0012 B ON
// B.[Date]=A.[Date] and B.[SequenceNo]=A.[SequenceNo]", with the gaps between clauses.
std::string join(const char* table, uint8_t service, char alias) {
    return NewsFormat("%sleft join %s%04X %c%sON %c.[Date]=A.[Date] and %c.[SequenceNo]=A.[SequenceNo]", kGap,
                      table, service, alias, kGap, alias, alias);
}

}  // namespace

// The category table is the main table A. Category 0 and date 0 each leave out their condition.
// The select list must keep its order, because run reads the columns by index. A story with
// several symbol rows gives one row for each of them, and each counts towards the row limit.
CNewsQuery NewsCategoryQuery(uint8_t news_service, int category_id, uint32_t date, uint32_t row_limit,
                             NewsSqlDialect dialect) {
    std::string sql =
        select_head(dialect, row_limit) +
        "A.[Date],A.[SequenceNo],A.[Time],case when A.CategoryId IS null then 0 else A.CategoryId "
        "end as CategoryID,case when D.NewsBusiness IS null then 0 else D.NewsBusiness end as "
        "NewsBusiness,C.ServiceId,C.SymbolId,B.[Headline]";
    sql += kGap;
    sql += NewsFormat("from NewsHeadLineCat%04X A", news_service);
    sql += join("NewsHeadLine", news_service, 'B');
    sql += join("NewsHeadLineSym", news_service, 'C');
    sql += join("NewsHeadlineBusiness", news_service, 'D');
    std::string condition;
    std::vector<CADOParameter> params;
    if (category_id != 0) {
        condition = "and A.CategoryId=?";
        params.push_back(CADOParameter::Integer(category_id));
    }
    if (date != 0) {
        // The parameters are positional, so they are pushed in the order of their question marks.
        // Category 5 with a date gives "and A.CategoryId=? and A.[Date]=?" with 5 first, then the
        // date; without a category the date condition stands alone and needs no leading space.
        condition += condition.empty() ? "and A.[Date]=?" : " and A.[Date]=?";
        params.push_back(CADOParameter::Integer(date));
    }
    return finish(dialect, row_limit, std::move(sql), condition, std::move(params));
}

// Here the symbol table is A and the category table is joined as C, so the sources of the category
// and symbol columns are swapped, while their positions match the category query.
CNewsQuery NewsSymbolQuery(uint8_t news_service, const CSymbolInfo& symbol, uint32_t date, uint32_t row_limit,
                           NewsSqlDialect dialect) {
    std::string sql =
        select_head(dialect, row_limit) +
        "A.[Date],A.[SequenceNo],A.[Time],case when C.CategoryId IS null then 0 else C.CategoryId "
        "end as CategoryID,case when D.NewsBusiness IS null then 0 else D.NewsBusiness end as "
        "NewsBusiness,A.ServiceId,A.SymbolId,B.[Headline]";
    sql += kGap;
    sql += NewsFormat("from NewsHeadLineSym%04X A", news_service);
    sql += join("NewsHeadLine", news_service, 'B');
    sql += join("NewsHeadLineCat", news_service, 'C');
    sql += join("NewsHeadlineBusiness", news_service, 'D');
    std::string condition;
    std::vector<CADOParameter> params;
    if (date != 0) {
        condition = "and A.[Date]=?";
        params.push_back(CADOParameter::Integer(date));
    }
    // Only a symbol with service 0 and an empty id leaves out the condition; either part alone is
    // enough to add both comparisons. The date parameter, if there is one, was pushed first, as
    // its question mark comes first.
    if (symbol.service_id != 0 || !symbol.symbol_id.empty()) {
        condition +=
            condition.empty() ? "and A.ServiceId=? and A.SymbolId=?" : " and A.ServiceId=? and A.SymbolId=?";
        params.push_back(CADOParameter::Integer(symbol.service_id));
        params.push_back(CADOParameter::Text(symbol.symbol_id));
    }
    return finish(dialect, row_limit, std::move(sql), condition, std::move(params));
}

std::string NewsConnectionString(const std::string& provider, const std::string& data_source,
                                 const std::string& catalog, const std::string& user,
                                 const std::string& password) {
    // The database comes right after the driver: some drivers take the first DATABASE they
    // find in the string whatever the quoting.
    return CADODatabase::ConnectionAttribute("DRIVER", provider) +
           CADODatabase::ConnectionAttribute("DATABASE", catalog) +
           CADODatabase::ConnectionAttribute("SERVER", data_source) +
           CADODatabase::ConnectionAttribute("UID", user) +
           CADODatabase::ConnectionAttribute("PWD", password);
}

namespace {

// Tries to open a connection until one succeeds, swaps it in, then sleeps until IsOpen reports a
// closed connection again. It ends when a stop is seen, either between attempts or during one of
// the two waits.
unsigned reconnect_loop(const std::shared_ptr<CNewsDBHandler::State>& state) {
    for (;;) {
        if (state->stop.load()) {
            return 0;
        }
        std::string connection;
        {
            qvb::ScopedLock hold(state->lock);
            // Copied under the lock so that the slow open below can run without it; a string set
            // by a later Connect is picked up on the next attempt.
            connection = state->connection;
        }
        std::unique_ptr<CADODatabase> db = open_database(connection);
        if (db->IsOpen()) {
            {
                qvb::ScopedLock hold(state->lock);
                // Connect may have installed an open connection during this attempt. That one is
                // kept, and the attempt is not counted as a reconnect.
                if (!state->db || !state->db->IsOpen()) {
                    state->db = std::move(db);
                    ++state->reconnects;
                }
                // Checks that found it closed before the swap are answered by this connection.
                state->resume.reset();
            }
            NewsLog().Event("news database: connection open again");
            std::array<qvp::Event*, 2> events{&state->stop_event, &state->resume};
            // The result is the index into events: 1 is resume, and every other result ends the
            // thread.
            if (qvp::WaitForAny(events, INFINITE) != 1) {
                return 0;
            }
        } else {
            NewsLog().Debug("news database: reconnect failed: %s", db->GetLastErrorString().c_str());
        }
        // Reached after a failed attempt and also after a resume, so each new attempt comes at
        // least a second after either. A stop cuts the pause short.
        if (state->stop_event.wait(kRetryMs)) {
            return 0;
        }
    }
}

}  // namespace

CNewsDBHandler::CNewsDBHandler() : m_state(std::make_shared<State>()) {}

CNewsDBHandler::~CNewsDBHandler() {
    std::unique_ptr<qvp::Thread> thread;
    {
        // The thread handle is moved out under the lock but joined after its release: the loop
        // takes the same lock to copy the string and to swap, and could not finish while it was
        // held here.
        qvb::ScopedLock hold(m_state->lock);
        m_state->stop = true;
        m_state->stop_event.set();
        thread = std::move(m_state->thread);
    }
    // An attempt in progress may take the whole connection time-out.
    if (thread && !thread->join(kConnectTimeoutSeconds * 1000 + 5000)) {
        NewsLog().Error("news database: reconnect thread did not end; left running");
        thread->detach();
    }
    qvb::ScopedLock hold(m_state->lock);
    m_state->db.reset();
}

bool CNewsDBHandler::Connect(const std::string& connection) {
    {
        qvb::ScopedLock hold(m_state->lock);
        // The old connection is dropped before the new one is opened, so queries made meanwhile
        // find none and fail at once instead of waiting for the open.
        m_state->db.reset();
        m_state->connection = connection;
    }
    std::unique_ptr<CADODatabase> db = open_database(connection);
    const bool opened = db->IsOpen();
    if (!opened) {
        NewsLog().Warn("news database: open failed: %s", db->GetLastErrorString().c_str());
    }
    qvb::ScopedLock hold(m_state->lock);
    // Stored even when the open failed: a closed connection, unlike a null one, lets the next
    // IsOpen start or wake the reconnect thread.
    m_state->db = std::move(db);
    return opened;
}

// More than a test: finding the connection closed starts the reconnect thread the first time and
// signals it afterwards. The answer is still false, as the caller does not wait for the reconnect.
bool CNewsDBHandler::IsOpen() {
    qvb::ScopedLock hold(m_state->lock);
    if (!m_state->db) {
        return false;
    }
    if (m_state->db->GetState() != adStateClosed) {
        return true;
    }
    if (!m_state->started) {
        m_state->started = true;
        // Both stop signals must be cleared before the thread starts, because stop is initially
        // true and the loop tests it first.
        m_state->stop = false;
        m_state->stop_event.reset();
        auto thread = std::make_unique<qvp::Thread>();
        // The lambda captures its own shared pointer and not this, so the loop does not depend on
        // the handler's lifetime.
        std::shared_ptr<State> state = m_state;
        if (thread->start([state]() { return reconnect_loop(state); })) {
            m_state->thread = std::move(thread);
            NewsLog().Event("news database: connection closed, reconnect thread started");
        } else {
            // Allows the next IsOpen to try the start again.
            m_state->started = false;
        }
    } else {
        m_state->resume.set();
    }
    return false;
}

bool CNewsDBHandler::QueryCategory(uint8_t news_service, int category_id, uint32_t date, uint32_t row_limit,
                                   qvb::recordset& out) {
    return run(false, news_service, category_id, CSymbolInfo(), date, row_limit, out);
}

bool CNewsDBHandler::QuerySymbol(uint8_t news_service, const CSymbolInfo& symbol, uint32_t date,
                                 uint32_t row_limit, qvb::recordset& out) {
    return run(true, news_service, 0, symbol, date, row_limit, out);
}

// Shared by both queries. Out is replaced by a fresh headline set first, so a false result leaves
// the headline layout without rows, not the caller's old data.
bool CNewsDBHandler::run(bool by_symbol, uint8_t news_service, int category_id, const CSymbolInfo& symbol,
                         uint32_t date, uint32_t row_limit, qvb::recordset& out) {
    out = NewsHeadlineSet();
    try {
        // Called for its side effect as well: this is what starts or wakes the reconnect thread.
        if (!IsOpen()) {
            return false;
        }
        qvb::ScopedLock hold(m_state->lock);
        CADODatabase* db = m_state->db.get();
        // IsOpen has released the lock by now, so the connection may have been replaced or closed
        // since; it is tested again under the lock that is held for the whole query.
        if (db == nullptr || !db->IsOpen()) {
            return false;
        }
        const NewsSqlDialect dialect = dialect_of(*db);
        const CNewsQuery query = by_symbol
                                     ? NewsSymbolQuery(news_service, symbol, date, row_limit, dialect)
                                     : NewsCategoryQuery(news_service, category_id, date, row_limit, dialect);
        // Declared after the lock holder and so destroyed before it: the rows are released while
        // the connection is still protected.
        CADORecordset rows(db);
        if (!rows.Open(query.sql, query.params)) {
            NewsLog().Warn("news database: query of service %02X failed: %s", news_service,
                           rows.GetLastErrorString().c_str());
            if (rows.GetLastError() == kAdoErrorFail) {
                // The next query goes through the reconnect path.
                db->Close();
            }
            return false;
        }
        out.set_reccount(static_cast<unsigned>(rows.GetRecordCount()));
        for (int i = 0; !rows.IsEOF() && i < rows.GetRecordCount(); ++i, rows.MoveNext()) {
            long value = 0;
            std::string text;
            // Must follow columns 0 to 5 of both select lists; columns 6 and 7, the symbol id and
            // the headline, are read as text below.
            const uint16_t numbers[] = {kHeadlineDate,     kHeadlineSequence, kHeadlineTime,
                                        kHeadlineCategory, kHeadlineBusiness, kHeadlineSymbolService};
            for (int column = 0; column < 6; ++column) {
                rows.GetFieldValue(column, value);
                NewsWriteU32(out, i, numbers[column], static_cast<uint32_t>(value));
            }
            rows.GetFieldValue(6, text);
            NewsWriteText(out, i, kHeadlineSymbolId, text);
            rows.GetFieldValue(7, text);
            NewsWriteText(out, i, kHeadlineText, text);
        }
        rows.Close();
        return true;
    } catch (const std::exception& e) {
        NewsLog().Error("news database: query of service %02X failed: %s", news_service, e.what());
    }
    // Rows copied before the exception are discarded, so the caller does not get a partly filled
    // list.
    out = NewsHeadlineSet();
    return false;
}

// Counts connections swapped in by the reconnect thread; those opened by Connect are not included.
// The counter is atomic, so no lock is needed.
unsigned CNewsDBHandler::ReconnectCount() const {
    return m_state->reconnects.load();
}

bool CNewsDBHandler::ReconnectThreadStarted() const {
    qvb::ScopedLock hold(m_state->lock);
    // Stays true while the thread sleeps after a successful reconnect, so it does not tell whether
    // an attempt is in progress.
    return m_state->started;
}
