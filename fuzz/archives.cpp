// ZIP and GZIP members: the selector byte picks the kind. The archive is
// classified and unpacked into the profile's work folder as a log list does
// it (twice: the second time reuses what the first unpacked), then listed
// and read member by member. Nothing may be written outside the work
// folder, every file there is a registered unpacked log or the registry,
// and a member read twice gives the same bytes.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzEngine.h"
#include "logsource/CompressedLog.h"
#include "platform/zip/ZipArchive.h"

namespace {

using namespace zan;
namespace fs = std::filesystem;

constexpr const char* kProfile = "fuzz";

// The work folder holds only unpacked logs and the registry.
void CheckWorkFolder(const std::string& work) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(work, ec)) {
        const std::string name = entry.path().filename().string();
        QV_FUZZ_CHECK(name == kZipRegistryName || (name.rfind("UNZIP", 0) == 0 && name.size() > 9 &&
                                                   name.compare(name.size() - 4, 4, ".LOG") == 0),
                      name);
    }
}

void CheckListed(const std::vector<UnpackedLog>& list, const std::string& work) {
    for (const UnpackedLog& log : list) {
        QV_FUZZ_CHECK(log.path.find(work) != std::string::npos, log.path);
        QV_FUZZ_CHECK(log.path.find("/../") == std::string::npos, log.path);
    }
}

void Zip(const std::string& path, const std::string& work) {
    GetCompressedFileType(path.c_str());
    std::vector<UnpackedLog> first, second;
    bool ok = UnzipLogArchive(kProfile, path.c_str(), first);
    CheckWorkFolder(work);
    CheckListed(first, work);
    if (ok) {
        QV_FUZZ_CHECK(UnzipLogArchive(kProfile, path.c_str(), second), "an archive unpacked once fails again");
        QV_FUZZ_CHECK(first.size() == second.size(), "a second unpack lists other members");
        for (size_t i = 0; i < first.size(); ++i)
            QV_FUZZ_CHECK(first[i].path == second[i].path && first[i].size == second[i].size, first[i].path);
    }

    std::unique_ptr<qv::zip::Archive> archive = qv::zip::Archive::Open(path);
    if (!archive) return;
    const std::string out = qvfuzz::FuzzEngine::Inputs() + "member.out";
    for (size_t i = 0; i < archive->MemberCount() && i < 8; ++i) {
        char a[256], b[256];
        qv::zip::Status sa = archive->ReadPart(i, 3, a, sizeof a);
        qv::zip::Status sb = archive->ReadPart(i, 3, b, sizeof b);
        QV_FUZZ_CHECK(sa == sb, "two reads of a member part differ in status");
        if (sa == qv::zip::Status::kOk) QV_FUZZ_CHECK(std::memcmp(a, b, sizeof a) == 0, "two reads differ");
        std::error_code ec;
        fs::remove(out, ec);
        if (archive->ExtractTo(i, out) != qv::zip::Status::kOk)
            QV_FUZZ_CHECK(!qvfuzz::FileExists(out), "a failed extraction left a file");
    }
}

void Gzip(const std::string& path, const std::string& work) {
    GetCompressedFileType(path.c_str());
    std::vector<UnpackedLog> list;
    bool ok = GunzipLogFile(kProfile, path.c_str(), list);
    QV_FUZZ_CHECK(list.size() == (ok ? 1u : 0u), "a GZIP file is one log or none");
    CheckWorkFolder(work);
    CheckListed(list, work);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::TheEngine();
    qvfuzz::Selected in = qvfuzz::Select(data, size, 2);
    const std::string work = GetZipWorkFolder(kProfile);
    std::error_code ec;
    fs::remove_all(work, ec);
    if (in.which == 0) {
        const std::string path = qvfuzz::FuzzEngine::Inputs() + "logs.zip";
        qvfuzz::WriteFile(path, in.rest);
        Zip(path, work);
    } else {
        const std::string path = qvfuzz::FuzzEngine::Inputs() + "access.log.gz";
        qvfuzz::WriteFile(path, in.rest);
        Gzip(path, work);
    }
    qvfuzz::CheckFence();
    return 0;
}
