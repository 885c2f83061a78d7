// A second plug-in for the library-cache tests, with no dialog export.
extern "C" __attribute__((visibility("default"))) int QVTestPlugB() {
    return 2;
}
