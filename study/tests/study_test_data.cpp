/*
 * Appends a fixed subfolder to the source directory, without opening it here.
 */
#include <string>

#include "tests/support/checkout_paths.h"

std::string StudyTestData() {
    return qvtest::SourceDir() + "/study/tests/data";
}
