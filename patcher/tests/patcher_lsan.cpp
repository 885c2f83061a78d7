// Leak-check suppressions for the updater's test program: text measuring in the dialog loads
// fontconfig, which keeps parts of its parsed configuration for the life of the process (as the
// terminal's tests suppress). Nothing else is left out.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
