// The updater's install of a signed package of 2,000 files of 20 KB, half of them present
// (checked in memory, backed up, each file flushed and renamed in, VERSION written), against
// libzip alone unpacking the same package into an empty folder with every file flushed. Wall
// seconds of both and their "ratio".
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "patcher/installer.h"
#include "platform/sys/package_signature.h"

namespace {

namespace fs = std::filesystem;

// Creates a temporary program tree with a signed zip package, then times the installer and a bare
// libzip extraction on the same package. Fixture makes the files, archive, key and signature once;
// its Reset puts the tree back to the old version and has to run before each Install and Unzip
// pair. Install works on the tree itself, while Unzip writes to a separate Empty folder, so
// neither sees the other's output. Both return wall seconds, which the benchmark sums and turns
// into averages and a ratio.
constexpr int kFiles = 2000;
constexpr size_t kFileSize = 20 * 1024;
constexpr const char* kVersion = "2.0";

// A xorshift generator seeded by the file number, so contents differ between files yet are the
// same on every run. The state must never be zero, or it would stay zero; the seeds used here are
// far from it. Bytes fall in 'a' to 'p', sixteen values.
std::string Content(int i) {
    std::string bytes(kFileSize, '\0');
    uint32_t x = 2463534242u + static_cast<uint32_t>(i);
    for (size_t k = 0; k < bytes.size(); ++k) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[k] = static_cast<char>('a' + x % 16);  // text-like: it compresses about as code does
    }
    return bytes;
}

// Spreads the files over 20 folders of 100 each; file 41 becomes "Data/d1/f41.dat".
std::string Name(int i) {
    return "Data/d" + std::to_string(i % 20) + "/f" + std::to_string(i) + ".dat";
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A tree with its signed package, made once.
struct Fixture {
    std::string root;
    std::string package;
    std::vector<std::string> contents;

    Fixture() {
        // mkdtemp replaces the X characters in place, so it needs this writable string.
        std::string pattern = (fs::temp_directory_path() / "qvbench-patcher.XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        package = root + "/Update/" + kVersion + ".zip";
        fs::create_directories(root + "/Bin");
        fs::create_directories(root + "/Sys");
        fs::create_directories(root + "/Update");
        WriteBytes(root + "/Bin/QVTerminal", "#!/bin/sh\nexit 0\n");
        ::chmod((root + "/Bin/QVTerminal").c_str(), 0755);
        for (int i = 0; i < kFiles; ++i)
            contents.push_back(Content(i));
        // The sources added below refer to the strings in contents without copying them, and
        // libzip reads them only in zip_close. The strings must stay alive and unchanged until
        // then.
        int error = 0;
        zip_t* z = zip_open(package.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (int i = 0; i < kFiles; ++i)
            zip_file_add(z, Name(i).c_str(), zip_source_buffer(z, contents[i].data(), contents[i].size(), 0),
                         ZIP_FL_ENC_RAW);
        zip_close(z);

        // The signature covers the finished archive, so the bytes are read back only after
        // zip_close has written it.
        std::ifstream in(package, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES], sig[crypto_sign_BYTES];
        if (sodium_init() < 0)
            std::abort();
        crypto_sign_keypair(pk, sk);
        // An update package is signed as the version it installs as (scripts/sign-package).
        const std::string manifest = qvp::UpdateManifest(kVersion, bytes);
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size(),
                             sk);
        // Two hex digits per key byte plus the terminating zero.
        char hex[2 * sizeof pk + 1];
        sodium_bin2hex(hex, sizeof hex, pk, sizeof pk);
        WriteBytes(root + "/Bin/package-key.pub", std::string(hex) + "\n");
        WriteBytes(package + ".sig", std::string(reinterpret_cast<char*>(sig), sizeof sig));
    }
    ~Fixture() { fs::remove_all(root); }

    // Back to the old version: half of the files present, no backup, the old VERSION.
    void Reset() {
        // What the previous iteration installed, backed up and unpacked has to go, or the next one
        // would start from a tree already updated.
        fs::remove_all(root + "/Data");
        fs::remove_all(root + "/Bin/" + qvp::kUpdateBackupFolder);
        fs::remove_all(root + "/Empty");
        // Even numbers only: 1000 files exist with short old contents to be replaced, and the odd
        // ones are new to the tree.
        for (int i = 0; i < kFiles; i += 2)
            WriteBytes(root + "/" + Name(i), "old " + std::to_string(i));
        WriteBytes(root + "/Sys/Version.ini", "[SYSTEM]\nVERSION=1.0\n");
        ::sync();
    }
};

double Install(Fixture& f) {
    qvpatch::InstallSetup setup;
    setup.bin = f.root + "/Bin";
    setup.version = kVersion;
    setup.program = "QVTerminal";
    // The clock starts before the installer is constructed, so its set-up counts too.
    const double start = qvbench::WallSeconds();
    qvpatch::CInstaller installer(std::move(setup));
    installer.Start();
    installer.Join(INFINITE);
    const double spent = qvbench::WallSeconds() - start;
    const qvpatch::Progress p = installer.Snapshot();
    // A failed install could end early and look fast, so any other outcome stops the program
    // instead of entering the average.
    if (p.outcome != qvpatch::Outcome::Installed) {
        std::fprintf(stderr, "bench_patcher: the install did not end installed: %s\n", p.status.c_str());
        std::abort();
    }
    return spent;
}

double Unzip(Fixture& f) {
    const std::string target = f.root + "/Empty";
    fs::create_directories(target);
    const double start = qvbench::WallSeconds();
    int error = 0;
    zip_t* z = zip_open(f.package.c_str(), ZIP_RDONLY, &error);
    std::vector<char> buffer(65536);
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const std::string path = target + "/" + zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
        fs::create_directories(fs::path(path).parent_path());
        zip_file_t* in = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // Reads until libzip returns zero or less; a short write aborts, since the comparison
        // needs complete files.
        for (zip_int64_t got; (got = zip_fread(in, buffer.data(), buffer.size())) > 0;)
            if (::write(out, buffer.data(), static_cast<size_t>(got)) != got)
                std::abort();
        ::fsync(out);
        ::close(out);
        zip_fclose(in);
    }
    // The archive was only read, so it is closed without writing anything back.
    zip_discard(z);
    return qvbench::WallSeconds() - start;
}

void BM_InstallAgainstUnzip(benchmark::State& state) {
    Fixture f;
    double install_s = 0, unzip_s = 0;
    for (auto _ : state) {
        // Runs outside both wall clocks, so the counters leave it out, although the benchmark's
        // own time column includes it.
        f.Reset();
        install_s += Install(f);
        unzip_s += Unzip(f);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["install_s"] = install_s / n;
    state.counters["unzip_s"] = unzip_s / n;
    state.counters["ratio"] = install_s / unzip_s;
    std::printf("install %.2f s, unzip %.2f s, ratio %.2f\n", install_s / n, unzip_s / n, install_s / unzip_s);
}
// The fixed count keeps the library from choosing its own number of these slow, disk-bound passes;
// the averages are over three.
BENCHMARK(BM_InstallAgainstUnzip)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
