// The block commands that the add-to-block dialog and the user-block manager share: ask for a
// name, create, rename and delete a user block in the store and keep the keyboard wizard's block
// entries in step. Messages are shown over `parent`. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "qv_block_info.h"

class CWnd;

// Names no block command may delete: other parts of the system keep their own lists in them.
bool IsProtectedBlockName(const std::string& name);

// Asks for a new block's name and creates it as a "自选板块" block; false when cancelled, empty,
// already among `listed` or refused by the store (each told as the user expects).
bool CreateUserBlock(CWnd* parent, const std::vector<std::string>& listed, std::string& name);
// Asks for a new name of `block`; false when cancelled, unchanged, empty, taken by another of
// `listed` or refused by the store.
bool RenameUserBlock(CWnd* parent, const CBlockInfo& block, const std::vector<std::string>& listed,
                     std::string& newName);
// Deletes the block from the store and the wizard; false, silently, when the store refused.
bool DeleteUserBlock(const CBlockInfo& block);
