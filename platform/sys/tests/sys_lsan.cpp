// Leak-check suppressions for the system-services test program: the C library keeps the search
// path it builds for a locale looked up under LOCPATH for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:__argz_add_sep\n";
}
