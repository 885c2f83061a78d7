// The file open / save dialog with the system's themed caption: the caption theme takes over
// the dialog's window when it initialises. When it cannot, the user is told in a message box
// and the dialog works with the plain caption. UI thread only.
#pragma once

#include "controls/controls_export.h"
#include "platform/afx/runtime_class.h"
#include "platform/controls/common_dialogs.h"
#include "skin/custom_title.h"

class QV_CONTROLS_API CSFileDialog : public CFileDialog {
    DECLARE_DYNAMIC(CSFileDialog)
public:
    CSFileDialog(BOOL open, const char* default_ext = nullptr, const char* file_name = nullptr,
                 DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                 CWnd* parent = nullptr);
    ~CSFileDialog() override;

    // The base's, then the themed caption; TRUE either way.
    BOOL OnInitDialog() override;

    const CCustomTitle& Title() const { return m_title; }

protected:
    CCustomTitle m_title;
};
