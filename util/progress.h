// CQVBaseProgress: the progress sink that long tasks report to; the base ignores everything.
#pragma once

#include "util/util_export.h"

#include <string>

class QV_UTIL_API CQVBaseProgress {
public:
    virtual ~CQVBaseProgress();
    virtual void SetRange(int /*upper*/) {}
    virtual void SetMessage(const std::string& /*text*/) {}
    virtual void SetPos(int /*pos*/) {}
    virtual void Forward(int /*step*/) {}
    virtual void Backward() {}
    virtual int GetRange() { return 0; }
    virtual int GetPos() { return -1; }
};
