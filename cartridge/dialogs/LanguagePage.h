// The Language page of the option sheet (dialog 16005): the report
// languages of the template folder (LanguageFile.h), the default one marked
// " (Default)", and the texts of the selected language's report items in the
// tree of LANG.TRE. "&Add..." copies a language (dialog 16006 writes the new
// language file and its initial copy), "&Remove" deletes a language file,
// "&Restore..." takes an item or the whole language back from its initial
// copy (dialog 16008) and "&Find..." opens the Find/Replace dialog (16007),
// modal, so that a browser showing the sheet reaches it. The page writes
// the language file only through "&Save".
//
// A language file or LANG.TRE that cannot be read leaves the tree or the
// texts empty with a line saying so, and nothing is written over it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"

namespace qvm {

inline constexpr int kLanguageDialog = 16005;
inline constexpr int kLanguageListLabel = 1170;
inline constexpr int kLanguageList = 1171;
inline constexpr int kRemoveLanguage = 1172;
inline constexpr int kAddLanguage = 1173;
inline constexpr int kItemTreeLabel = 1174;
inline constexpr int kItemTree = 1175;
inline constexpr int kCollapseAll = 1176;
inline constexpr int kExpandAll = 1177;
inline constexpr int kFindItems = 1178;
inline constexpr int kContentLabel = 1179;
inline constexpr int kContentEdit = 1180;
inline constexpr int kSetDefaultLanguage = 1181;
inline constexpr int kRestoreLanguage = 1182;
inline constexpr int kSaveLanguage = 1183;
inline constexpr int kLanguageNote = 1184;
inline constexpr uint32_t kLanguageHelpContext = 8067;
inline constexpr size_t kContentRoom = 4096;

// Add New Report Language.
inline constexpr int kAddLanguageDialog = 16006;
inline constexpr int kNewLanguageName = 1190;
inline constexpr int kBaseLanguageList = 1191;
inline constexpr size_t kLanguageNameRoom = 63;

// Restore.
inline constexpr int kRestoreDialog = 16008;
inline constexpr int kRestoreItemOnly = 1195;
inline constexpr int kRestoreWholeLanguage = 1196;

// Find/Replace.
inline constexpr int kFindReplaceDialog = 16007;
inline constexpr int kSearchInText = 1200;
inline constexpr int kSearchInTitle = 1201;
inline constexpr int kFindWhat = 1202;
inline constexpr int kReplaceWith = 1203;
inline constexpr int kMatchCase = 1204;
inline constexpr int kFindNext = 1205;
inline constexpr int kReplaceOne = 1206;
inline constexpr int kReplaceAll = 1207;
inline constexpr int kFindProgress = 1208;
inline constexpr size_t kSearchRoom = 256;

// Tree images, in the order of the image list.
enum LanguageTreeImage { kImageBand = 0, kImageGroupOpen = 1, kImageGroupClosed = 2, kImageItem = 3, kImageChangedItem = 4 };

inline constexpr const char* kDefaultSuffix = " (Default)";

// Sets up the page; its parameter is the cartridge's settings file path
// (a C string).
void LanguagePageDlgProc(qv::ui::Dialog& page);

}  // namespace qvm
