// Leak-check suppressions for the web view's test program: fontconfig keeps parts of a parsed
// configuration file for the life of the process, and GTK and WebKit keep their type and display
// records until exit; the leak checker reports both.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libgtk-3.so\nleak:libgdk-3.so\nleak:libwebkit2gtk-4.1.so\n"
           "leak:libjavascriptcoregtk-4.1.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n";
}
