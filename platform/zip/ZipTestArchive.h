// Test helper: writes small ZIP archives (and self-extracting ones) at run
// time, so tests need no binary fixtures. Header-only; not used by the
// libraries themselves.
#pragma once

#include <minizip/zip.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qv::zip::testing {

struct TestMember {
    std::string name;
    std::string data;
    int year = 2024, month = 3, day = 5, hour = 10, minute = 20, second = 30;  // stored local time
    bool stored = false;  // true: no compression
};

// Writes an archive of the members to path (replacing it). When stub is not
// empty, the archive follows those bytes in the file (a self-extracting
// program whose archive offsets count from the archive's own start). A
// comment, when given, ends the archive. Answers false on any failure.
inline bool WriteTestArchive(const std::string& path, const std::vector<TestMember>& members,
                             const std::string& stub = {}, const std::string& comment = {}) {
    int append = APPEND_STATUS_CREATE;
    if (!stub.empty()) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) return false;
        bool ok = std::fwrite(stub.data(), 1, stub.size(), file) == stub.size();
        if (std::fclose(file) != 0 || !ok) return false;
        append = APPEND_STATUS_CREATEAFTER;
    }
    zipFile zip = zipOpen64(path.c_str(), append);
    if (!zip) return false;
    bool ok = true;
    for (const TestMember& member : members) {
        zip_fileinfo info = {};
        info.tmz_date.tm_year = static_cast<uInt>(member.year);
        info.tmz_date.tm_mon = static_cast<uInt>(member.month - 1);
        info.tmz_date.tm_mday = static_cast<uInt>(member.day);
        info.tmz_date.tm_hour = static_cast<uInt>(member.hour);
        info.tmz_date.tm_min = static_cast<uInt>(member.minute);
        info.tmz_date.tm_sec = static_cast<uInt>(member.second);
        if (zipOpenNewFileInZip64(zip, member.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  member.stored ? 0 : Z_DEFLATED, member.stored ? 0 : Z_DEFAULT_COMPRESSION,
                                  member.data.size() >= 0xFFFFFFFFull) != ZIP_OK) {
            ok = false;
            break;
        }
        if (!member.data.empty() &&
            zipWriteInFileInZip(zip, member.data.data(), static_cast<unsigned>(member.data.size())) != ZIP_OK)
            ok = false;
        if (zipCloseFileInZip(zip) != ZIP_OK) ok = false;
        if (!ok) break;
    }
    if (zipClose(zip, comment.empty() ? nullptr : comment.c_str()) != ZIP_OK) ok = false;
    return ok;
}

}  // namespace qv::zip::testing
