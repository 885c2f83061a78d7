// Leak-check suppressions for the terminal's test program: text measuring in the dialogs loads
// fontconfig, which keeps parts of its parsed configuration for the life of the process (the same
// leak tests/support/lsan_gtk.supp suppresses for the GTK tests). Nothing else is left out.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
