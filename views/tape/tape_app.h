// The plug-in's application object: the framework's start and nothing more. The library makes no
// instance of it, since the framework keeps one application object per process.
#pragma once

#include "platform/afx/win_app.h"
#include "views/tape/tape_export.h"

class QV_TAPE_API CQVTapeApp : public CWinApp {
public:
    BOOL InitInstance() override;
};
