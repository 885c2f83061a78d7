// Leak-check suppressions for the download tools' test program: the dialogs' text loads
// fontconfig, which keeps parts of its parsed configuration for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
