// The empty document and its views.
#include "platform/afx/document.h"

#include <algorithm>

#include "platform/afx/view.h"

// Keeps a list of views in step with each view's pointer back to the document: adding sets the
// pointer, and removing the view or destroying the document clears it.
IMPLEMENT_DYNCREATE(CDocument, CCmdTarget)

CDocument::~CDocument() {
    for (CView* v : views_)
        v->m_pDocument = nullptr;
}

BOOL CDocument::OnNewDocument() {
    modified_ = FALSE;
    return TRUE;
}

void CDocument::AddView(CView* view) {
    if (!view || std::find(views_.begin(), views_.end(), view) != views_.end())
        return;
    views_.push_back(view);
    view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view) {
    if (std::erase(views_, view))
        view->m_pDocument = nullptr;
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hint_object) {
    // Walks a copy, so that an OnUpdate which adds or removes a view does not invalidate the
    // iteration.
    std::vector<CView*> views = views_;
    for (CView* v : views) {
        if (v != sender)
            v->OnUpdate(sender, hint, hint_object);
    }
}
