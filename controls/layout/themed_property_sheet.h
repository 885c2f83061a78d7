// The property sheet with the system's themed caption. When the caption cannot be themed the
// user is told in a message box and the sheet works with the plain caption. UI thread only.
#pragma once

#include "controls/controls_export.h"
#include "platform/afx/runtime_class.h"
#include "platform/controls/property_sheet.h"
#include "skin/custom_title.h"

// The text shown when the themed caption could not be made.
inline constexpr const char* kCustomCaptionFailedText = "Create custom caption failed.\n";

class QV_CONTROLS_API CSPropertySheet : public CPropertySheet {
    DECLARE_DYNAMIC(CSPropertySheet)
public:
    explicit CSPropertySheet(UINT caption_id, CWnd* parent = nullptr, UINT select_page = 0);
    explicit CSPropertySheet(const char* caption, CWnd* parent = nullptr, UINT select_page = 0);
    ~CSPropertySheet() override;

    const CCustomTitle& Title() const { return m_title; }

    // The sheet's first own message: dialog windows are bound to their object once made, so the
    // caption theme takes the sheet over here, before the pages are shown.
    BOOL OnInitDialog() override;

protected:
    // Once per window; the message box when the theme cannot take the caption.
    void ThemeCaption();

    CCustomTitle m_title;
};
