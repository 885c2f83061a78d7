// A second plug-in for the library-cache tests, with no dialog export.
extern "C" int QVTestPlugB() {
    return 2;
}
