// The baseline of bench_startup: linked against the same libraries as its driver, returns at once.
#include <cstdio>

int main() {
    std::printf("FIRST_QUOTE\n");
    return 0;
}
