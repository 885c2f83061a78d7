// The web dialog's button pictures as shipped, put where an install has them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/checkout_paths.h"
#include "tests/support/install_tree.h"

inline void InstallShippedButtons(const qvtest::InstallTree& root) {
    std::filesystem::create_directories(root.sys("res"));
    for (const char* name : {"max.bmp", "exit.bmp"}) {
        const std::string shipped = qvtest::DistSysDir() + "/res/" + name;
        ASSERT_TRUE(std::filesystem::exists(shipped)) << name << " is not shipped";
        std::filesystem::copy_file(shipped, root.sys(std::string("res/") + name),
                                   std::filesystem::copy_options::overwrite_existing);
    }
}
