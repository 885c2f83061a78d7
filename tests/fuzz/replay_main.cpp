// Replays a fuzz target without libFuzzer: every file of its seed corpus, then a bounded
// number of seeded random and mutated inputs. A fault shows as a sanitizer report or abort.
// Usage: <program> <corpus folder> [inputs] [seed] [seconds]
// An input that aborts is left in ./replay-failure.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <csignal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "tests/support/scratch_install_root.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> load_corpus(const char* folder) {
    std::vector<Bytes> corpus;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.is_regular_file() && entry.path().extension() != ".md") {
            std::ifstream in(entry.path(), std::ios::binary);
            corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return corpus;
}

// One of a handful of byte-level mutations, some stacked.
Bytes mutate(const std::vector<Bytes>& corpus, std::mt19937_64& rng) {
    Bytes b = corpus.empty() ? Bytes{} : corpus[rng() % corpus.size()];
    const int rounds = 1 + static_cast<int>(rng() % 4);
    for (int r = 0; r < rounds; ++r) {
        switch (rng() % 6) {
            case 0:  // fresh random bytes
                b.resize(rng() % 3000);
                for (auto& x : b) {
                    x = static_cast<uint8_t>(rng());
                }
                break;
            case 1:  // flip a byte
                if (!b.empty()) {
                    b[rng() % b.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
                }
                break;
            case 2:  // insert bytes
                b.insert(b.begin() + static_cast<long>(b.empty() ? 0 : rng() % b.size()), 1 + rng() % 16,
                         static_cast<uint8_t>(rng()));
                break;
            case 3:  // erase a run
                if (!b.empty()) {
                    const size_t at = rng() % b.size();
                    b.erase(b.begin() + static_cast<long>(at),
                            b.begin() + static_cast<long>(std::min(b.size(), at + 1 + rng() % 32)));
                }
                break;
            case 4:  // splice another seed on
                if (!corpus.empty()) {
                    const Bytes& other = corpus[rng() % corpus.size()];
                    b.insert(b.end(), other.begin(), other.end());
                }
                break;
            default:  // duplicate a run
                if (b.size() > 2) {
                    const size_t at = rng() % (b.size() - 1);
                    const size_t n = std::min<size_t>(b.size() - at, 1 + rng() % 64);
                    const Bytes run(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
                    b.insert(b.begin() + static_cast<long>(rng() % b.size()), run.begin(), run.end());
                }
                break;
        }
    }
    return b;
}

// The input under test, kept for the abort handler.
const uint8_t* g_current = nullptr;
size_t g_current_size = 0;

// Leaves the input that failed in ./replay-failure, so that it can be replayed alone.
void save_failing_input(int) {
    const int fd = ::open("replay-failure", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        for (size_t at = 0; at < g_current_size;) {
            const ssize_t n = ::write(fd, g_current + at, g_current_size - at);
            if (n <= 0) {
                break;
            }
            at += static_cast<size_t>(n);
        }
        ::close(fd);
    }
    ::signal(SIGABRT, SIG_DFL);
}

// Hands the input over in a heap block of exactly its size, as libFuzzer does, so that the
// address checker sees a read one byte past the end (a vector's spare capacity would hide it).
void run_one(const Bytes& b) {
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[b.size()]);
    if (!b.empty()) {
        std::memcpy(exact.get(), b.data(), b.size());
    }
    g_current = exact.get();
    g_current_size = b.size();
    LLVMFuzzerTestOneInput(exact.get(), b.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus folder> [inputs] [seed] [seconds]\n", argv[0]);
        return 2;
    }
    const long inputs = argc > 2 ? std::atol(argv[2]) : 100000;
    const uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 20240105;
    const long seconds = argc > 4 ? std::atol(argv[4]) : 60;

    // Targets make and free their objects per input; without this glibc hands the heap top
    // back to the kernel after every input and the replay spends its time in brk.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    ::signal(SIGABRT, save_failing_input);
    const qvtest::ScratchInstallRoot scratch;
    const std::vector<Bytes> corpus = load_corpus(argv[1]);
    for (const Bytes& b : corpus) {
        run_one(b);
    }
    std::mt19937_64 rng(seed);
    const std::time_t deadline = std::time(nullptr) + seconds;
    long ran = 0;
    for (; ran < inputs && std::time(nullptr) < deadline; ++ran) {
        run_one(mutate(corpus, rng));
    }
    std::printf("%zu seeds and %ld generated inputs replayed, no fault\n", corpus.size(), ran);
    return corpus.empty() ? 1 : 0;
}
