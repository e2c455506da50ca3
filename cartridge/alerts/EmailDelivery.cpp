/*
 * Splits an e-mail alert's address into recipients, mails each one separately and turns the
 * results into status notices. Deliver gets its mail function from CurrentMailFunction, which
 * prefers a replacement held under g_mailLock and otherwise builds one over the settings file at
 * SuiteIniPath. A single failed recipient fails the whole delivery, and Address is then narrowed
 * to the failures. A test delivery reports its progress between a begin and an end message; any
 * other delivery sends notices for errors alone.
 */
#include "cartridge/alerts/EmailDelivery.h"

#include <mutex>

#include "cartridge/alerts/AlertNotices.h"
#include "cartridge/alerts/EmailAlert.h"
#include "cartridge/engine/AlertCartridge.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/trace/Trace.h"

namespace qvm {
namespace {

constexpr const char* kDefaultSubject = "Quorvane Alert";
constexpr const char* kBlankMessage = "This message intentionally left blank.";

std::mutex g_mailLock;
MailFunction g_mail;

MailFunction SmtpMail(bool testMode) {
    // The settings are read once per delivery, for all its recipients.
    auto settings = std::make_shared<qv::mail::Settings>();
    // Held by shared pointer because the lambda below captures by copy and std::function may copy
    // it again: all copies then use the same settings and error text.
    auto settingsError = std::make_shared<std::string>();
    const bool ok = qv::mail::ReadSettings(SuiteIniPath(), settings.get(), settingsError.get());
    return [=](const std::string& recipient, const std::string& subject, const std::string& body,
               const qv::mail::Progress& progress, std::string* error) {
        // A failed read of the settings surfaces here, at each call, so every recipient fails with
        // the same reason.
        if (!ok) {
            if (error) *error = *settingsError;
            return -1;
        }
        // Only a test delivery stops when its window is closed.
        return qv::mail::SendMailBody(*settings, {recipient, subject, body}, progress,
                                      testMode ? &TestCancelFlag : nullptr, error);
    };
}

void Notice(AlertWindow window, int kind, const std::string& profile, const std::string& text) {
    StatusNotice notice;
    notice.Set(kind, WM_ALERT_EMAIL_STATUS, profile.c_str());
    QVUI_BufCopy(notice.text, text.c_str(), sizeof notice.text);
    SendAlertNotice(window, notice);
}

}  // namespace

std::string SuiteIniPath() {
    std::string folder;
    if (AlertCartridge* cartridge = TheCartridge()) {
        folder = cartridge->GetInstallFolder();
    } else {
        char buffer[4096] = {};
        if (QVUI_GetLocalDirectory(nullptr, buffer)) folder = buffer;
    }
    // Either slash counts as an ending one, so "/opt/suite" and "/opt/suite/" give the same path.
    // An empty folder gets no slash: the result is then the relative name "quorvane.ini", not a
    // file in the root.
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder + "quorvane.ini";
}

void SetMailFunctionForTesting(MailFunction function) {
    std::lock_guard<std::mutex> lock(g_mailLock);
    g_mail = std::move(function);
}

MailFunction CurrentMailFunction(bool testMode) {
    {
        // The lock covers just the copying of the function. Settings are read and mails are sent
        // after it is released, so a slow server does not block SetMailFunctionForTesting.
        std::lock_guard<std::mutex> lock(g_mailLock);
        if (g_mail) return g_mail;
    }
    return SmtpMail(testMode);
}

// Each pass skips a run of separators and takes the text up to the next one. For "a@x ;; b@x" the
// first pass takes positions 0 to 2, the second skips 3 to 6 and takes the rest from 7.
std::vector<std::string> EmailAlert::SplitRecipients(std::string_view address) {
    std::vector<std::string> recipients;
    size_t i = 0;
    while (i < address.size()) {
        while (i < address.size() && (address[i] == ';' || address[i] == ',' || address[i] == ' ')) ++i;
        const size_t start = i;
        while (i < address.size() && address[i] != ';' && address[i] != ',' && address[i] != ' ') ++i;
        // After an ending separator, as in "a@x;", start is already at the end and no empty
        // recipient is added.
        if (i > start) recipients.emplace_back(address.substr(start, i - start));
    }
    return recipients;
}

bool EmailAlert::Deliver() {
    const AlertWindow window = TestMode ? AlertWindow::kTestStatus : AlertWindow::kAlertErrors;
    if (TestMode) {
        SendAlertMessage(AlertWindow::kTestStatus, WM_ALERT_KIND_BEGIN, kKindCodeEmail);
        Notice(window, StatusNotice::kProgress, ProfileName, "Generating email alert!");
    }
    // The subject goes to the mail function as it is: no delivery writes the
    // suite's settings.
    const std::string subject = Subject.empty() ? kDefaultSubject : Subject;
    const std::string body = Message.empty() ? kBlankMessage : Message;
    // Stays false when Address is empty: the alert fails, and outside test mode it does so without
    // a notice.
    bool delivered = false;
    if (!Address.empty()) {
        const std::vector<std::string> recipients = SplitRecipients(Address);
        const MailFunction mail = CurrentMailFunction(TestMode);
        qv::mail::Progress progress;
        if (TestMode)
            progress = [](const std::string& line) {
                SendAlertMessage(AlertWindow::kTestStatus, WM_MAIL_PROGRESS, 0, line);
            };
        std::vector<std::string> failed;
        for (const std::string& recipient : recipients) {
            std::string error;
            int result = -1;
            // A control character in an address would add mail headers.
            if (qv::mail::HasControlCharacters(recipient)) {
                error = "the recipient holds control characters";
            } else {
                result = mail(recipient, subject, body, progress, &error);
            }
            if (result != 0) {
                failed.push_back(recipient);
                Notice(window, StatusNotice::kError, ProfileName, recipient + ": " + error);
            }
        }
        // An address of separators alone, such as ";, ;", gives no recipients and counts as
        // failed; Address is left as it was.
        delivered = !recipients.empty() && failed.empty();
        if (!delivered) {
            // The retry mails only those that did not get it.
            if (!failed.empty()) {
                std::string rest;
                // SplitRecipients takes this form apart again: the failures "a@x" and "b@x" become
                // "a@x; b@x".
                for (const std::string& recipient : failed) rest += (rest.empty() ? "" : "; ") + recipient;
                Address = rest;
            }
            if (TestMode) {
                Notice(window, StatusNotice::kProgress, ProfileName, "Email alert generation failed");
                Notice(window, StatusNotice::kProgress, ProfileName, "Email alert done.");
            } else {
                Notice(window, StatusNotice::kError, ProfileName, "Email alert generation failed");
            }
        } else if (TestMode) {
            Notice(window, StatusNotice::kProgress, ProfileName, "Email alert successfully sent");
            Notice(window, StatusNotice::kProgress, ProfileName, "Email alert done.");
        }
    }
    if (TestMode) SendAlertMessage(AlertWindow::kTestStatus, WM_ALERT_KIND_END, kKindCodeEmail);
    return delivered;
}

}  // namespace qvm
