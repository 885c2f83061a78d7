// Out-of-line destructors of the events whose payload needs releasing, so each has one home
// for its virtual table.
#include "feed/session/messages/data_events.h"

CMarketStatusEvent::~CMarketStatusEvent() = default;
CNewMemoryEvent::~CNewMemoryEvent() = default;
CMultiMemoryRecoveryEvent::~CMultiMemoryRecoveryEvent() = default;
CNewSignalEvent::~CNewSignalEvent() = default;
CSignalRecoveryEvent::~CSignalRecoveryEvent() = default;
CNewTradeSignalEvent::~CNewTradeSignalEvent() = default;
CNewRankDataEvent::~CNewRankDataEvent() = default;
CDisconnectEvent::~CDisconnectEvent() = default;
CLogonRecoveryEvent::~CLogonRecoveryEvent() = default;
CUpdateMarketStatusEvent::~CUpdateMarketStatusEvent() = default;
