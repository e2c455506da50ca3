/*
 * Lets the user pick an ODBC data source and proves the choice by connecting to it before the
 * dialog closes. RunDataSourceDialog passes the caller's DataSourceChoice by address as the dialog
 * parameter; the handlers read the starting values from it and write the result back. Confirm
 * checks the selection, builds the connection string, tries it and ends the dialog only when the
 * driver accepts it. Each function that loads the ODBC library releases it again once its calls
 * are done.
 */
#include "cartridge/dialogs/OdbcDataSourceDialog.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "cartridge/dialogs/PageProtocol.h"
#include "platform/odbc/OdbcLibrary.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr int kListLabel = 9090;
constexpr int kAccountLabel = 9091;
constexpr int kPasswordLabel = 9092;
constexpr size_t kFieldRoom = 80;
constexpr const char* kTitle = "ODBC Data Source";
constexpr uint32_t kHelpContext = 8024;

// Every occurrence of secret taken out of text.
std::string WithoutSecret(std::string text, const std::string& secret) {
    // An empty string is found at every position, so without a password the text goes back as it
    // came.
    if (secret.empty()) return text;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
        text.replace(at, secret.size(), "****");
    return text;
}

// The value as a connection string attribute: in braces when it holds ";".
std::string AttributeValue(const std::string& value) {
    // A leading space also asks for braces, so "a;b" becomes "{a;b}" and " x" becomes "{ x}",
    // while "abc" and the empty value stay as they are. The value holds no braces of its own,
    // because BuildOdbcConnection refuses those first.
    return value.find(';') != std::string::npos || (!value.empty() && value.front() == ' ') ? "{" + value + "}" : value;
}

// Tries the connection: "" and *completed set on success, else the text to
// show (the driver's first message, without the password).
std::string TryConnection(const std::string& connection, const std::string& password, std::string* completed) {
    // A null result means nothing was loaded, so that return needs no release; each later return
    // has to release the library once.
    const qv::odbc::OdbcApi* api = qv::odbc::LoadODBCLibrary();
    if (!api) return "ODBC is not available on this system.";
    std::string problem;
    SQLHDBC handle = SQL_NULL_HDBC;
    if (!qv::odbc::OdbcSucceeded(api->SQLAllocHandle(SQL_HANDLE_DBC, qv::odbc::ODBCEnvironment(), &handle))) {
        qv::odbc::ReleaseODBCLibrary();
        return "Unable to allocate an ODBC connection.";
    }
    // SQLDriverConnect takes a pointer to non-const characters, so it gets a copy and the caller's
    // string stays constant.
    std::string text = connection;
    SQLCHAR out[1024] = {};
    SQLSMALLINT length = 0;
    // With SQL_DRIVER_NOPROMPT and no window the driver cannot ask for what is missing: an
    // incomplete login fails here and the user corrects it in this dialog. The driver is told one
    // byte less than the zeroed buffer holds, which leaves a terminator at its end.
    const SQLRETURN rc = api->SQLDriverConnect(handle, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, out,
                                               static_cast<SQLSMALLINT>(sizeof out - 1), &length, SQL_DRIVER_NOPROMPT);
    if (qv::odbc::OdbcSucceeded(rc)) {
        completed->assign(reinterpret_cast<const char*>(out), strnlen(reinterpret_cast<const char*>(out), sizeof out));
        // The connection must be closed before its handle is freed; ODBC refuses to free a handle
        // that is still connected.
        api->SQLDisconnect(handle);
    } else {
        // The diagnostic records belong to the connection handle, so they are read before
        // SQLFreeHandle discards them.
        const qv::odbc::OdbcDiagnostic diagnostic = qv::odbc::ODBCDiagnostic(SQL_NULL_HENV, handle, SQL_NULL_HSTMT);
        problem = "Unable to connect to the data source.";
        if (!diagnostic.message.empty()) problem += "\n" + WithoutSecret(diagnostic.message, password);
    }
    std::memset(out, 0, sizeof out);
    std::fill(text.begin(), text.end(), '\0');
    // The handle is freed through the library's function table, so this comes before the library
    // is released.
    api->SQLFreeHandle(SQL_HANDLE_DBC, handle);
    qv::odbc::ReleaseODBCLibrary();
    return problem;
}

// The parameter is the address given by RunDataSourceDialog, or null when the dialog was set up
// without one; callers test for that.
DataSourceChoice* ChoiceOf(const Dialog& dialog) { return reinterpret_cast<DataSourceChoice*>(dialog.param()); }

void BuildTemplate(Dialog& dialog) {
    dialog.SetCaption("Select Data Source");
    dialog.Add(kSubjectGroup, ControlKind::Group, "ODBC Data Sources");
    dialog.Add(kListLabel, ControlKind::Static, "&Data Source");
    dialog.Add(kDataSourceList, ControlKind::ListBox).items.sorted = true;
    dialog.Add(kAccountLabel, ControlKind::Static, "Account &Name");
    dialog.AddEdit(kDataSourceAccount, kFieldRoom);
    dialog.Add(kPasswordLabel, ControlKind::Static, "Pass&word");
    dialog.AddEdit(kDataSourcePassword, kFieldRoom).password = true;
    dialog.AddButton(qv::ui::IDOK, "&OK", {}, true);
    dialog.AddButton(qv::ui::IDCANCEL, "&Cancel", {});
    dialog.AddButton(qv::ui::IDHELP, "&Help", {});
}

// Reached by OK and by a double click in the list. Each failure shows a message and returns
// without End, so the dialog stays open with its fields as typed.
void Confirm(Dialog& dialog) {
    const qv::ui::ItemList* list = dialog.itemList(kDataSourceList);
    if (!list || list->selected() < 0) {
        dialog.SetFocus(kDataSourceList);
        dialog.MessageBox("Select a data source.", kTitle, qv::ui::MB_OK);
        return;
    }
    const std::string dsn = list->items()[static_cast<size_t>(list->selected())].text;
    const std::string user = dialog.Text(kDataSourceAccount).substr(0, kFieldRoom);
    const std::string password = dialog.Text(kDataSourcePassword).substr(0, kFieldRoom);
    std::string connection, why;
    if (!BuildOdbcConnection(dsn, user, password, &connection, &why)) {
        dialog.SetFocus(kDataSourceAccount);
        dialog.MessageBox(why, kTitle, qv::ui::MB_OK);
        return;
    }
    std::string completed;
    const std::string problem = TryConnection(connection, password, &completed);
    std::fill(connection.begin(), connection.end(), '\0');
    if (!problem.empty()) {
        dialog.MessageBox(problem, kTitle, qv::ui::MB_OK | qv::ui::MB_ICONWARNING);
        return;
    }
    // The record is written only after a successful connection, so after a failed try or Cancel
    // the caller still has the values it passed in.
    if (DataSourceChoice* choice = ChoiceOf(dialog)) {
        choice->DataSource = dsn;
        choice->UserName = user;
        choice->Password = password;
        choice->Connection = completed;
    }
    dialog.End(qv::ui::IDOK);
}

}  // namespace

// Walks the driver manager's list with one call per name: the first asks for SQL_FETCH_FIRST,
// later ones for SQL_FETCH_NEXT. The end of the list and an error both stop the loop, and the
// names read so far are returned.
std::vector<std::string> ListOdbcDataSources() {
    std::vector<std::string> names;
    const qv::odbc::OdbcApi* api = qv::odbc::LoadODBCLibrary();
    if (!api) return names;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLCHAR name[SQL_MAX_DSN_LENGTH + 2] = {};
        SQLCHAR driver[256] = {};
        SQLSMALLINT nameLength = 0, driverLength = 0;
        const SQLRETURN rc =
            api->SQLDataSources(qv::odbc::ODBCEnvironment(), direction, name, static_cast<SQLSMALLINT>(sizeof name - 1),
                                &nameLength, driver, static_cast<SQLSMALLINT>(sizeof driver - 1), &driverLength);
        if (!qv::odbc::OdbcSucceeded(rc)) break;
        std::string text(reinterpret_cast<const char*>(name));
        // A user and a system data source may share a name; the first one found keeps the single
        // row.
        if (!text.empty() && std::find(names.begin(), names.end(), text) == names.end()) names.push_back(text);
        direction = SQL_FETCH_NEXT;
    }
    qv::odbc::ReleaseODBCLibrary();
    return names;
}

bool BuildOdbcConnection(const std::string& dsn, const std::string& user, const std::string& password,
                         std::string* connection, std::string* why) {
    // All three values are checked before *connection is written, so a refusal leaves it
    // unchanged. A "}" inside a value would end its braces early and let the rest be read as
    // further attributes.
    for (const std::string* value : {&dsn, &user, &password}) {
        if (value->find_first_of("{}") != std::string::npos) {
            *why = "The data source name, account name and password may not hold \"{\" or \"}\".";
            return false;
        }
    }
    // For "qvtest", "me" and "a;b" the result is "DSN=qvtest;UID=me;PWD={a;b};". An empty login
    // value leaves its keyword out altogether instead of sending an empty one.
    std::string text = "DSN=" + AttributeValue(dsn) + ";";
    if (!user.empty()) text += "UID=" + AttributeValue(user) + ";";
    if (!password.empty()) text += "PWD=" + AttributeValue(password) + ";";
    *connection = std::move(text);
    return true;
}

void DataSourceDlgProc(Dialog& dialog) {
    BuildTemplate(dialog);
    dialog.onInit = [](Dialog& self) {
        self.SetBold(kSubjectGroup);
        qv::ui::ItemList* list = self.itemList(kDataSourceList);
        for (const std::string& name : ListOdbcDataSources()) list->Add(name);
        if (const DataSourceChoice* choice = ChoiceOf(self)) {
            // The sorted list decides the row numbers, so the source is looked up by text. A name
            // no longer listed falls back to row 0, and an empty list to no selection, which
            // Confirm then refuses.
            const int row = list->Find(choice->DataSource);
            list->Select(row >= 0 ? row : (list->size() ? 0 : -1));
            self.SetText(kDataSourceAccount, choice->UserName.substr(0, kFieldRoom));
            self.SetText(kDataSourcePassword, choice->Password.substr(0, kFieldRoom));
        }
    };
    dialog.onCommand = [](Dialog& self, int id, int code) {
        switch (id) {
            case kDataSourceList:
                if (code == qv::ui::LBN_DBLCLK) Confirm(self);
                break;
            case qv::ui::IDOK: Confirm(self); break;
            case qv::ui::IDCANCEL: self.End(0); break;
            case qv::ui::IDHELP: PageHelp(self, kHelpContext); break;
            default: break;
        }
    };
}

int RunDataSourceDialog(qv::ui::Window& owner, DataSourceChoice& choice) {
    // The sources are read here only to decide whether to open; the dialog reads them again when
    // it starts. The message needs an owner that is a Dialog; with another kind of window only the
    // 0 comes back.
    if (ListOdbcDataSources().empty()) {
        if (auto* page = dynamic_cast<Dialog*>(&owner))
            page->MessageBox("No ODBC data source is defined on this system.", kTitle, qv::ui::MB_OK);
        return 0;
    }
    Dialog dialog(kDataSourceDialog, "");
    DataSourceDlgProc(dialog);
    // DoModal returns after the dialog has ended, so the address of choice stays valid for as long
    // as the handlers use it.
    return dialog.DoModal(&owner, reinterpret_cast<intptr_t>(&choice));
}

}  // namespace qvm
