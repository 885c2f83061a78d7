// The SQL news source: one connection to the news database, the headline queries run on it by
// the reading threads, and the thread that reconnects once a second after the connection was
// found closed. One per process while [NEWS] DATA_FROM is 1; owned by the news module.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/recordset.h"
#include "base/symbol_info.h"
#include "news/bulletin_export.h"
#include "platform/sql/ado_database.h"

// How the row limit is written: "select top N" or a trailing "limit N" (SQLite).
enum class NewsSqlDialect { Top, Limit };

struct CNewsQuery {
    std::string sql;
    std::vector<CADOParameter> params;  // in the order of the '?' in sql
};

// The headline queries. Only the service's table suffix and the row limit are formatted into
// the text; category, date, service and symbol are bound. A date or category of 0 and an empty
// symbol (service 0, no id) add no condition.
QV_BULLETIN_API CNewsQuery NewsCategoryQuery(uint8_t news_service, int category_id, uint32_t date,
                                             uint32_t row_limit, NewsSqlDialect dialect);
QV_BULLETIN_API CNewsQuery NewsSymbolQuery(uint8_t news_service, const CSymbolInfo& symbol, uint32_t date,
                                           uint32_t row_limit, NewsSqlDialect dialect);

// The ODBC connection string of the five [NEWS] keys: provider as driver, catalog as database,
// data source as server, then user and password; every value quoted where it needs it.
QV_BULLETIN_API std::string NewsConnectionString(const std::string& provider, const std::string& data_source,
                                                 const std::string& catalog, const std::string& user,
                                                 const std::string& password);

class QV_BULLETIN_API CNewsDBHandler {
public:
    CNewsDBHandler();
    // Ends the reconnect thread before the connection goes.
    virtual ~CNewsDBHandler();
    CNewsDBHandler(const CNewsDBHandler&) = delete;
    CNewsDBHandler& operator=(const CNewsDBHandler&) = delete;

    // Replaces any connection by a new one on this string (3 s time-out); true when it opened.
    bool Connect(const std::string& connection);
    // True while the connection is open; otherwise starts (or wakes) the reconnect thread.
    bool IsOpen();
    // The headlines of a category or symbol list into out (the headline layout). False, with
    // out empty, when the database did not answer: closed, lost, or the query failed.
    bool QueryCategory(uint8_t news_service, int category_id, uint32_t date, uint32_t row_limit,
                       qvb::recordset& out);
    bool QuerySymbol(uint8_t news_service, const CSymbolInfo& symbol, uint32_t date, uint32_t row_limit,
                     qvb::recordset& out);

    // How often the reconnect thread has opened a connection (for tests and the log).
    unsigned ReconnectCount() const;
    bool ReconnectThreadStarted() const;

    struct State;

private:
    bool run(bool by_symbol, uint8_t news_service, int category_id, const CSymbolInfo& symbol, uint32_t date,
             uint32_t row_limit, qvb::recordset& out);

    std::shared_ptr<State> m_state;  // shared with the reconnect thread, which may outlive a stuck stop
};
