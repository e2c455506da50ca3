// Where a report goes, as the report dialogs edit it: a type list ("file:///",
// "ftp://", "mailto:"), a destination field, a "&Browse" (or "&Login")
// button with an example line, and for e-mail an address field with its
// label and example. The save-as page of the Create Report dialog and the
// Schedule Report dialog share these operations on their own control ids.
//
// Destinations are URL texts: "file:///" + path (a path that begins with '/'
// on this system is written "file://" + path, so the URL reads
// "file:///srv/..."), "ftp://" + host and path, "mailto:" + address + "/" +
// file name. Messages of the checks have the title "Alert Cartridge".
#pragma once

#include <functional>
#include <string>

#include "platform/ui/Dialog.h"

namespace qvm {

// The controls of one dialog's destination.
struct DestinationControls {
    int typeList;
    int destination;
    int browse;
    int example;
    int address;
    int addressLabel;
    int addressExample;
};

// Destination types in the type list, in this order.
inline constexpr int kDestinationFile = 0;
inline constexpr int kDestinationFtp = 1;
inline constexpr int kDestinationHttp = 2;
inline constexpr int kDestinationMail = 3;
inline constexpr int kDestinationOdbc = 4;

inline constexpr size_t kDestinationLimit = 260;
inline constexpr size_t kAddressLimit = 64;

// The example FTP host shown for an FTP destination.
inline constexpr const char* kExampleFtpHost = "ftp.example.com";

// Fills the type list with "file:///" (type 0), "ftp://" (1) and "mailto:"
// (3); the item data is the type.
void FillDestinationTypes(qv::ui::Dialog& page, int typeList);

// The type of a destination and the text the fields show (its prefix
// removed): a text whose second character is ':' or '\', or that begins with
// "..", is a plain path (0, unchanged); "file:///" (any case) is removed and
// a drive written "c|" becomes "c:" with '\' separators; "ftp://" 1,
// "http://" 2, "mailto:" 3, "odbc:" 4; anything else is 0 unchanged.
int SplitDestinationUrl(std::string* out, const std::string& destination);

// Shows a destination text in the fields: types 0 to 2 in the destination
// field (the address cleared); type 3 split at its first '/' or '\' into the
// address and the file (no separator: all of it is the address).
void SetDestinationFields(qv::ui::Dialog& page, const DestinationControls& ids, const std::string& text, int type);

// The type list's selection changed: both fields are cleared and the
// controls set up for the new type (*type): the browse button, the example,
// the address controls and the proposed file.
void OnDestinationTypeChanged(qv::ui::Dialog& page, const DestinationControls& ids, int* type);

// Sets the controls up from a stored destination: an empty one proposes
// "AutoSummary.HTM" in the alert reports folder as a file.
void InitReportDestination(qv::ui::Dialog& page, const DestinationControls& ids, const std::string& destination,
                           int* type);

// Reads and completes the fields of a destination of the type into *text:
// a relative file name or path is completed with the alert reports folder
// (and shown so); an e-mail destination becomes address + "/" + file and
// needs complete shared e-mail settings (the settings dialog is offered).
// Answers 0, or the id of the field to focus after the message it showed.
int PrepareDestination(qv::ui::Dialog& page, const DestinationControls& ids, int type, std::string* text);

// The URL of a destination text: a text that already begins with a known
// prefix ("file:///", "ftp://", "http://", "odbc:", "mailto:"; case counts)
// is taken as it is; otherwise the type's prefix is put before it. FTP and
// HTTP texts need a '/', no '\' and no leading '/'; e-mail texts an '@', no
// '\' and no leading '/'. False for a refused text.
bool BuildDestinationUrl(int type, const std::string& text, std::string* url);

// Prepares and builds the destination: 1 with the URL in *url, or 0 after
// the message, showPage (when given) and the focus on the offending field.
int CheckReportDestination(qv::ui::Dialog& page, const DestinationControls& ids, int type,
                           const std::function<void()>& showPage, std::string* url);

// Asks for a report file through the presenter's file chooser, titled
// "Report Filename", in the alert reports folder with the file name of
// *path ("REPORT.HTM" without one). True with *path the chosen file.
bool BrowseReportFile(qv::ui::Dialog& owner, std::string* path);

// The language a report is made in: an empty one or "(Default)" is the
// cartridge INI's [Language] Report ("ENGLISH" without one).
std::string ResolveReportLanguage(const std::string& chosen);

}  // namespace qvm
