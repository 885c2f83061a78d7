// The dialogs' text measuring loads fontconfig, whose caches live until exit; the same leak
// the gtk tests suppress (tests/support/lsan_gtk.supp). Nothing else is left out.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
