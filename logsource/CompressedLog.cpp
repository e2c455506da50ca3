// Placeholder bodies until the archive reader lands; only the
// classification is real.
#include "logsource/CompressedLog.h"

#include <cstdio>
#include <cstring>

ZAN_NAMESPACE_BEGIN

int GetCompressedFileType(const char* path) {
    if (!path) return kPlainLog;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return kPlainLog;
    unsigned char head[256] = {};
    size_t got = std::fread(head, 1, sizeof head, file);
    int kind = kPlainLog;
    if (got >= 3 && head[0] == 0x1F && head[1] == 0x8B && head[2] == 0x08) kind = kGzipFile;
    std::fclose(file);
    return kind;
}

std::string GetZipWorkFolder(const char*) { return {}; }
bool UnzipLogArchive(const char*, const char*, std::vector<UnpackedLog>&) { return false; }
bool GunzipLogFile(const char*, const char*, std::vector<UnpackedLog>&) { return false; }
bool LookupUnpackedOrigin(const char*, std::string*, std::string*) { return false; }

ZAN_NAMESPACE_END
