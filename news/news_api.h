// The news module's exported functions. The market-data module starts and stops the module and
// moves packets (its own threads); views, the information bar and the main program list services
// and categories and read headlines and stories (any thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/news_packet.h"
#include "base/recordset.h"
#include "base/symbol_info.h"
#include "base/xdate.h"
#include "news/bulletin_export.h"

// Reads the configuration, builds the news services, opens the SQL source when configured and
// starts the news thread. False when [NEWS] DATA_FROM is 1 and a connection key is empty, or a
// service's CatId and SHORTNAME lists differ in length (nothing is left configured then).
QV_BULLETIN_API bool NEWSAPI_bInitialize();
// Stops the news thread, empties the queues, closes the SQL source, drops the services and
// deletes the module. Always true.
QV_BULLETIN_API bool NEWSAPI_bUninitialize();
// Queues a copy of a received news-group packet for the news thread. While the thread is not
// running the packet is dropped and counted in the log. Always true.
QV_BULLETIN_API bool NEWSAPI_RecvNewsPacket(const CNewsPacket& packet);
// Moves the oldest queued request (0x3040 or 0x3042) into packet; false when none is queued.
QV_BULLETIN_API bool NEWSAPI_bGetOneSendPacket(CNewsPacket& packet);
// The configured news service ids, ascending. Always true.
QV_BULLETIN_API bool NEWSAPI_bGetAllServiceID(std::vector<unsigned char>& ids);
// The service's category ids and their short names (equal lengths); false, both emptied, when
// the service is not configured.
QV_BULLETIN_API bool NEWSAPI_GetNewsCatId(std::vector<std::string>& category_ids,
                                          std::vector<std::string>& short_names, unsigned char service_id);
// The headlines of one symbol for one date (0: the undated list) into out, a copy the caller
// owns; with request and a first load of the date a headline request is queued. False, out
// untouched, when the service is not configured.
QV_BULLETIN_API bool NEWSAPI_bGetHeadline(qvb::recordset& out, unsigned char service_id,
                                          const CSymbolInfo& symbol, qvb::xdate date, bool request);
// The same for one category (0: every categorised headline).
QV_BULLETIN_API bool NEWSAPI_bGetHeadline(qvb::recordset& out, unsigned char service_id, int category_id,
                                          qvb::xdate date, bool request);
// The text of one story from its file, left as passed when there is none; with request a story
// not yet asked for is requested. True when the text is not empty; false, text untouched, when
// the service is not configured.
QV_BULLETIN_API bool NEWSAPI_bGetNewsStory(std::string& text, unsigned char service_id,
                                           const qvb::xdate& date, const uint32_t& sequence, bool request);
