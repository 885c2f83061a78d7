// CFormulaManagerDlg (template 4000): every study in its groups, one tab for indicators and one
// for screening formulas; new, edit, delete and restore, and the groups file kept in step with
// the tree. UI thread only; modal.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/controls/afx_common_controls.h"
#include "platform/controls/dialog.h"
#include "platform/gfx/gdi.h"
#include "study/study_info.h"

class CFormulaManagerDlg : public CDialog {
public:
    CFormulaManagerDlg(CWnd* parent, std::string groupFile);
    ~CFormulaManagerDlg() override;

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;

protected:
    void OnDestroy() override;

private:
    // What a tree item stands for; the item's data points to one of these, so a study's whole
    // name is kept whatever its text shows.
    struct Entry {
        bool isStudy = false;
        bool others = false;  // the "其他" group this dialog appends
        std::string name;     // study name or group label
        std::string type;     // a group's "Type" as read
    };

    void BuildTree();
    // Adds the level's groups and known studies; the studies added leave `unlisted`.
    void AddLevel(HTREEITEM parent, const std::vector<StudyGroupItem>& items,
                  std::unordered_set<std::string_view>& unlisted);
    HTREEITEM AddStudy(HTREEITEM parent, const std::string& name);
    HTREEITEM AddStudy(HTREEITEM parent, const std::string& name, const TAStudyInfo* study);
    HTREEITEM InsertEntry(HTREEITEM parent, const std::string& text, int image, std::unique_ptr<Entry> entry);
    void FillTree();
    HTREEITEM AddGroup(HTREEITEM parent, const std::string& label, const std::string& type, bool others);
    void RefreshStudy(HTREEITEM item);
    void SaveTree();
    std::vector<StudyGroupItem> TreeLevel(HTREEITEM first) const;
    const Entry* EntryOf(HTREEITEM item) const;
    // The selected study item, or null.
    HTREEITEM SelectedStudy() const;

    void OnNew();
    void OnEdit();
    void OnDeleteOrRestore();
    void OnSelectionChanged();
    void Announce(const TAStudyInfo& study);
    void Tell(const char* text);

    std::string m_strGroupFile;
    int m_nTab = 0;  // 0 indicators, 1 screening formulas
    CTreeCtrl m_tree;
    CTabCtrl m_tab;
    CImageList m_images;
    std::vector<std::unique_ptr<Entry>> m_entries;  // of the tree's items, cleared with it
};
