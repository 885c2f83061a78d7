// What the bitmap button compiled in from the controls asks of its library: the updater loads
// its pictures from its own resources only, so a file name is taken as given.
#include <string>

std::string QvControlsResolveFile(const char* path) {
    return path ? std::string(path) : std::string();
}
