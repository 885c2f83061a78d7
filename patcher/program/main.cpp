// The program QVPatcher: started by the terminal in the program folder, which stays its working
// folder; the arguments go to the application object before the framework starts.
#include <string>
#include <vector>

#include "patcher/patcher_app.h"

CQVPatcherApp theApp;

int main(int argc, char** argv) {
    theApp.SetArguments(std::vector<std::string>(argv + 1, argv + argc));
    return AfxWinMain();
}
