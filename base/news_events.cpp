// Out-of-line destructors, so each event class has one home for its virtual table.
#include "base/news_events.h"

CNewHeadLineEvent::~CNewHeadLineEvent() = default;
CHeadLineRecovryEvent::~CHeadLineRecovryEvent() = default;
CNewNewsStoryEvent::~CNewNewsStoryEvent() = default;
CNewsStoryRecovryEvent::~CNewsStoryRecovryEvent() = default;
