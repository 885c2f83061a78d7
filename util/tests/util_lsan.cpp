// Leak-check suppressions for the util test program: the progress tests paint text, and
// fontconfig keeps parts of a parsed configuration file for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
