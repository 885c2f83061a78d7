// CQVParamSet: an ordered list of shared references to typed parameters, the payload of view
// messages and command tables. A set is used by one thread at a time; the counts are atomic.
#pragma once

#include <vector>

#include "base/ref_ptr.h"
#include "qv_param.h"
#include "util/util_export.h"

class QV_UTIL_API CQVParamSet {
public:
    CQVParamSet() = default;
    CQVParamSet(const CQVParamSet& other) = default;
    CQVParamSet& operator=(const CQVParamSet& other);
    virtual ~CQVParamSet() = default;

    // Appends shared references to other's entries (other may be this set).
    CQVParamSet& operator+=(const CQVParamSet& other);

    // Takes ownership of param; null appends an empty entry.
    void Add(CQVParam* param);
    void Delete(int index);
    void Clear();
    // Null for an index out of range or an empty entry.
    const CQVParam* GetParam(int index) const;
    int GetCount() const { return static_cast<int>(m_params.size()); }
    int IsEmpty() const { return m_params.empty() ? 1 : 0; }

protected:
    int _IsValideIndex(int index) const { return index >= 0 && index < GetCount() ? 1 : 0; }
    void _Copy(const CQVParamSet& other);

private:
    std::vector<qvb::ref_ptr<CQVParam>> m_params;
};
