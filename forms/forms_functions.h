// The shared dialogs' exported functions: the keyboard wizard, the text input dialog and the
// symbol picker. Each switches the current resource library to QVForms for its length, runs its
// dialog modally with the caller's window as parent (null: the application's main window) and
// copies results back only when the dialog ended with OK. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "base/symbol_info.h"
#include "qv_block_info.h"
#include "forms/forms_export.h"
#include "platform/gfx/types.h"
#include "util/message_records.h"

// Adds an entry that sends `messages` when chosen, found by its code and by its name or the
// name's initials (a null code or name is not indexed). Fills the wizard's tree first when it is
// empty. 1.
QV_FORMS_API int AddKeyWizzard(const unsigned char* code, const unsigned char* name, const std::string& keyText,
                               const std::vector<tagQVMessageMapStr>& messages);
// Takes every entry of that key text off the code's node and off the name's nodes, also entries
// of the same key text that others added there. 1.
QV_FORMS_API int DeleteKeyWizzard(const unsigned char* code, const unsigned char* name, const std::string& keyText);
// The keyboard wizard over the target, which receives the chosen entry's messages and frees their
// records; with a first key, that key arrives in the wizard as typed. 1.
QV_FORMS_API int ShowKeyWizzardDialog(HWND target);
QV_FORMS_API int ShowKeyWizzardDialog(HWND target, unsigned int firstKey);

// Asks for a text: 1 with `result` the text as typed, 0 with `result` untouched.
QV_FORMS_API int ShowInputStringDlg(HWND parent, const std::string& title, const std::string& prompt,
                                    const std::string& initialText, std::string& result);

// One symbol from the markets' sections or any block: 1 with `symbol` set, 0 with it untouched.
QV_FORMS_API int ShowSelectSymbolDialog(HWND parent, const std::string& title, CSymbolInfo& symbol);
// Several symbols: `symbols` is emptied first; 1 with the chosen ones (maybe none), 0 when cancelled.
QV_FORMS_API int ShowSelectSymbolsDialog(HWND parent, const std::string& title, std::vector<CSymbolInfo>& symbols);

// Adds the symbols, in order, to the user block chosen (or made) in the dialog: 0 when the store
// refused one of them (the rest are not added), else 1, also after Cancel.
QV_FORMS_API int ShowAddSeflBlockDialog(HWND parent, const std::vector<CSymbolInfo>& symbols);
// One user block: `block` is set after OK (empty when no row was selected), untouched after
// Cancel. 1.
QV_FORMS_API int ShowSelectSeflBlockDialog(HWND parent, CBlockInfo& block);
// Removes the symbol from the user blocks checked in the dialog, at once. 1.
QV_FORMS_API int ShowDelSymbolFromSelfBlockDlg(HWND parent, const CSymbolInfo& symbol);
// The user-block manager: a modal sheet whose one page keeps the user's blocks and their
// members, every change made in the store at once. 1.
QV_FORMS_API int ShowUserBlockManageDlg(HWND parent);
// The related-blocks window (one per process, without a parent): destroy true destroys it (1);
// show true creates or shows it centred; while it is shown the symbol's blocks are listed, so a
// call with show false only refreshes an open window. 1.
QV_FORMS_API int ShowReleateBlockInfoDlg(const CSymbolInfo& symbol, bool show, bool destroy);
// The traffic monitor (one per process, without a parent): show true creates or shows it centred
// and switches monitoring on; false destroys it (monitoring stays as it is).
QV_FORMS_API void ShowMoniterDialog(bool show);
