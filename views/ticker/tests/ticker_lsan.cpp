// Leak-check suppressions for the information bar's test program: fontconfig keeps parts of a
// parsed configuration file for the life of the process, which the leak checker reports.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
