// CBlockInfo: a block (a named list of symbols filed under a block type), as views pass it to
// one another (parameter type 4) and as the block store's functions take and answer it.
#pragma once

#include <string>
#include <string_view>
#include <utility>

class CBlockInfo {
public:
    CBlockInfo() = default;
    CBlockInfo(std::string type, std::string name) : m_type(std::move(type)), m_name(std::move(name)) {}
    CBlockInfo(const CBlockInfo&) = default;
    CBlockInfo& operator=(const CBlockInfo&) = default;
    // Parameter sets own and delete blocks through this type.
    virtual ~CBlockInfo() = default;

    std::string GetBlockType() const { return m_type; }
    std::string GetBlockName() const { return m_name; }
    // Compares without the getters' copies, for callers that check many.
    bool Is(std::string_view type, std::string_view name) const { return m_type == type && m_name == name; }

protected:
    std::string m_type;  // GBK
    std::string m_name;  // GBK
};
