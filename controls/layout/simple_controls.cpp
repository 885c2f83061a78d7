// The colour controls.
#include "controls/layout/simple_controls.h"

// Gives the three colour controls their out-of-line constructors and destructors; CColorCtlT does
// the work.
CButtonEx::CButtonEx() = default;
CButtonEx::~CButtonEx() = default;
CEditEx::CEditEx() = default;
CEditEx::~CEditEx() = default;
CStaticEx::CStaticEx() = default;
CStaticEx::~CStaticEx() = default;
