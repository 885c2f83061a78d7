// Leak-check suppressions for the settings manager's test program: the message box and the fonts
// of the store draw and measure text, and fontconfig keeps parts of a parsed configuration file
// for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
