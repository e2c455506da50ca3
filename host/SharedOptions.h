// The options several commands share, declared once so that they read and
// are described alike everywhere (host/Command.h).
#pragma once

#include "host/CommandOptions.h"

namespace quorvane::shared {

// inline gives the program a single object of each option, however many sources include this
// header. The values stand in a fixed order: name, value placeholder, help text, partner option,
// value check.
inline const Option kApp{"--app", "DIR",
                         "the application folder: its profiles, templates, styles and INI files (default: the engine's "
                         "own folder)"};
// The default is not applied here; with --stream, ReadProfileOptions takes qvm_stream/datfiles/ of
// the application folder instead.
inline const Option kData{"--data", "DIR",
                          "the data folder of the registration: caches, download lists, work files (default: a scratch "
                          "folder removed at the end, or ~/.quorvane/data/ for the commands that keep it)"};
// A null placeholder marks an option that takes no value.
inline const Option kStream{"--stream", nullptr, "use the streaming-media engine instead of the web engine"};
// The last value names the partner option; kTo names this one in return, so the two change
// together.
inline const Option kFrom{"--from", "TIME",
                          "start of the range: a date \"YYYY-MM-DD[ HH:MM[:SS]]\" (UTC) or seconds since 1970; "
                          "given with --to",
                          "--to"};
inline const Option kTo{"--to", "TIME", "end of the range, as --from; given with --from", "--from"};
// Differs from kFrom only in its help text, for commands that cover the whole logs without a
// range. Both are named --from, so they are alternatives.
inline const Option kFromWhole{"--from", "TIME",
                               "start of the range: a date \"YYYY-MM-DD[ HH:MM[:SS]]\" (UTC) or seconds since 1970; "
                               "given with --to (without both: the whole of the logs)",
                               "--to"};
inline const Option kTables{"--tables", "all|LIST",
                            "the report tables the run counts and shows: all (the default) or report table names "
                            "separated by commas, in any case"};
// The null fills the partner's place so that the check lands in its own.
inline const Option kRows{"--rows", "N", "rows shown of each table (default 10; 0: every row the report keeps)",
                          nullptr, &CheckRowCount};
inline const Option kLang{"--lang", "NAME",
                          "the report language: a language file NAME.rpl of the application folder's template "
                          "folder (default ENGLISH); an unknown name is an error that lists the known ones"};
inline const Option kStyle{"--style", "NAME",
                           "the report page style: a section of the application folder's style.ini; an unknown "
                           "name is an error that lists the known ones"};
// The default shows the extension as part of NAME, unlike --lang, which takes the name without
// .rpl.
inline const Option kTemplate{"--template", "NAME",
                              "the report template NAME of the application folder's template folder (default "
                              "standard.rpl)"};

}  // namespace quorvane::shared
