// The one unit that compiles in where the formula tests' fixtures are, so that a clone of the sources
// at another path rebuilds only it.
#include <string>

std::string StudyTestData() {
    return QV_STUDY_TEST_DATA;
}
