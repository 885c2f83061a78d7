// A scratch install root with Sys/QVSock.ini pointing at a download peer started for the fixture,
// and the folder the peer serves. The FDC_ state is process-wide: each test logs out at its end.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "download/fetch/fdc_api.h"
#include "tests/peers/file_srv.h"
#include "tests/support/install_tree.h"

namespace fetchtest {

class FetchFixture : public ::testing::Test {
protected:
    void SetUp() override {
        served_ = tree_.path("served");
        std::filesystem::create_directories(served_);
        std::filesystem::create_directories(tree_.path("Dat"));
        qvtest::FileSrvOptions options;
        options.root = served_;
        options.tls_cert = tls_cert_;
        options.tls_key = tls_key_;
        ASSERT_TRUE(peer_.Start(options)) << peer_.LastError();
        WriteSettings("");
    }
    void TearDown() override {
        FDC_LogoutFromServer();
        FDCAckFunc none = nullptr;
        FDC_SetServerInfo("LP", "Admin", "847", none);
    }

    // QVSock.ini naming the peer, with more [QVDownloadUrl] lines and other sections.
    void WriteSettings(const std::string& more_download, const std::string& other = "") {
        tree_.write(tree_.sys("QVSock.ini"),
                    "[QVDownloadUrl]\nvdir=" + peer_.Base() + "\n" + more_download + other);
    }
    void Serve(const std::string& name, const std::string& bytes) { tree_.write(served_ + "/" + name, bytes); }
    std::string Local(const std::string& name) const { return tree_.path("Dat/" + name); }

    qvtest::InstallTree tree_;
    std::string served_;
    std::string tls_cert_, tls_key_;
    qvtest::FileSrv peer_;
};

// A record for the whole file (length -1) or a range.
inline tag_FDCDownLoadInfo Record(const std::string& server, const std::string& local, int32_t length = -1,
                                  int32_t offset = 0) {
    tag_FDCDownLoadInfo r{};
    std::snprintf(r.serverName, sizeof r.serverName, "%s", server.c_str());
    std::snprintf(r.localPath, sizeof r.localPath, "%s", local.c_str());
    r.tag1 = 7;
    r.length = length;
    r.offset = offset;
    return r;
}

// Bytes that differ at every position within a counter's wrap.
inline std::string Pattern(size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 16);
    }
    return s;
}

}  // namespace fetchtest
