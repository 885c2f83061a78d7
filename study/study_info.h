// Study records, the study files that hold them, the process-wide study table and the study
// groups file, with the TAF_ functions that reach them.
//
// Threads: the table is guarded by a reader/writer lock. Copies (TAF_GetTAStudyInfo) and lists
// may be taken on any thread; TAF_GetTAStudyInfoPtr hands out the table's own record, which
// keeps its address until the next initialisation but whose content a save may change, so that
// form belongs to the UI thread, where saves happen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "study/calc_export.h"

// The flag word of a study.
enum : int32_t {
    STUDY_PLACE_MAIN = 0x01,  // may be drawn in the main chart pane
    STUDY_PLACE_SUB = 0x02,   // may be drawn in a study pane
    STUDY_SYSTEM = 0x04,      // lives in TAStudySys.dat
    STUDY_USER = 0x08,        // lives in TAStudyUse.dat
    STUDY_INDICATOR = 0x10,   // a technical indicator formula
    STUDY_SCREENING = 0x20,   // a screening formula
};

struct TAStudyParam {
    std::string name;
    int32_t min = 0;
    int32_t max = 0;
    int32_t defaultValue = 0;

    bool operator==(const TAStudyParam&) const = default;
};

// One study. Texts are GBK; the formula's lines end in CR LF.
struct TAStudyInfo {
    std::string name;         // key of the study table, case-sensitive
    std::string description;
    std::string formula;
    std::string password;     // locks editing only; never logged or shown in an error
    std::vector<TAStudyParam> params;
    std::vector<float> axisLines;
    std::vector<float> criticalLines;
    int32_t overlayType = 0;  // 0 nothing, 2 candlesticks, 6 OHLC bars under a main-pane study
    int32_t reserved = 0;
    int32_t flags = 0;
    int32_t reserved2 = 0;
    bool deleted = false;     // in memory only

    bool operator==(const TAStudyInfo&) const = default;
};

struct TAStudyName {
    std::string name;
    std::string description;

    bool operator==(const TAStudyName&) const = default;
};

// Limits of the study file: a record body and the record count of its header.
inline constexpr int kStudyBodyMax = 8000;
inline constexpr int kStudyRecordsMax = 32767;

// Reader and writer of one study file (TAStudySys.dat, TAStudyUse.dat). One object per thread.
class QV_CALC_API CStudyFile {
public:
    // Appends the file's records to `records` with their flags fixed for the kind of file.
    // True for a file read to its end and for an empty file; false with the error text set,
    // the records before the failing one kept.
    bool Read(const std::string& path, std::vector<TAStudyInfo>& records, bool userFile);
    // Replaces the file atomically with `records` (deleted marks ignored). False, the old file
    // whole and the error text set, when it cannot be written or a record is too long for it.
    bool Write(const std::string& path, const std::vector<TAStudyInfo>& records);

    const std::string& ErrorText() const { return m_error; }
    // The reader's code of the last failed read: -1 open, -2 header, -3 version, -4 length
    // word, -5 body too long, -6 body damaged, -7 header length; 0 otherwise.
    int ErrorCode() const { return m_code; }

private:
    std::string m_error;
    std::string m_path;
    bool m_userFile = false;
    int m_code = 0;
};

// Encodes one record's body as the file stores it (unmasked); false when it would pass
// kStudyBodyMax bytes.
QV_CALC_API bool EncodeStudyBody(const TAStudyInfo& record, std::string& body);

// Where the write back's failure text goes: a log line unless a sink is set (tests, and the
// main program's message box).
using StudyReportSink = std::function<void(const std::string& text)>;
QV_CALC_API void SetStudyReportSink(StudyReportSink sink);

// The study table.
QV_CALC_API bool TAF_InitTAStudyInfo(const std::string& folder, bool force);
QV_CALC_API bool TAF_GetTAStudyNameList(std::vector<TAStudyName>& list, int mask);
QV_CALC_API bool TAF_GetTAStudyInfo(const std::string& name, TAStudyInfo& record);
QV_CALC_API const TAStudyInfo* TAF_GetTAStudyInfoPtr(const std::string& name);
QV_CALC_API bool TAF_GetNextStudyName(std::string& name);
QV_CALC_API bool TAF_GetPrevStudyName(std::string& name);
QV_CALC_API bool TAF_SaveTAStudyInfo(const TAStudyInfo& record, bool replace);
QV_CALC_API bool TAF_DeleteTAStudyInfo(const std::string& name, bool mark);
// Writes the table back to TAStudySys.dat and TAStudyUse.dat of its folder.
QV_CALC_API void TAF_WriteTAStudyInfoFile();

// One study file read or written directly; the reader marks every record a user study.
QV_CALC_API bool TAF_ReadTAStudyInfoFile(const std::string& path, std::vector<TAStudyInfo>& records,
                                         std::string& error);
QV_CALC_API bool TAF_WriteTAStudyInfoFile(const std::string& path, const std::vector<TAStudyInfo>& records,
                                          std::string& error);

// The study folder of the last initialisation, empty before the first.
QV_CALC_API std::string StudyTableFolder();

// The study groups file (QVCalcGroup.xml): per tab a tree of groups and study items.
struct StudyGroupItem {
    bool isStudy = false;        // "Type" "0"
    std::string type;            // the "Type" text as read ("0" for a study, "1" for a new group)
    std::string name;            // the study's name or the group's label
    std::vector<StudyGroupItem> children;  // a group's members

    bool operator==(const StudyGroupItem&) const = default;
};

struct StudyGroups {
    bool hasIndicators = false;  // a "TAStudyS" element was present
    bool hasScreening = false;   // a "Select" element was present
    std::vector<StudyGroupItem> indicators;
    std::vector<StudyGroupItem> screening;

    bool operator==(const StudyGroups&) const = default;
};

// Groups nest to any depth a user builds; a file nested deeper than this is damaged or hostile
// and is refused before it could exhaust the stack.
constexpr int kMaxStudyGroupDepth = 1000;

// Reads the groups file; an item without "Type" or "Name" ends its level. False with the error
// text (and no groups) when the file cannot be read, has no "configuration" root or nests
// deeper than kMaxStudyGroupDepth.
QV_CALC_API bool ReadStudyGroups(const std::string& path, StudyGroups& groups, std::string& error);
// Writes the groups file whole (atomically), every level of each tab whose has-flag is set; a tree nested deeper than
// kMaxStudyGroupDepth is refused and the file left as it was.
QV_CALC_API bool WriteStudyGroups(const std::string& path, const StudyGroups& groups, std::string& error);
