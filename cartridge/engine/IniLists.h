// Lists of texts kept in the cartridge's INI files. A list is a section of
// its own: one key per element, "l0", "l1", ... in list order. An empty list
// is written as the single entry whose key and value are both the section
// name, so that the section exists and still reads back empty. Reading takes
// every key of the section in file order (names do not matter), skips the
// marker entry, and keeps each non-empty value (cut to 4096 characters).
//
// File lists hold profile files: they are written as bare file names and read
// back joined to a folder, keeping only files that exist and can be opened.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ini/IniDocument.h"

namespace qvm {

using TextList = std::vector<std::string>;

// The part of a path after its last '\' or '/'.
std::string FileNamePart(std::string_view path);

// --- On a document ------------------------------------------------------------
TextList ReadStringList(const qv::ini::Document& doc, std::string_view section);
void WriteStringList(qv::ini::Document& doc, std::string_view section, const TextList& list);
// Each value reduced to its file name and joined to folder ('/' added when
// the folder lacks a separator); entries whose file cannot be opened for
// reading are dropped. The path kept is the file's path on disk.
TextList ReadFileList(const qv::ini::Document& doc, std::string_view section, const std::string& folder);
void WriteFileList(qv::ini::Document& doc, std::string_view section, const TextList& list);

// --- On a file (each call reads or rewrites the file once) -------------------------
void ReadStringList(const char* section, const char* file, TextList* list);
bool WriteStringList(const char* section, const char* file, const TextList& list);
void ReadFileList(const char* section, const char* file, TextList* list, const char* folder);
bool WriteFileList(const char* section, const char* file, const TextList& list);

}  // namespace qvm
