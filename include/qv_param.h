// Typed view and command parameters: one heap value with a one-byte type id. Senders build
// them with new; a CQVParamSet owns them from Add on.
#pragma once

#include <cstdint>
#include <utility>

// Type ids and the value each carries.
enum : uint8_t {
    QVPT_SERVICE = 1,      // uint8_t service (market) id
    QVPT_SYMBOL = 2,       // CSymbolInfo to show
    QVPT_SECTION = 3,      // CSectionInfo (qv_section_info.h)
    QVPT_BLOCK = 4,        // CBlockInfo
    QVPT_STUDY = 5,        // std::string study name
    QVPT_ITEMNO = 6,       // uint16_t item number
    QVPT_LAYOUT = 7,       // std::string layout (scheme) name
    QVPT_URL = 8,          // std::string web address
    QVPT_VIEWCLASS = 9,    // std::string view class name
    QVPT_GROUP = 10,       // std::string symbol group name
    QVPT_CYCLE = 11,       // uint8_t chart cycle
    QVPT_NAMENUMBER = 12,  // std::string "%s:%d"
    QVPT_CMDSYMBOL = 13,   // CSymbolInfo named by a command's settings
    QVPT_MODE = 112,       // uint8_t mode byte
    QVPT_INT = 113,        // int
    QVPT_TEXT = 117,       // std::string plain text
};

class CQVParam {
public:
    virtual ~CQVParam() = default;
    virtual uint8_t GetType() const { return 0; }
};

template <class T, uint8_t N>
class TQVParam : public CQVParam {
public:
    explicit TQVParam(T value) : m_value(std::move(value)) {}
    uint8_t GetType() const override { return N; }

    T m_value;
};
