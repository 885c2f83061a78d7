// The progress sink's out-of-line destructor keeps its type information in QVUtil.
#include "util/progress.h"

CQVBaseProgress::~CQVBaseProgress() = default;
