// The keyboard wizard's entries: their texts and the messages they send when chosen.
#include "forms/internal/key_wizzard_entries.h"

#include <memory>

#include "include/qv_param.h"
#include "platform/afx/wnd.h"
#include "util/view_messages.h"

namespace {

// Sends one record to the target; the target owns and frees it.
void SendRecord(CWnd* target, UINT message, const CQVParamSet& params) {
    // The unique_ptr holds the record until release() hands it over in the call. SendMessage
    // returns only after the target has handled it, so consecutive records are processed in order.
    auto record = std::make_unique<tagQVMessageStr>();
    record->params = params;
    ::SendMessage(target->GetSafeHwnd(), message, 0, reinterpret_cast<LPARAM>(record.release()));
}

// Asked again before each further message, since handling the previous one may have destroyed the
// window.
bool HasWindow(CWnd* target) {
    return target != nullptr && ::IsWindow(target->GetSafeHwnd());
}

}  // namespace

CQVKeyWizzardNodeData::CQVKeyWizzardNodeData(std::string keyText, std::string code, std::string name,
                                             std::vector<tagQVMessageMapStr> messages)
    : m_keyText(std::move(keyText)), m_code(std::move(code)), m_name(std::move(name)), m_messages(std::move(messages)) {}

// Two spaces separate code and name, as in "600519  Name". If either is empty, the other stands
// alone without the gap.
std::string CQVKeyWizzardNodeData::GetDisplayText() const {
    if (m_code.empty())
        return m_name;
    if (m_name.empty())
        return m_code;
    return m_code + "  " + m_name;
}

// Sends the messages in list order and drops the rest once the target window is gone.
void CQVKeyWizzardNodeData::Execute(CWnd* target) const {
    for (const tagQVMessageMapStr& message : m_messages) {
        if (!HasWindow(target))
            return;
        SendRecord(target, message.msg, message.message.params);
    }
}

std::string CQVBlockKeyWizzardNodeData::GetDisplayText() const {
    return m_block.GetBlockName() + "[" + m_block.GetBlockType() + "]";
}

// The layout goes first so that the block, sent second, reaches the layout it is meant for. The
// window is checked in between because a layout change may destroy it.
void CQVBlockKeyWizzardNodeData::Execute(CWnd* target) const {
    if (!HasWindow(target))
        return;
    CQVParamSet layout;
    layout.Add(new TQVParam<std::string, QVPT_LAYOUT>("系统分类报价"));
    SendRecord(target, QVRWM_CHANGE_LAYOUT, layout);
    if (!HasWindow(target))
        return;
    CQVParamSet block;
    block.Add(new TQVParam<CBlockInfo, QVPT_BLOCK>(m_block));
    SendRecord(target, QVRWM_CHANGE_PARAM, block);
}

void CQVSymbolKeyWizzardNodeData::Execute(CWnd* target) const {
    if (!HasWindow(target))
        return;
    CQVParamSet params;
    params.Add(new TQVParam<CSymbolInfo, QVPT_SYMBOL>(Symbol()));
    SendRecord(target, QVRWM_CHANGE_SYMBOL, params);
}

// The first message carries no parameters, the second the study's name. The name serves as the
// code and the description as the name, so the row shows both. "Indicator" is the key text of
// every study, so it cannot tell one from another.
std::unique_ptr<CQVKeyWizzardNodeData> MakeIndicatorEntry(const std::string& name, const std::string& description) {
    std::vector<tagQVMessageMapStr> messages(2);
    messages[0].msg = QVRWM_CHANGE_LAYOUT;
    messages[1].msg = QVRWM_CHANGE_PARAM;
    messages[1].message.params.Add(new TQVParam<std::string, QVPT_STUDY>(name));
    return std::make_unique<CQVKeyWizzardNodeData>("Indicator", name, description, std::move(messages));
}
