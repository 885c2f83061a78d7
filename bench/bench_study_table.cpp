// Study table: loading 1,000 studies from the two study files and writing them back, in
// milliseconds (not a hot path: once at start and once at shutdown).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "study/study_info.h"

namespace {

// A folder holding 600 system and 400 user studies of a typical size.
const std::string& StudyFolder() {
    // Kept until the exit handler has removed the folder.
    static const std::string* folder = new std::string([] {
        std::string pattern = (std::filesystem::temp_directory_path() / "qvbench.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        std::vector<TAStudyInfo> sys;
        std::vector<TAStudyInfo> user;
        for (int i = 0; i < 1000; ++i) {
            TAStudyInfo r;
            r.name = "STUDY" + std::to_string(i);
            r.description = "a study of the benchmark";
            r.formula = "DIF:EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);\r\nDEA:EMA(DIF,MID);\r\nMACD:(DIF-DEA)*2,COLORSTICK;";
            r.params = {{"SHORT", 2, 200, 12}, {"LONG", 2, 200, 26}, {"MID", 2, 200, 9}};
            r.axisLines = {20, 50, 80};
            r.flags = STUDY_PLACE_SUB | STUDY_INDICATOR;
            (i < 600 ? sys : user).push_back(r);
        }
        std::string error;
        if (!TAF_WriteTAStudyInfoFile(pattern + "/TAStudySys.dat", sys, error) ||
            !TAF_WriteTAStudyInfoFile(pattern + "/TAStudyUse.dat", user, error)) {
            std::abort();
        }
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(StudyFolder(), ec);
        });
        return pattern + "/";
    }());
    return *folder;
}

void BM_LoadThousandStudies(benchmark::State& state) {
    const std::string& folder = StudyFolder();
    for (auto _ : state) {
        TAF_InitTAStudyInfo(folder, true);
    }
    std::vector<TAStudyName> list;
    TAF_GetTAStudyNameList(list, 0);
    if (list.size() != 1000) {
        state.SkipWithError("the table did not load 1,000 studies");
    }
}
BENCHMARK(BM_LoadThousandStudies)->Unit(benchmark::kMillisecond);

void BM_WriteBackThousandStudies(benchmark::State& state) {
    TAF_InitTAStudyInfo(StudyFolder(), true);
    for (auto _ : state) {
        TAF_WriteTAStudyInfoFile();
    }
}
BENCHMARK(BM_WriteBackThousandStudies)->Unit(benchmark::kMillisecond);

}  // namespace
