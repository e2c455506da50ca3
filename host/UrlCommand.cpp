// quorvane url split: shows the parts of a URL as the suite library splits
// it: scheme, host, port and path. For the two remote log protocols a URL
// without a port shows the port a transfer uses (80 for http, 21 for ftp),
// and a URL without a path shows "/".
#include <cstdio>
#include <string>

#include "host/Command.h"
#include "host/SharedOptions.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/text/Ascii.h"

namespace quorvane {
namespace {

constexpr const char* kName = "url";

int RunUrl(const std::vector<std::string>& args) {
    if (args.size() != 2 || args[0] != "split" || args[1].empty()) return UsageError(kName);
    char scheme[QVUI_MAX_SCHEME], host[QVUI_MAX_PATH], path[QVUI_MAX_PATH], port[QVUI_MAX_PATH];
    QVUI_ParseURL(args[1].c_str(), scheme, host, path, port);

    std::string schemeText = scheme, portText = port, pathText = path;
    const std::string folded = qv::text::AsciiLower(schemeText);
    const bool remoteLog = folded == "http" || folded == "ftp";
    if (portText.empty() && remoteLog) portText = folded == "http" ? "80" : "21";
    if (pathText.empty() && remoteLog) pathText = "/";

    std::printf("scheme: %s\n", schemeText.c_str());
    std::printf("host: %s\n", host);
    std::printf("port: %s\n", portText.c_str());
    std::printf("path: %s\n", pathText.c_str());
    return 0;
}

const std::vector<Option> kOptions = {};

QUORVANE_COMMAND(kName, "split URL", "show the scheme, host, port and path of a URL", RunUrl, kOptions);

}  // namespace
}  // namespace quorvane
