// Delivering a report: the browser, an FTP site, or mail with the files
// attached.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ftp/Ftp.h"
#include "platform/mail/Mail.h"
#include "platform/process/Process.h"
#include "platform/qvui/SuiteLibrary.h"

namespace {

// Guards gLauncher, which one thread may replace while another shows a document.
std::mutex gLauncherMutex;
QVUI_DocumentLauncher gLauncher;

// Both separators count, since paths may come in either form. A path that ends in a separator
// gives an empty name.
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

void QVUI_SetDocumentLauncher(QVUI_DocumentLauncher launcher) {
    std::lock_guard<std::mutex> lock(gLauncherMutex);
    gLauncher = std::move(launcher);
}

int QVUI_ShowHTMDocument(void*, const char* path) {
    if (!path || !*path) return 0;
    // The path is one argument of its own, so spaces in it need no quoting.
    const std::vector<std::string> args{"xdg-open", path};
    QVUI_DocumentLauncher launcher;
    {
        // The launcher is copied under the lock and called after its release, so it may itself
        // call QVUI_SetDocumentLauncher without a deadlock.
        std::lock_guard<std::mutex> lock(gLauncherMutex);
        launcher = gLauncher;
    }
    if (launcher) return launcher(args);
    return qv::process::StartProgram(args).started() ? 1 : 0;
}

int QVUI_FTPSendFiles(void*, const char* destination, int count, char** files, const char* user,
                      const char* password, int, int, std::string* error) {
    if (!destination || !*destination || count <= 0 || !files) {
        SetError(error, "no file to upload");
        return 0;
    }
    std::string target = destination;
    const size_t slash = target.find('/');
    // For "host:2121/reports/x.htm" this gives "host:2121", the path "/reports/x.htm" and the
    // folder "/reports/". The last name is dropped, so a folder must end with '/' to be used:
    // "host/reports" uploads into "/".
    std::string hostPort = target.substr(0, slash);
    std::string path = slash == std::string::npos ? "/" : target.substr(slash);
    std::string folder = path.substr(0, path.find_last_of('/') + 1);
    if (folder.empty()) folder = "/";
    int port = 21;
    std::string host = hostPort;
    if (const size_t colon = hostPort.rfind(':'); colon != std::string::npos && hostPort.find(']') == std::string::npos) {
        char* end = nullptr;
        const long value = std::strtol(hostPort.c_str() + colon + 1, &end, 10);
        // An empty port, as in "host:", reads as 0 and is refused by the range check; trailing
        // text, as in "21x", leaves *end set.
        if (*end || value < 1 || value > 65535) {
            SetError(error, "the FTP destination " + hostPort + " has a bad port");
            return 0;
        }
        port = static_cast<int>(value);
        host = hostPort.substr(0, colon);
    }
    if (host.empty()) {
        SetError(error, "the FTP destination names no server");
        return 0;
    }
    using namespace qv::ftp;
    // Each FtpInit is paired with the FtpRelease at the end, which runs after a failed login too.
    // Returns added in between must keep that pairing.
    FtpInit(nullptr);
    FtpSetDefaultPort(port);
    FtpSetPassiveMode(true);
    const std::string login = user && *user ? user : "anonymous";
    int code = FtpLogin(host.c_str(), login.c_str(), password ? password : "", nullptr, 0);
    if (code == kFtpOk) {
        // The first failure ends the loop and its code decides the result; files sent before it
        // stay on the server. Null entries are skipped.
        for (int i = 0; i < count && code == kFtpOk; ++i) {
            if (!files[i]) continue;
            const std::string remote = folder + BaseName(files[i]);
            // 'I' is FTP's image type, which transfers the bytes unchanged.
            code = FtpSendFile(files[i], remote.c_str(), 'I', false, nullptr, 0);
            if (code != kFtpOk) SetError(error, "FTP upload of " + BaseName(files[i]) + " to " + host + " failed (" +
                                                    std::to_string(code) + ")");
        }
        FtpCloseConnection();
    } else {
        // The message names server, port and login but leaves the password out.
        SetError(error, "FTP login to " + host + ":" + std::to_string(port) + " as " + login + " failed (" +
                            std::to_string(code) + ")");
    }
    FtpRelease();
    return code == kFtpOk ? 1 : 0;
}

int QVUI_SendMail(void*, const char* address, int count, char** files, int, std::string* error) {
    qv::mail::Message message;
    std::vector<qv::mail::Attachment> attachments;
    message.to = address ? address : "";
    for (int i = 0; files && i < count; ++i) {
        if (!files[i]) continue;
        std::ifstream in(files[i], std::ios::binary);
        // An unreadable file is left out without an error as long as another one can be attached.
        if (!in) continue;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        qv::mail::Attachment file;
        file.name = BaseName(files[i]);
        // The extension is compared in lower case, so "REPORT.HTM" is sent as text/html. Only A to
        // Z are changed, whatever the locale. Other extensions keep the attachment's default type.
        const std::string lower = [&] {
            std::string s = file.name;
            for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            return s;
        }();
        if (lower.size() > 4 && (lower.ends_with(".htm") || lower.ends_with(".html")))
            file.contentType = "text/html";
        else if (lower.ends_with(".gif"))
            file.contentType = "image/gif";
        else if (lower.ends_with(".png"))
            file.contentType = "image/png";
        else if (lower.ends_with(".jpg") || lower.ends_with(".jpeg"))
            file.contentType = "image/jpeg";
        file.bytes = bytes.str();
        attachments.push_back(std::move(file));
    }
    // Checked before the settings are read, so -2 is answered even where mail is not set up. It
    // also makes the front() calls below valid.
    if (attachments.empty()) {
        SetError(error, "no file to send");
        return -2;
    }
    char folder[QVUI_MAX_PATH];
    // The install folder must have been set with QVUI_SetLocalDirectory; without it the INI name
    // has no folder in front.
    QVUI_GetLocalDirectory(nullptr, folder);
    char ini[QVUI_MAX_PATH];
    QVUI_ConstructFullFilename(folder, "quorvane.ini", ini);
    qv::mail::Settings settings;
    std::string why;
    if (!qv::mail::ReadSettings(ini, &settings, &why)) {
        SetError(error, why);
        return -1;
    }
    // The first attachment names the report, which is the first readable file and not necessarily
    // files[0].
    message.subject = "Report " + attachments.front().name;
    message.body = "The report " + attachments.front().name + " is attached.";
    if (qv::mail::SendMailWithFiles(settings, message, attachments, nullptr, nullptr, &why) != 0) {
        SetError(error, why);
        return -1;
    }
    return 1;
}
