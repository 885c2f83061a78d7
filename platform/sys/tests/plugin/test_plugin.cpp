// A tiny library that the dynamic-library tests load by bare name from Bin.
extern "C" __attribute__((visibility("default"))) int QvTestPluginAnswer() {
    return 42;
}
