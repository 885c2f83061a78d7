// A library that loads but makes no views: it lacks GetBaseViewPointer.
extern "C" __attribute__((visibility("default"))) int TestNoViews_Answer() {
    return 42;
}
