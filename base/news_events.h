// The four data events the news thread posts on the process-wide event queue; the observers
// of other deliverables read them on the UI thread. Immutable once posted.
// They live in QVCore so that observers need not link the news module and QVCore no upper library.
#pragma once

#include <cstdint>
#include <string>

#include "base/event_base.h"
#include "base/recordset.h"
#include "base/symbol_info.h"
#include "qv_event_codes.h"
#include "base/core_export.h"

// A headline broadcast (4096) or a headline response that replaced a cached list (4097).
class QV_CORE_API CNewHeadLineEvent : public CEventBase {
public:
    CNewHeadLineEvent() : CEventBase(QVEV_NEW_HEADLINE) {}
    ~CNewHeadLineEvent() override;

    uint32_t date = 0;
    uint16_t category_id = 0;
    uint16_t business_code = 0;
    CSymbolInfo symbol;  // the symbol the headline concerns
    qvb::recordset headlines;

protected:
    explicit CNewHeadLineEvent(int32_t type) : CEventBase(type) {}
};

class QV_CORE_API CHeadLineRecovryEvent : public CNewHeadLineEvent {
public:
    CHeadLineRecovryEvent() : CNewHeadLineEvent(QVEV_HEADLINE_RECOVERY) {}
    ~CHeadLineRecovryEvent() override;
};

// A story broadcast that was stored (4098) or a story response (4099).
class QV_CORE_API CNewNewsStoryEvent : public CEventBase {
public:
    CNewNewsStoryEvent() : CEventBase(QVEV_NEW_NEWS_STORY) {}
    ~CNewNewsStoryEvent() override;

    uint32_t date = 0;
    uint32_t sequence = 0;
    std::string text;

protected:
    explicit CNewNewsStoryEvent(int32_t type) : CEventBase(type) {}
};

class QV_CORE_API CNewsStoryRecovryEvent : public CNewNewsStoryEvent {
public:
    CNewsStoryRecovryEvent() : CNewNewsStoryEvent(QVEV_NEWS_STORY_RECOVERY) {}
    ~CNewsStoryRecovryEvent() override;
};
