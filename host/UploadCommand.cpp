// quorvane upload: sends one local file to an FTP server through the engine
// (ZAN_Cre8URL, polled with ZAN_PeekURL, closed with ZAN_CloseFTP), showing
// its progress.
//
//   upload [--app DIR] ftp://[USER@]HOST[:PORT]/PATH FILE
//
// Date tokens in PATH (%yyyy%, %mm%, %dd%, ...) are replaced. The password
// comes from $QUORVANE_FTP_PASSWORD, else from a prompt on the terminal;
// without either it is empty. A password in the URL is refused: it would
// show in the process list. Exit status: 0 sent, 1 failure, 2 usage error.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"
#include "host/ScanCommand.h"
#include "host/TransferProgressView.h"
#include "host/SecretInput.h"
#include "host/SharedOptions.h"
#include "zanthor/Network.h"
#include "zanthor/UrlTransfer.h"

namespace quorvane {
namespace {

constexpr const char* kUsage = "[--app DIR] ftp://[USER@]HOST[:PORT]/PATH FILE";

int RunUpload(const std::vector<std::string>& args) {
    EngineSession::Options options;
    std::vector<std::string> positional;
    if (!ReadProfileCommandLine("upload", args, &options, &positional) || positional.size() != 2) return UsageError("upload");
    std::string url = positional[0];
    const std::string& file = positional[1];
    const std::string prefix = "ftp://";
    if (url.compare(0, prefix.size(), prefix) != 0) {
        std::fprintf(stderr, "quorvane upload: %s is not an ftp:// URL\n", url.c_str());
        return 2;
    }
    // The user name is taken out of the URL; the engine gets host and path.
    std::string user;
    size_t hostStart = prefix.size();
    size_t pathStart = url.find('/', hostStart);
    size_t at = url.rfind('@', pathStart == std::string::npos ? std::string::npos : pathStart);
    if (at != std::string::npos && at >= hostStart) {
        user = url.substr(hostStart, at - hostStart);
        url.erase(hostStart, at + 1 - hostStart);
    }
    if (user.find(':') != std::string::npos) {
        std::fprintf(stderr, "quorvane upload: put the password in QUORVANE_FTP_PASSWORD, not in the URL\n");
        return 2;
    }
    std::string password;
    if (const char* env = std::getenv("QUORVANE_FTP_PASSWORD"))
        password = env;
    else
        password = PromptPassword("Password for " + (user.empty() ? std::string("anonymous") : user) + ": ");

    EngineLibrary engine(kWebEngine);
    auto session = OpenSession("upload", engine, options);
    if (!session) return 1;

    TransferProgressView view;
    void* transfer = nullptr;
    char error[ZAN_URL_ERROR_SIZE] = "";
    uint16_t started =
        engine->ZAN_Cre8URL(view.window(), url.c_str(), user.c_str(), password.c_str(), file.c_str(), &transfer);
    std::fill(password.begin(), password.end(), '\0');
    if (started != ZAN_URL_OK) {
        engine->ZAN_GetURLErrMsg(error);
        std::fprintf(stderr, "quorvane upload: cannot send %s: %s\n", file.c_str(),
                     error[0] ? error : "the URL names no FTP server");
        return 1;
    }
    while (engine->ZAN_PeekURL() == 0) view.ShowPercent(engine->ZAN_GetURLDonePercent(transfer));
    view.ShowPercent(engine->ZAN_GetURLDonePercent(transfer));
    view.Finish();
    engine->ZAN_GetURLErrMsg(error);
    engine->ZAN_CloseFTP(0, transfer, nullptr);
    if (error[0]) {
        std::fprintf(stderr, "quorvane upload: cannot send %s: %s\n", file.c_str(), error);
        return 1;
    }
    std::printf("sent: %s\nto: %s\n", file.c_str(), positional[0].c_str());
    return 0;
}

const std::vector<Option> kUploadOptions = {
    shared::kApp};

QUORVANE_COMMAND("upload", kUsage, "send a file to an FTP server (password from $QUORVANE_FTP_PASSWORD or a prompt)",
                 RunUpload, kUploadOptions);

}  // namespace
}  // namespace quorvane
