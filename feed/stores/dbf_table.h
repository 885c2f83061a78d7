// CDBFTable: a small engine over one dBASE III table, used by the block store. Values are text
// cells in the file's own code page; numbers are converted only to compare them. One object
// belongs to one thread at a time; several objects may open the same file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "feed/feed_export.h"

struct DBFFieldDef {
    std::string name;      // at most 11 bytes
    uint8_t type = 0;      // type letter
    uint8_t length = 0;    // bytes in the record
    uint8_t decimals = 0;
};

// What a read answers: the field definitions, then the cells row after row.
struct DBFTableData {
    std::vector<DBFFieldDef> fields;
    std::vector<std::string> cells;
};

enum DBFCompare : uint8_t {
    DBF_EMPTY = 0,
    DBF_NOT_EMPTY = 1,
    DBF_EQUAL = 2,
    DBF_NOT_EQUAL = 3,
    DBF_GREATER = 4,
    DBF_LESS = 5,
    DBF_GREATER_EQUAL = 6,
    DBF_LESS_EQUAL = 7,
    DBF_BEGINS_WITH = 10,  // text class only
    DBF_ENDS_WITH = 11,    // text class only
};

// Value classes; 0 takes the class from the field's type letter.
enum DBFValueClass : uint8_t { DBF_BY_FIELD = 0, DBF_INTEGER = 1, DBF_REAL = 2, DBF_TEXT = 3 };

struct DBFCondition {
    std::string field;
    uint8_t code = DBF_EQUAL;
    uint8_t value_class = DBF_BY_FIELD;
    std::string value;
};

class QV_FEED_API CDBFTable {
public:
    CDBFTable() = default;
    ~CDBFTable();
    CDBFTable(const CDBFTable&) = delete;
    CDBFTable& operator=(const CDBFTable&) = delete;

    // Opens for reading and writing, or for reading only when read_only is set or the file may
    // not be written (then every change answers false). A file whose header, field list or size
    // do not agree is refused. File permissions are never changed.
    bool Open(const std::string& path, bool read_only = false);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    bool IsReadOnly() const { return m_readOnly; }

    // Position of the field whose name equals name byte for byte; -1 when none.
    int GetFieldIndex(const std::string& name) const;
    // Appends one definition per field.
    void GetFieldDefs(DBFTableData& out) const;
    uint32_t GetRecordCount() const { return m_recordCount; }

    // Every record not marked deleted ('1', or '*' as other dBASE programs mark it). A failed
    // read answers false and keeps what was appended.
    bool ReadAll(DBFTableData& out);
    // One record by index, deleted or not.
    bool ReadRecord(int index, DBFTableData& out);

    // Values are cut to their field; more values than fields fails that row. Rows go after the
    // counted records, the end-of-file byte stays last, and the header counts every row written,
    // also when a later row fails. written (when given) receives the number of rows written.
    bool AppendRecord(const std::vector<std::string>& values);
    bool AppendRecords(const std::vector<std::vector<std::string>>& rows, size_t* written = nullptr);

    // Sets field to value (cut to the field) in every record that matches all conditions;
    // conditions naming no field are dropped, and with none left nothing matches.
    bool UpdateRecords(const std::vector<DBFCondition>& conditions, const std::string& field,
                       const std::string& value);
    // Removes every matching record. The kept records are written to a new file in the same
    // folder that replaces the table in one step, so a failure leaves the table as it was.
    bool DeleteRecords(const std::vector<DBFCondition>& conditions);

    // The number in the first cell of the last record; 0 when there is none.
    int GetLastRecordNumber();

    // The bytes of a table of these fields without records, dated today and closed by the
    // end-of-file byte; empty when the fields make no table (none, one of length 0, a record
    // or header past 65535 bytes).
    static std::string EmptyTableBytes(const std::vector<DBFFieldDef>& fields);

private:
    struct Field {
        DBFFieldDef def;
        uint32_t offset = 0;  // within the record, after the flag byte
    };
    struct Resolved {
        size_t field;
        uint8_t code;
        uint8_t value_class;
        std::string value;
    };

    uint64_t DataStart() const { return m_headerLength; }
    uint64_t DataEnd() const { return m_headerLength + uint64_t(m_recordCount) * m_recordLength; }
    bool ReadRecords(uint32_t first, uint32_t count, std::string& buffer) const;
    std::string Cell(const char* record, const Field& field) const;
    void AppendCells(const char* record, DBFTableData& out) const;
    bool BuildRecord(const std::vector<std::string>& values, char* record) const;
    bool WriteHeader();
    std::vector<Resolved> Resolve(const std::vector<DBFCondition>& conditions) const;
    bool Matches(const char* record, const std::vector<Resolved>& conditions) const;
    bool ReplaceWith(const std::string& bytes);

    std::string m_path;
    int m_fd = -1;
    bool m_readOnly = false;
    uint64_t m_fileSize = 0;
    bool m_hasEofMark = false;   // a 0x1A byte follows the counted records
    std::string m_header;        // the header and descriptor area as read (header length bytes)
    uint32_t m_recordCount = 0;
    uint16_t m_headerLength = 0;
    uint16_t m_recordLength = 0;
    std::vector<Field> m_fields;
};
