// CQVParamSet: entries are qvb::ref_ptr, so a parameter dies with the last set holding it.
#include "util/param_set.h"

CQVParamSet& CQVParamSet::operator=(const CQVParamSet& other) {
    if (this != &other) {
        m_params = other.m_params;
    }
    return *this;
}

CQVParamSet& CQVParamSet::operator+=(const CQVParamSet& other) {
    _Copy(other);
    return *this;
}

void CQVParamSet::Add(CQVParam* param) {
    m_params.emplace_back(param);
}

void CQVParamSet::Delete(int index) {
    if (_IsValideIndex(index)) {
        m_params.erase(m_params.begin() + index);
    }
}

void CQVParamSet::Clear() {
    m_params.clear();
}

const CQVParam* CQVParamSet::GetParam(int index) const {
    return _IsValideIndex(index) ? m_params[static_cast<size_t>(index)].get() : nullptr;
}

void CQVParamSet::_Copy(const CQVParamSet& other) {
    // Copy first: appending to ourselves would otherwise read a vector that is growing.
    std::vector<qvb::ref_ptr<CQVParam>> added(other.m_params);
    m_params.insert(m_params.end(), added.begin(), added.end());
}
