// Alert options in AlertSet.ini [Set] and the alert formulas of AlertFormalu.xml.
#include "prefs/alert_config.h"

#include <string_view>

#include "include/qv_saved_settings.h"
#include "platform/sys/profile.h"
#include "prefs/internal/prefs_log.h"
#include "prefs/internal/xml_read.h"
#include "util/install_paths.h"

namespace {

// Alert's three [Set] options are read first, then the formula descriptions are hung below the
// same root key. The two halves fail separately: m_optionsRead is raised between them, so Save can
// write the options back even when the XML could not be used. Formulas go one way, from the
// document into the store. Load has to run before Save, which otherwise answers 1 and leaves the
// file as it was.
std::string AlertIniPath() {
    return QV_GetSysPath(0) + "/" + qvsettings::kAlertSetFile;
}

}  // namespace

std::string CQVAlertConfig::Describe() const {
    return "CQVAlertConfig (AlertSet.ini, AlertFormalu.xml)";
}

int CQVAlertConfig::Load() {
    // Cleared before anything can fail: if the root key cannot be made, a flag left from an
    // earlier load would let Save write.
    m_optionsRead = false;
    CQVAttrTreeNode* alert = CreateRootKey("Alert");
    if (!alert) {
        SetLastError("创建配置信息错误！");
        return 0;
    }
    const std::string ini = AlertIniPath();
    SetIntAttr(alert, "SoundType", static_cast<int32_t>(GetPrivateProfileInt("Set", "SoundType", 0, ini.c_str())));
    // Room for 259 bytes and the terminator; a longer path arrives cut.
    char sound[260] = {};
    GetPrivateProfileString("Set", "UserSoundFile", "", sound, sizeof sound, ini.c_str());
    SetStringAttr(alert, "UserSoundFile", sound);
    SetIntAttr(alert, "PopDialog", static_cast<int32_t>(GetPrivateProfileInt("Set", "PopDialog", 0, ini.c_str())));
    // The options stand on their own: a formula file that fails below must not cost their changes.
    m_optionsRead = true;

    CQVMLDom dom;
    if (!dom.bOpen(QV_GetSysPath(0) + "/AlertFormalu.xml")) {
        SetLastError("打开配置文件AlertFormalu.xml错误！");
        return 0;
    }
    pugi::xml_node root = qvprefs::RootElement(dom, "AlertFormalu_v1");
    if (!root) {
        SetLastError("配置文件AlertFormalu.xml已经损坏或者版本错误！");
        return 0;
    }
    // Null when Alert already holds a Formalu child, so a second Load over the same tree ends here
    // with 0, the options having been read again by then.
    CQVAttrTreeNode* formulas = CreateKey(alert, "Formalu");
    if (!formulas) {
        SetLastError("创建配置信息错误！");
        return 0;
    }
    for (pugi::xml_node formula : root.children()) {
        if (qvprefs::IsElement(formula, "Formalu")) {
            ReadFormula(formula, formulas);
        }
    }
    return 1;
}

// A formula without a Name, or with one already taken, is dropped without failing the load, so the
// first of two equal names stays.
void CQVAlertConfig::ReadFormula(pugi::xml_node formula, CQVAttrTreeNode* formulas) {
    if (!qvprefs::HasAttr(formula, "Name")) {
        return;
    }
    CQVAttrTreeNode* key = CreateKey(formulas, qvprefs::AttrText(formula, "Name"));
    if (!key) {
        return;
    }
    // An attribute missing from the element is left unset rather than stored empty.
    for (const char* name : {"Desc", "Notation"}) {
        if (qvprefs::HasAttr(formula, name)) {
            SetStringAttr(key, name, qvprefs::AttrText(formula, name));
        }
    }
    pugi::xml_node params = qvprefs::ChildElement(formula, "Params");
    if (!params) {
        return;
    }
    // The stored name is spelled differently from the element Params; lookups must use this
    // spelling.
    CQVAttrTreeNode* paramsKey = CreateKey(key, "Parmas");
    if (!paramsKey) {
        return;
    }
    int i = 0;
    // The index moves on for skipped nodes too, so a field's number is its position among all
    // children: Text, Edit, Other, Edit give Text1, Edit2, Edit4.
    for (pugi::xml_node child = params.first_child(); child; child = child.next_sibling(), ++i) {
        const bool text = qvprefs::IsElement(child, "Text");
        if (!text && !qvprefs::IsElement(child, "Edit")) {
            continue;
        }
        CQVAttrTreeNode* field = CreateKey(paramsKey, std::string(child.name()) + std::to_string(i + 1));
        if (!field) {
            continue;
        }
        if (text) {
            if (qvprefs::HasAttr(child, "Text")) {
                SetStringAttr(field, "Text", qvprefs::AttrText(child, "Text"));
            }
        } else {
            if (qvprefs::HasAttr(child, "Default")) {
                SetStringAttr(field, "Default", qvprefs::AttrText(child, "Default"));
            }
            if (qvprefs::HasAttr(child, "SpinButton")) {
                SetIntAttr(field, "SpinButton", qvprefs::AttrNumber(child, "SpinButton"));
            }
        }
    }
}

int CQVAlertConfig::HasChanges() {
    CQVAttrTreeNode* alert = FindRootKey("Alert");
    return alert ? alert->m_modified : 0;
}

// Writing stops at the first refusal and earlier keys stay written: if UserSoundFile fails, the
// new SoundType is in the file and PopDialog is untouched.
int CQVAlertConfig::Save() {
    CQVAttrTreeNode* alert = FindRootKey("Alert");
    if (!alert) {
        return 1;
    }
    if (!m_optionsRead) {
        QVPrefsLog().Event("AlertSet.ini: not written: the alert settings were not loaded");
        return 1;
    }
    const std::string ini = AlertIniPath();
    const std::string values[3] = {std::to_string(GetIntAttr(alert, "SoundType")),
                                   GetStringAttr(alert, "UserSoundFile", std::string()),
                                   std::to_string(GetIntAttr(alert, "PopDialog"))};
    // Paired with values by index; both arrays must keep the same order.
    const char* const keys[3] = {"SoundType", "UserSoundFile", "PopDialog"};
    for (int i = 0; i < 3; ++i) {
        if (!WritePrivateProfileString("Set", keys[i], values[i].c_str(), ini.c_str())) {
            QVPrefsLog().Error("AlertSet.ini: [Set] %s could not be written", keys[i]);
            SetLastError("保存参数失败!");
            return 0;
        }
    }
    return 1;
}
