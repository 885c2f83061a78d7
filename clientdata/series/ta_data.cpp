// The series bundle: every operation fanned out to the main, index and overlay series.
#include "clientdata/series/ta_data.h"

// The flag is kept for the object's life and goes along with each ChangeSymbol call, for overlays
// added later too.
CTAData::CTAData(bool request) : m_bRequest(request) {}

CTAData::~CTAData() {
    m_vecOverlap.clear();
}

// The index series follows the main symbol, so the two change together. Overlays keep the symbols
// they were added with.
void CTAData::SetSymbolInfo(const CSymbolInfo& symbol) {
    m_MainData.ChangeSymbol(symbol, m_bRequest);
    m_MIData.ChangeSymbol(CTASymbolData::GetMarketIndexSymbol(symbol), m_bRequest);
}

void CTAData::SetDataCycle(int key) {
    // The key is remembered because AddOverlapSymbol gives it to series that do not exist yet.
    m_iCycle = key;
    m_MainData.SetDataCycle(key);
    m_MIData.SetDataCycle(key);
    for (const auto& overlap : m_vecOverlap) {
        overlap->SetDataCycle(key);
    }
}

void CTAData::SetDividend(const CDividenMode& mode) {
    m_DividenMode = mode;
    m_MainData.SetDividend(mode);
    m_MIData.SetDividend(mode);
    for (const auto& overlap : m_vecOverlap) {
        overlap->SetDividend(mode);
    }
}

bool CTAData::ReadHistoryData(int count) {
    // A negative count becomes 0; a plain cast would turn -5 into a huge unsigned number.
    const unsigned wanted = count > 0 ? static_cast<unsigned>(count) : 0;
    // The main series alone decides the result. If it fails, the index and overlays are not read;
    // if it succeeds, their own results are ignored.
    if (!m_MainData.ReadHistoryData(wanted)) {
        return false;
    }
    m_MIData.ReadHistoryData(wanted);
    for (const auto& overlap : m_vecOverlap) {
        overlap->ReadHistoryData(wanted);
    }
    return true;
}

bool CTAData::ReadHistoryData(const qvb::xdate& from, const qvb::xdate& to) {
    // The same rule as for a read by count: without the main series nothing else is read.
    if (!m_MainData.ReadHistoryData(from, to)) {
        return false;
    }
    m_MIData.ReadHistoryData(from, to);
    for (const auto& overlap : m_vecOverlap) {
        overlap->ReadHistoryData(from, to);
    }
    return true;
}

void CTAData::SetMemoryData(const CSymbolInfo& symbol, const qvb::recordset& record) {
    // The search does not stop at the first match, because one symbol may be the main series and
    // an overlay at once. A symbol held nowhere changes nothing.
    for (CTASymbolData* series : {&m_MainData, &m_MIData}) {
        if (series->GetSymbolInfo() == symbol) {
            series->SetMemoryData(record);
        }
    }
    for (const auto& overlap : m_vecOverlap) {
        if (overlap->GetSymbolInfo() == symbol) {
            overlap->SetMemoryData(record);
        }
    }
}

void CTAData::UpdateMemoryData() {
    m_MainData.UpdateMemoryData();
    m_MIData.UpdateMemoryData();
    for (const auto& overlap : m_vecOverlap) {
        overlap->UpdateMemoryData();
    }
}

void CTAData::Clear() {
    m_MainData.SetBaseDataVec({});
    m_MIData.SetBaseDataVec({});
}

void CTAData::ClearMarket(unsigned char service) {
    m_MainData.ClearMarket(service);
    m_MIData.ClearMarket(service);
    for (const auto& overlap : m_vecOverlap) {
        // Overlays may come from different services, so only those of the given one are cleared.
        if (overlap->GetSymbolInfo().service_id == service) {
            overlap->ClearMarket(service);
        }
    }
}

CTASymbolData* CTAData::GetOverlapSymbolDataPtr(int i) {
    // Any index outside the list gives null, so callers can probe without knowing the count. The
    // series stays owned by the list.
    if (i < 0 || static_cast<size_t>(i) >= m_vecOverlap.size()) {
        return nullptr;
    }
    return m_vecOverlap[static_cast<size_t>(i)].get();
}

// The pointers keep the order of adding, so position i matches GetOverlapSymbolDataPtr(i). They
// end with the overlays and must not be kept past DelOverlapSymbol.
std::vector<CTASymbolData*> CTAData::GetOverlapSymbolVec() const {
    std::vector<CTASymbolData*> out;
    out.reserve(m_vecOverlap.size());
    for (const auto& overlap : m_vecOverlap) {
        out.push_back(overlap.get());
    }
    return out;
}

CTASymbolData* CTAData::FindSymbolDataPtr(const CSymbolInfo& symbol) {
    // The cast to const selects the const overload; without it this method would call itself
    // forever. Casting the result back is allowed because this object is not const.
    return const_cast<CTASymbolData*>(static_cast<const CTAData*>(this)->FindSymbolDataPtr(symbol));
}

const CTASymbolData* CTAData::FindSymbolDataPtr(const CSymbolInfo& symbol) const {
    // The first match wins, in the order main, index, overlays. An overlay with the main symbol is
    // therefore never the one returned.
    if (m_MainData.GetSymbolInfo() == symbol) {
        return &m_MainData;
    }
    if (m_MIData.GetSymbolInfo() == symbol) {
        return &m_MIData;
    }
    for (const auto& overlap : m_vecOverlap) {
        if (overlap->GetSymbolInfo() == symbol) {
            return overlap.get();
        }
    }
    return nullptr;
}

CTASymbolData* CTAData::AddOverlapSymbol(const CSymbolInfo& symbol) {
    auto series = std::make_unique<CTASymbolData>();
    // Cycle and dividend mode are set before the symbol, so the new series already agrees with the
    // others when ChangeSymbol runs.
    series->SetDataCycle(m_iCycle);
    series->SetDividend(m_DividenMode);
    series->ChangeSymbol(symbol, m_bRequest);
    m_vecOverlap.push_back(std::move(series));
    // The list holds pointers to the series, so the returned address stays valid when further
    // overlays make the list grow. Adding the same symbol twice makes two series.
    return m_vecOverlap.back().get();
}

void CTAData::DelOverlapSymbol() {
    m_vecOverlap.clear();
}
