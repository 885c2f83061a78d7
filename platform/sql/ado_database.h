// A small ADO-style wrapper over ODBC: one connection (CADODatabase) and the result of one
// query read whole into memory (CADORecordset). Used by the news module's SQL source.
// Neither class locks: the owner serialises use of a connection and of its result sets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sql/sql_export.h"

// Error codes left by a failed call, as the ADO layer reports them.
inline constexpr long kAdoOk = 0;
// The connection failed, was lost, or the server gave a general failure.
inline constexpr long kAdoErrorFail = static_cast<long>(0x80004005);
// The statement itself was refused (syntax, unknown column, bad parameter).
inline constexpr long kAdoErrorInCommand = static_cast<long>(0x80040E14);

enum AdoObjectState : long {
    adStateClosed = 0,
    adStateOpen = 1,
};

// One value bound to a '?' of a statement: an integer or a text of GBK bytes.
class QV_SQL_API CADOParameter {
public:
    static CADOParameter Integer(int64_t value);
    static CADOParameter Text(std::string value);

    bool is_text() const { return m_is_text; }
    int64_t integer() const { return m_integer; }
    const std::string& text() const { return m_text; }

private:
    bool m_is_text = false;
    int64_t m_integer = 0;
    std::string m_text;
};

class QV_SQL_API CADODatabase {
public:
    // A closed connection.
    CADODatabase();
    ~CADODatabase();
    CADODatabase(const CADODatabase&) = delete;
    CADODatabase& operator=(const CADODatabase&) = delete;

    // An ODBC connection string ("DRIVER=...;DATABASE=...;..."); see ConnectionAttribute.
    void SetConnectionString(const std::string& connection) { m_connection = connection; }
    const std::string& GetConnectionString() const { return m_connection; }
    // Seconds a connection attempt may take (0: the driver's default).
    void SetConnectionTimeout(long seconds) { m_timeout = seconds; }

    // Opens with the given string, or the one set before when it is empty. Closes first.
    // Errors are caught: false, with GetLastError and GetLastErrorString telling why.
    bool Open(const std::string& connection = std::string());
    // Nothing when closed.
    void Close();
    bool IsOpen() const { return GetState() != adStateClosed; }
    // adStateOpen while open.
    long GetState() const;
    // The server's product name ("SQLite", "Microsoft SQL Server", ...); empty while closed.
    const std::string& GetDbmsName() const { return m_dbms; }

    long GetLastError() const { return m_last_error; }
    const std::string& GetLastErrorString() const { return m_last_error_text; }

    // "KEY=value;" with the value in braces (a '}' doubled) whenever it holds a character that
    // could end it or start another attribute, so a ';' in a value never adds one.
    static std::string ConnectionAttribute(const std::string& key, const std::string& value);

private:
    friend class CADORecordset;
    struct Handles;

    std::string m_connection;
    long m_timeout = 0;
    std::unique_ptr<Handles> m_handles;  // null while closed
    std::string m_dbms;
    long m_last_error = kAdoOk;
    std::string m_last_error_text;
};

class QV_SQL_API CADORecordset {
public:
    // A closed result set on db, which must outlive it.
    explicit CADORecordset(CADODatabase* db) : m_db(db) {}
    CADORecordset(const CADORecordset&) = delete;
    CADORecordset& operator=(const CADORecordset&) = delete;

    // Runs the query with its '?' bound to params in order and reads every row. False when the
    // database is closed or the query failed; GetLastError then holds the code.
    bool Open(const std::string& sql, const std::vector<CADOParameter>& params = {});
    void Close();
    bool IsOpen() const { return m_open; }

    long GetRecordCount() const { return static_cast<long>(m_rows.size()); }
    bool IsEOF() const { return m_row >= m_rows.size(); }
    void MoveNext() {
        if (!IsEOF()) {
            ++m_row;
        }
    }
    // The current row's column as an integer, 0 for NULL or at the end; false when there is
    // no such column or row.
    bool GetFieldValue(int index, long& value) const;
    // As text (bytes as the driver gave them), empty for NULL.
    bool GetFieldValue(int index, std::string& value) const;

    long GetLastError() const { return m_last_error; }
    const std::string& GetLastErrorString() const { return m_last_error_text; }

private:
    struct Cell {
        bool null = true;
        std::string text;
    };
    const Cell* cell(int index) const;

    CADODatabase* m_db;
    bool m_open = false;
    std::vector<std::vector<Cell>> m_rows;
    size_t m_row = 0;
    long m_last_error = kAdoOk;
    std::string m_last_error_text;
};
