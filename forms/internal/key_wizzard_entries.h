// The entries of the keyboard wizard's word tree: an indicator or an entry added by another
// library, a block and a symbol. Each shows one line in the wizard's list and, when chosen, sends
// its registered messages to the window the wizard serves. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/symbol_info.h"
#include "qv_block_info.h"
#include "util/message_records.h"

class CWnd;

class CQVBaseWordTreeNodeData {
public:
    virtual ~CQVBaseWordTreeNodeData() = default;
    // Symbols are listed after everything else.
    virtual bool IsListedLast() const { return true; }
    virtual std::string GetKeyText() const = 0;
};

class CQVBaseKeyWizzardNodeData : public CQVBaseWordTreeNodeData {
public:
    virtual std::string GetDisplayText() const = 0;
    // Sends the entry's messages to the target; nothing for a target without a window. Each
    // record is sent, so the target has freed it before the next one is built.
    virtual void Execute(CWnd* target) const = 0;
};

// An indicator ("Indicator") or an entry another library added through AddKeyWizzard.
class CQVKeyWizzardNodeData : public CQVBaseKeyWizzardNodeData {
public:
    CQVKeyWizzardNodeData(std::string keyText, std::string code, std::string name,
                          std::vector<tagQVMessageMapStr> messages);
    bool IsListedLast() const override { return false; }
    std::string GetKeyText() const override { return m_keyText; }
    std::string GetDisplayText() const override;
    void Execute(CWnd* target) const override;

    const std::string& Code() const { return m_code; }
    const std::string& Name() const { return m_name; }

private:
    std::string m_keyText;
    std::string m_code;
    std::string m_name;
    std::vector<tagQVMessageMapStr> m_messages;
};

// A block: opens the classified quote layout on it.
class CQVBlockKeyWizzardNodeData : public CQVBaseKeyWizzardNodeData {
public:
    explicit CQVBlockKeyWizzardNodeData(CBlockInfo block) : m_block(std::move(block)) {}
    bool IsListedLast() const override { return false; }
    std::string GetKeyText() const override { return m_block.GetBlockType(); }
    std::string GetDisplayText() const override;
    void Execute(CWnd* target) const override;

    const CBlockInfo& Block() const { return m_block; }

private:
    CBlockInfo m_block;
};

// A symbol of a market: shown after the others.
class CQVSymbolKeyWizzardNodeData : public CQVBaseKeyWizzardNodeData {
public:
    CQVSymbolKeyWizzardNodeData(uint8_t service, std::string id, std::string name)
        : m_service(service), m_id(std::move(id)), m_name(std::move(name)) {}
    std::string GetKeyText() const override { return "Symbol"; }
    std::string GetDisplayText() const override { return m_id + "  " + m_name; }
    void Execute(CWnd* target) const override;

    CSymbolInfo Symbol() const { return CSymbolInfo(m_service, m_id); }

private:
    uint8_t m_service;
    std::string m_id;
    std::string m_name;
};

// The indicator entry of a study: its name, its description, and the layout message (empty) and
// the study's parameter message.
std::unique_ptr<CQVKeyWizzardNodeData> MakeIndicatorEntry(const std::string& name, const std::string& description);
