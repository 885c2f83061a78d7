// The document of the document/view pairs: the system's documents hold no data, so this is
// the list of views, the modified flag and the update call.
#pragma once

#include <vector>

#include "platform/afx/cmd_target.h"
#include "platform/sys/platform_export.h"

class CView;

class QV_PLATFORM_API CDocument : public CCmdTarget {
    DECLARE_DYNCREATE(CDocument)
public:
    ~CDocument() override;
    virtual BOOL OnNewDocument();
    void AddView(CView* view);
    void RemoveView(CView* view);
    const std::vector<CView*>& GetViews() const { return views_; }
    void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hint_object = nullptr);
    BOOL IsModified() const { return modified_; }
    void SetModifiedFlag(BOOL modified = TRUE) { modified_ = modified; }

private:
    std::vector<CView*> views_;  // not owned: views delete themselves with their windows
    BOOL modified_ = FALSE;
};
