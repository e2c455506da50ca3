// The template tools of `quorvane template` (host/TemplateCommand.cpp) and
// the content list of a template in the template folder, which `quorvane
// wct` shares.
#pragma once

#include <string>
#include <vector>

#include "host/EngineLibrary.h"
#include "host/TableChoice.h"

namespace quorvane {

// template trim PROFILE --template NAME --tables all|LIST -o OUT
int TemplateTrim(const std::vector<std::string>& args);
// template lang FILE --lang NAME
int TemplateLang(const std::vector<std::string>& args);

// True when name stays inside the template folder: not empty, not absolute,
// no ".." component.
bool TemplateNameInsideFolder(const std::string& name);

// The content list of the template folder's template name, as the host's
// editor hands it to a run: the sections named in tables (their names
// without "BeginSection", any case, separated by commas; "all": every
// section) included, the others left out. The template folder is the
// engine's for the application folder of options (the engine's own when
// none is given). Says why on stderr, prefixed "quorvane COMMAND: ", and
// answers 1 (a template that cannot be read) or 2 (a name outside the
// folder, a section the template lacks); 0 when read.
// Marks the sections of content that tables names ("a,b,c" of section
// words; "all": every one but the joined user tables' sections, which a
// run takes in place of the plain ones when the profile has the join) as
// included and the others not; 2 with a message
// naming a section the template lacks, else 0.
int IncludeNamedSections(const char* command, const std::string& templateName, const std::string& tables,
                         std::vector<ContentListEntry>* content);

int ReadTemplateContent(const char* command, const RangeRunOptions& options, const std::string& name,
                        const std::string& tables, std::vector<ContentListEntry>* content);

// The streaming engine's: the content list (in its stream form) of the
// template name in the engine's template folder, with the sections tables
// names included ("all": every one). Answers as ReadTemplateContent.
int ReadStreamTemplateContent(const char* command, const EngineLibrary& engine, const std::string& name,
                              const std::string& tables, std::vector<StreamContentListEntry>* content);

// The profile of the command line for the engine: a path names the file, a
// bare name is a profile of the profile folder (the engine's extension
// added when it has none). *file receives the file's path or name. Null
// (after a message) when it cannot be read.
AnalysisProfile* ReadCommandProfile(const char* command, const EngineLibrary& engine, const std::string& profile,
                                    std::string* file);

// template prescan FILE --stream
int TemplatePrescan(const std::vector<std::string>& args);

}  // namespace quorvane
