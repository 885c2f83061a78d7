// CQVBaseViewMan: the factory through which layout windows, grids and views make and destroy
// views. The base makes a plain CQVBaseView for any name; the main program's manager derives
// from it to load views from plug-ins. The order of the virtual operations is the interface.
// UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "pane/pane_export.h"
#include "platform/gfx/types.h"

class CCreateContext;
class CView;
class CWnd;

class QV_PANE_API CQVBaseViewMan {
public:
    // Control id of the first view window; the ids count up from here and wrap back to it.
    static constexpr uint16_t kFirstChildId = 0xE900;

    CQVBaseViewMan() = default;
    CQVBaseViewMan(const CQVBaseViewMan&) = default;
    CQVBaseViewMan& operator=(const CQVBaseViewMan&) = default;
    virtual ~CQVBaseViewMan();

    // A CQVBaseView named "CQVBaseView" with its window; null when the window could not be made
    // (the view is gone then). Throws std::bad_alloc when the view cannot be made.
    virtual CView* CreateDefaultView(CWnd* parent, CCreateContext* context);
    // The base ignores the name: a default view.
    virtual CView* CreateView(const std::string& className, CWnd* parent, CCreateContext* context);
    // Closes the view's window, which deletes the view; a view without a window is deleted here.
    virtual void DestroyView(CView* view);
    virtual void SetLayoutName(const std::string& name);
    // Creates the view's window with the next control id; 0 when that fails, and the view is
    // gone then, whether its window refused before it existed or failed while being made.
    virtual int CreateViewWindow(CView* view, CWnd* parent, CCreateContext* context);
    // Derived managers give the view its frame and manager here, before its window exists.
    virtual int InitView(CView* view);

    const std::string& GetLayoutName() const { return m_strLayoutName; }
    uint16_t GetNextChildId() const { return m_nNextChildId; }

protected:
    uint16_t m_nNextChildId = kFirstChildId;
    std::string m_strLayoutName;
};
