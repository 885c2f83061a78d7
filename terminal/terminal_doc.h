// The document and view the framework's single-document shape asks for. The system's document
// holds nothing and the frame puts the layout window in the view's place, so the view draws
// nothing.
#pragma once

#include "platform/afx/document.h"
#include "platform/afx/view.h"

class CQVTerminalDoc : public CDocument {
    DECLARE_DYNCREATE(CQVTerminalDoc)
};

class CQVTerminalView : public CView {
    DECLARE_DYNCREATE(CQVTerminalView)
protected:
    void OnDraw(CDC*) override {}
};
