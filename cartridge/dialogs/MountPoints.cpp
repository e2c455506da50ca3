/*
 * Turns the text of a mount table into a list of mount points. MountPoints gets the text from the
 * replacement reader if one is set, otherwise from /proc/self/mounts, and ParseMountTable filters
 * and decodes it line by line. The reader sits in one static object without a lock, so setting it
 * and listing volumes belong on the same thread.
 */
#include "cartridge/dialogs/MountPoints.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

namespace qvm {
namespace {

MountTableReader& Reader() {
    static MountTableReader reader;
    return reader;
}

std::optional<std::string> ReadProcMounts() {
    std::ifstream in("/proc/self/mounts", std::ios::binary);
    if (!in) return std::nullopt;
    // Read to the end of the stream, since files under /proc report a size of 0. The extra
    // parentheses keep the line from being parsed as a function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

// File systems with no disk space of their own.
bool IsPseudo(const std::string& type) {
    static const char* const kPseudo[] = {
        "proc",     "sysfs",    "devtmpfs",    "devpts",  "cgroup",   "cgroup2",   "securityfs", "pstore",
        "debugfs",  "tracefs",  "mqueue",      "hugetlbfs", "configfs", "fusectl", "binfmt_misc", "autofs",
        "bpf",      "nsfs",     "rpc_pipefs",  "efivarfs", "selinuxfs", "ramfs",   "fuse.gvfsd-fuse", "fuse.portal",
    };
    // The whole name has to match, so "fuse.portal" is dropped while other fuse types stay.
    return std::find(std::begin(kPseudo), std::end(kPseudo), type) != std::end(kPseudo);
}

// "\040" and its kin back to the byte they stand for.
std::string Unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // Needs three characters after the backslash. In "/mnt/a\040b" the digits 040 are octal
        // for 32, a space, and i skips past them. A shorter or non-octal sequence is copied
        // unchanged.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

}  // namespace

MountTableReader SetMountTableReader(MountTableReader reader) { return std::exchange(Reader(), std::move(reader)); }

std::vector<std::string> ParseMountTable(const std::string& table) {
    std::vector<std::string> points;
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, point, type;
        if (!(fields >> device >> point >> type) || IsPseudo(type)) continue;
        // Decoded only after the split: a space inside a path is still written as \040 at that
        // point and cannot break the fields apart.
        point = Unescape(point);
        if (point.empty() || point[0] != '/') continue;
        // The search keeps the table's order, and a point that is mounted over again is listed
        // once.
        if (std::find(points.begin(), points.end(), point) == points.end()) points.push_back(point);
    }
    return points;
}

std::vector<std::string> MountPoints() {
    const std::optional<std::string> table = Reader() ? Reader()() : ReadProcMounts();
    return table ? ParseMountTable(*table) : std::vector<std::string>{};
}

}  // namespace qvm
