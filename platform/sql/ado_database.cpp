// The ADO-style wrapper on unixODBC. The ODBC headers stay in this file: they declare types
// with the same names as the platform's window types.
#include "platform/sql/ado_database.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Runs SQL through ODBC and keeps whole results in memory as text. CADODatabase::Open builds the
// environment and connection in a local Handles and hands it to m_handles only once connected, so
// an attempt that fails frees what it had made. CADORecordset::Open needs that open connection; it
// prepares, binds and executes one statement, copies the rows into m_rows and frees the statement.
// The field getters then read from memory without the driver. Both Open methods reset the last
// error first and fill it on failure.
struct CADODatabase::Handles {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;

    Handles() = default;
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;
    // ODBC wants this order: disconnect, free the connection, then free the environment it belongs
    // to. The checks let a half-built set be destroyed as well.
    ~Handles() {
        if (connected) {
            SQLDisconnect(dbc);
        }
        if (dbc != SQL_NULL_HDBC) {
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env != SQL_NULL_HENV) {
            SQLFreeHandle(SQL_HANDLE_ENV, env);
        }
    }
};

namespace {

// The first diagnostic record of a handle as "SQLSTATE message", and the ADO code it maps to.
// Connection failures, time-outs and the general error are what ADO reports as E_FAIL.
long diagnose(SQLSMALLINT type, SQLHANDLE handle, std::string& text) {
    SQLCHAR state[6] = {0};
    SQLCHAR message[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (handle == SQL_NULL_HANDLE ||
        !SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length))) {
        text = "no diagnostic";
        return kAdoErrorFail;
    }
    const std::string sqlstate(reinterpret_cast<const char*>(state));
    text = sqlstate + " " + reinterpret_cast<const char*>(message);
    // Class 08 covers connection errors, so "08001" gives kAdoErrorFail while a syntax error such
    // as "42000" gives kAdoErrorInCommand. S1000 is the ODBC 2 spelling of HY000.
    if (sqlstate.compare(0, 2, "08") == 0 || sqlstate == "HYT00" || sqlstate == "HYT01" ||
        sqlstate == "HY000" || sqlstate == "S1000") {
        return kAdoErrorFail;
    }
    return kAdoErrorInCommand;
}

// True when a bare value would be misread in a connection string: "a;b" would end early, and outer
// spaces could be lost. The empty check must come first, as front() and back() need a character.
bool needs_braces(const std::string& value) {
    if (value.empty()) {
        return false;
    }
    if (value.front() == ' ' || value.back() == ' ') {
        return true;
    }
    return value.find_first_of(";{}=") != std::string::npos;
}

// Frees a statement handle on every way out.
class Statement {
public:
    explicit Statement(SQLHDBC dbc) {
        // On failure get() returns the null handle, which the caller has to test before use.
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &m_handle))) {
            m_handle = SQL_NULL_HSTMT;
        }
    }
    ~Statement() {
        if (m_handle != SQL_NULL_HSTMT) {
            SQLFreeHandle(SQL_HANDLE_STMT, m_handle);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    SQLHSTMT get() const { return m_handle; }

private:
    SQLHSTMT m_handle = SQL_NULL_HSTMT;
};

// Reads one column of the current row as text. A driver may pay for the whole value on every
// call, so after a first small step that tells the length the rest comes in one call (or, with
// no length known, in steps that double), never in a number of calls that grows with the size.
bool read_cell(SQLHSTMT st, SQLUSMALLINT column, bool& null, std::string& text) {
    constexpr size_t kFirstStep = 512;
    std::string buffer(kFirstStep, '\0');
    for (size_t step = kFirstStep;;) {
        buffer.resize(step);
        SQLLEN indicator = 0;
        const SQLRETURN got =
            SQLGetData(st, column, SQL_C_CHAR, buffer.data(), static_cast<SQLLEN>(buffer.size()), &indicator);
        // Nothing is left after an earlier step, so what has been gathered is the whole value.
        if (got == SQL_NO_DATA) {
            return true;
        }
        if (!SQL_SUCCEEDED(got)) {
            return false;
        }
        // The null flag stays as the caller passed it; only a real value clears it.
        if (indicator == SQL_NULL_DATA) {
            return true;
        }
        null = false;
        // A cut step fills the buffer less its terminator; the last one holds the rest.
        const size_t whole = buffer.size() - 1;
        const bool known = indicator != SQL_NO_TOTAL && indicator >= 0;
        // For 2000 bytes the first call keeps 511 of them and the next step is 2000 - 511 + 1 =
        // 1490; the second call then reports 1489 left and takes them all. With no length known
        // the steps run 512, 1024, 2048 and so on.
        const size_t n = !known || static_cast<size_t>(indicator) > whole ? whole : static_cast<size_t>(indicator);
        text.append(buffer.data(), n);
        // A cut value comes with SQL_SUCCESS_WITH_INFO, so only plain success ends the loop here.
        if (got == SQL_SUCCESS) {
            return true;
        }
        // The indicator counts what was left before this call; the next step takes the rest.
        step = known && static_cast<size_t>(indicator) > whole ? static_cast<size_t>(indicator) - whole + 1
                                                               : std::min<size_t>(step * 2, size_t{1} << 30);
    }
}

}  // namespace

CADOParameter CADOParameter::Integer(int64_t value) {
    CADOParameter p;
    p.m_integer = value;
    return p;
}

CADOParameter CADOParameter::Text(std::string value) {
    CADOParameter p;
    p.m_is_text = true;
    p.m_text = std::move(value);
    return p;
}

CADODatabase::CADODatabase() = default;

CADODatabase::~CADODatabase() {
    Close();
}

// Builds one "key=value;" piece. A value that needs braces has each closing brace doubled, so that
// it does not end the quoting: "p}w" becomes key={p}}w};.
std::string CADODatabase::ConnectionAttribute(const std::string& key, const std::string& value) {
    if (!needs_braces(value)) {
        return key + "=" + value + ";";
    }
    std::string quoted = key + "={";
    for (char c : value) {
        quoted += c;
        if (c == '}') {
            quoted += '}';
        }
    }
    return quoted + "};";
}

// An empty argument connects again with the string remembered from before. A new string is
// remembered even if the attempt fails, and the previous connection is gone either way.
bool CADODatabase::Open(const std::string& connection) {
    Close();
    if (!connection.empty()) {
        m_connection = connection;
    }
    m_last_error = kAdoOk;
    m_last_error_text.clear();
    // A std::string can hold a NUL in the middle, where C string code would stop reading.
    if (m_connection.find('\0') != std::string::npos) {
        m_last_error = kAdoErrorFail;
        m_last_error_text = "connection string holds a NUL byte";
        return false;
    }
    auto handles = std::make_unique<Handles>();
    // The version has to be set on the environment before a connection handle is allocated from
    // it; the || chain keeps that order and stops at the first failure.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handles->env)) ||
        !SQL_SUCCEEDED(SQLSetEnvAttr(handles->env, SQL_ATTR_ODBC_VERSION,
                                     reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(SQL_OV_ODBC3)),
                                     0)) ||
        !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, handles->env, &handles->dbc))) {
        m_last_error = kAdoErrorFail;
        m_last_error_text = "ODBC handles could not be allocated";
        return false;
    }
    // Set before connecting, since the login time-out applies to the connect itself. Zero or less
    // leaves the driver's own defaults.
    if (m_timeout > 0) {
        // Drivers that do not know the attribute still connect.
        SQLSetConnectAttr(handles->dbc, SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(m_timeout)), 0);
        SQLSetConnectAttr(handles->dbc, SQL_ATTR_CONNECTION_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(m_timeout)), 0);
    }
    // ODBC takes a pointer to non-const characters, so it gets a copy.
    std::string in = m_connection;
    const SQLRETURN r =
        SQLDriverConnect(handles->dbc, nullptr, reinterpret_cast<SQLCHAR*>(in.data()),
                         static_cast<SQLSMALLINT>(in.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(r)) {
        // A refused connection is E_FAIL whatever state the driver gave.
        diagnose(SQL_HANDLE_DBC, handles->dbc, m_last_error_text);
        m_last_error = kAdoErrorFail;
        return false;
    }
    // From here on the destructor must disconnect before it frees the handle.
    handles->connected = true;
    SQLCHAR name[128] = {0};
    SQLSMALLINT length = 0;
    // The name is optional: without it m_dbms stays empty, as Close left it, and the connection
    // still counts as open.
    if (SQL_SUCCEEDED(SQLGetInfo(handles->dbc, SQL_DBMS_NAME, name, sizeof name, &length))) {
        m_dbms = reinterpret_cast<const char*>(name);
    }
    m_handles = std::move(handles);
    return true;
}

// Keeps m_connection, so that Open with an empty string can connect again, and leaves the last
// error readable.
void CADODatabase::Close() {
    m_handles.reset();
    m_dbms.clear();
}

// Tells only whether handles are held; the server is not asked, so a connection lost meanwhile
// still reads as open.
long CADODatabase::GetState() const {
    return m_handles ? adStateOpen : adStateClosed;
}

bool CADORecordset::Open(const std::string& sql, const std::vector<CADOParameter>& params) {
    Close();
    m_last_error = kAdoOk;
    m_last_error_text.clear();
    if (m_db == nullptr || !m_db->m_handles) {
        m_last_error = kAdoErrorFail;
        m_last_error_text = "the connection is closed";
        return false;
    }
    Statement statement(m_db->m_handles->dbc);
    SQLHSTMT st = statement.get();
    // Without a statement handle the reason has to be read from the connection.
    if (st == SQL_NULL_HSTMT) {
        m_last_error = diagnose(SQL_HANDLE_DBC, m_db->m_handles->dbc, m_last_error_text);
        return false;
    }
    // Reads the diagnostic while the statement still exists and drops rows already fetched, so a
    // result that broke off halfway is not seen. m_open is still false from Close.
    auto fail = [&]() {
        m_last_error = diagnose(SQL_HANDLE_STMT, st, m_last_error_text);
        m_rows.clear();
        return false;
    };
    std::string text = sql;
    if (!SQL_SUCCEEDED(
            SQLPrepare(st, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size())))) {
        return fail();
    }
    // The bound values must stay put until the statement has run.
    std::vector<SQLBIGINT> integers(params.size());
    // Both vectors get their full size up front: growing them while binding would move elements
    // whose addresses the driver already holds.
    std::vector<SQLLEN> lengths(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        // ODBC counts parameters from 1, so params[0] fills the first marker.
        const SQLUSMALLINT number = static_cast<SQLUSMALLINT>(i + 1);
        SQLRETURN r;
        if (params[i].is_text()) {
            const std::string& value = params[i].text();
            // The explicit length, not a terminator, ends the text. An empty text has length 0 but
            // is declared with a column size of 1, since a size of zero can be refused.
            lengths[i] = static_cast<SQLLEN>(value.size());
            r = SQLBindParameter(st, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                 value.size() != 0 ? value.size() : 1, 0, const_cast<char*>(value.data()),
                                 lengths[i], &lengths[i]);
        } else {
            integers[i] = params[i].integer();
            // The length of a fixed-size integer is not used, but this field must not hold
            // SQL_NULL_DATA, which would send NULL.
            lengths[i] = 0;
            r = SQLBindParameter(st, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &integers[i],
                                 0, &lengths[i]);
        }
        if (!SQL_SUCCEEDED(r)) {
            return fail();
        }
    }
    const SQLRETURN executed = SQLExecute(st);
    // SQL_NO_DATA is what an update or delete that touched no rows returns, and it counts as
    // success.
    if (!SQL_SUCCEEDED(executed) && executed != SQL_NO_DATA) {
        return fail();
    }
    SQLSMALLINT columns = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(st, &columns))) {
        return fail();
    }
    for (;;) {
        // A statement without result columns has no cursor to fetch from; it ends as an open
        // recordset with no rows.
        const SQLRETURN fetched = columns > 0 ? SQLFetch(st) : SQL_NO_DATA;
        if (fetched == SQL_NO_DATA) {
            break;
        }
        if (!SQL_SUCCEEDED(fetched)) {
            return fail();
        }
        std::vector<Cell> row(static_cast<size_t>(columns));
        for (SQLSMALLINT c = 0; c < columns; ++c) {
            Cell& cell = row[static_cast<size_t>(c)];
            // Columns are read once each in ascending order, as many drivers require of
            // SQLGetData; their numbers start at 1.
            if (!read_cell(st, static_cast<SQLUSMALLINT>(c + 1), cell.null, cell.text)) {
                return fail();
            }
        }
        m_rows.push_back(std::move(row));
    }
    m_open = true;
    m_row = 0;
    return true;
}

void CADORecordset::Close() {
    m_open = false;
    m_rows.clear();
    m_row = 0;
}

// The IsEOF test comes first because m_rows[m_row] may not be touched past the last row. The
// pointer holds only until the next Open or Close.
const CADORecordset::Cell* CADORecordset::cell(int index) const {
    if (IsEOF() || index < 0 || static_cast<size_t>(index) >= m_rows[m_row].size()) {
        return nullptr;
    }
    return &m_rows[m_row][static_cast<size_t>(index)];
}

// False means there is no such cell. A NULL column gives 0 and true, and so does text that is no
// number; "12abc" gives 12.
bool CADORecordset::GetFieldValue(int index, long& value) const {
    value = 0;
    const Cell* c = cell(index);
    if (c == nullptr) {
        return false;
    }
    if (!c->null) {
        value = std::strtol(c->text.c_str(), nullptr, 10);
    }
    return true;
}

// NULL and empty text both come back as an empty string with true, so this call cannot tell them
// apart.
bool CADORecordset::GetFieldValue(int index, std::string& value) const {
    value.clear();
    const Cell* c = cell(index);
    if (c == nullptr) {
        return false;
    }
    value = c->text;
    return true;
}
