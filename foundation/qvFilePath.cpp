/*
 * Splits a path or URL into optional parts and joins parts into a text again. The two directions
 * are chained: a setter changes one part, Build joins the held parts, and ParseHeld splits the new
 * text, so that the location follows the change. ParseHeld sets the parts it finds and leaves the
 * others alone, which is why Parse clears them first. The getters for a portion of the text build
 * that portion on a scratch object and search for it in the held text.
 */
#include "foundation/qvFilePath.h"

#include <unistd.h>

#include <cstring>

#include "foundation/FileUtilities.h"
#include "foundation/StringHelpers.h"
#include "platform/fs/Path.h"

ZAN_NAMESPACE_BEGIN

qvFilePath::qvFilePath(const char* text, int remote) : remote_(remote) {
    if (text) {
        text_ = text;
        ParseHeld();
    }
}

qvFilePath::~qvFilePath() = default;

// Null makes the part absent, while "" leaves it present but empty; Build leaves out both.
void qvFilePath::Assign(Text& part, const char* value) {
    if (value)
        part = value;
    else
        part.reset();
}

// remote_ is not reset, so after an ftp or http URL ParseHeld looks up no more folders, even for a
// local path.
void qvFilePath::Clear() {
    text_.reset();
    scheme_.reset();
    host_.reset();
    directory_.reset();
    location_.reset();
    name_.reset();
    extension_.reset();
}

void qvFilePath::Parse(const char* text) {
    if (!text) {
        ParseHeld();
        return;
    }
    // Only the incoming text needs its separators converted, as the held one has "/" already. On a
    // match the old spelling stays and the file system is not asked again.
    if (text_ && (text == text_->c_str() ||
                  AsciiCompareNoCase(qv::fs::ToSlashes(text).c_str(), text_->c_str()) == 0))
        return;
    std::string copy = text;  // text may point into a part about to be dropped
    Clear();
    text_ = std::move(copy);
    ParseHeld();
}

void qvFilePath::ParseHeld() {
    if (!text_ || text_->empty()) return;
    // Every text is held with "/" separators; parsing works on it directly.
    text_ = qv::fs::ToSlashes(*text_);
    const std::string& copy = *text_;
    size_t rest = 0;

    size_t mark = copy.find("://");
    if (mark != std::string::npos) {
        scheme_ = copy.substr(0, mark);
        rest = mark + 1;  // at the "//"
        // "file:///c:/x": the third slash belongs to the path.
        if (copy.compare(rest, 3, "///") == 0) ++rest;
    }
    bool hostFound = false;
    if (copy.compare(rest, 2, "//") == 0) {
        rest += 2;
        if (!scheme_ || AsciiCompareNoCase(scheme_->c_str(), "file") != 0) {
            size_t end = copy.find('/', rest);
            if (end == std::string::npos) end = copy.size();
            host_ = copy.substr(rest, end - rest);
            hostFound = true;
            rest = end;
        }
    }
    // Only the first 3 or 4 letters are compared, so https counts as remote too.
    if (scheme_ && (AsciiCompareNoCase(scheme_->c_str(), "ftp", 3) == 0 ||
                    AsciiCompareNoCase(scheme_->c_str(), "http", 4) == 0))
        remote_ = 1;

    std::string remaining = copy.substr(rest);
    if (remaining.find('/') != std::string::npos) {
        std::string directory = remaining;
        // The last component is a file name unless the path names an existing
        // folder; wildcards and remote or server paths are never looked up.
        bool keepWhole = remaining.find('*') == std::string::npos && !remote_ && !hostFound &&
                         IsDirectoryPath(directory.c_str());
        if (!keepWhole) {
            size_t last = directory.rfind('/');
            directory.resize(last != std::string::npos && last >= 1 ? last + 1 : 1);
        }
        // Must run before the trailing separator is dropped: "/web/" removes 5 characters and
        // leaves "access.log", whereas "/web" would leave "/access.log".
        remaining.erase(0, directory.size());
        while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
        directory_ = directory;
    } else if (remaining.empty() || remaining == "." || remaining == "..") {
        // Taken as directories here, because the split at the last dot below would tear "." and
        // ".." apart.
        directory_ = remaining;
        remaining.clear();
    }

    // The last dot decides: "a.tar.gz" gives name "a.tar" and extension "gz", and ".profile" gives
    // an extension without a name.
    size_t dot = remaining.rfind('.');
    if (dot != std::string::npos) {
        extension_ = remaining.substr(dot + 1);
        remaining.resize(dot);
    }
    if (!remaining.empty()) name_ = remaining;

    if (host_)
        location_ = "//" + *host_ + (directory_ ? *directory_ : std::string());
    else if (directory_)
        location_ = *directory_;
}

const char* qvFilePath::Build(const char* scheme, const char* host, const char* directory, const char* name,
                              const char* extension) {
    if (!scheme && !host && !directory && !name && !extension) {
        if (!scheme_ && !host_ && !directory_ && !name_ && !extension_) return "";
        // Copies: the parts are about to be parsed again.
        Text s = scheme_, h = host_, d = directory_, n = name_, e = extension_;
        // At least one part is present here, so the inner call has a non-null argument and does
        // not recurse again.
        return Build(s ? s->c_str() : nullptr, h ? h->c_str() : nullptr, d ? d->c_str() : nullptr,
                     n ? n->c_str() : nullptr, e ? e->c_str() : nullptr);
    }
    std::string text;
    auto hasMark = [&] { return text.find("://") != std::string::npos; };
    if (scheme && *scheme) {
        text += scheme;
        if (!hasMark()) text += "://";
    }
    if (host && *host) {
        if (!hasMark()) text += "//";
        text += host;
    }
    if (directory && *directory) {
        // A directory after a host begins with a separator.
        if (host && *host && directory[0] != '/' && directory[0] != '\\') text += '/';
        text += directory;
        if (text.back() != '/' && text.back() != '\\') text += '/';
    }
    if (name && *name) text += name;
    if (extension && *extension) {
        text += '.';
        text += extension;
    }
    // The arguments may point into this object's parts, so the held text is replaced only once the
    // new one is complete.
    text_ = std::move(text);
    ParseHeld();
    return text_->c_str();
}

// The answer points into text_, so it runs on to the end of the held text and becomes invalid when
// that changes. Building on a scratch object leaves this one untouched.
const char* qvFilePath::Find(const char* scheme, const char* host, const char* directory, const char* name,
                             const char* extension) const {
    qvFilePath scratch;
    std::string wanted = scratch.Build(scheme, host, directory, name, extension);
    if (wanted.empty() || !text_) return "";
    size_t at = text_->find(wanted);
    return at == std::string::npos ? "" : text_->c_str() + at;
}

namespace {

// Keeps an absent part null, as Build expects, where Part() would turn it into "".
const char* OrNull(const std::optional<std::string>& part) { return part ? part->c_str() : nullptr; }

}  // namespace

const char* qvFilePath::GetURLPart() const {
    return Find(scheme_ ? scheme_->c_str() : "file", OrNull(host_), OrNull(directory_), OrNull(name_),
                OrNull(extension_));
}

const char* qvFilePath::GetLocalPart() const {
    // The location takes the directory's place because it already includes the host:
    // "//server/web/access.log" is found at position 4 of the ftp URL.
    return Find(nullptr, nullptr, OrNull(location_), OrNull(name_), OrNull(extension_));
}

const char* qvFilePath::GetFullName() const { return Find(nullptr, nullptr, nullptr, OrNull(name_), OrNull(extension_)); }

int qvFilePath::IsDirectory() const { return IsDirectoryPath(GetText()); }

int qvFilePath::Access(int mode) const {
    if (!text_ || text_->empty()) return 0;
    // Only bits 2 and 4 count; with neither set, the test is for existence.
    int wanted = (mode & 2 ? W_OK : 0) | (mode & 4 ? R_OK : 0);
    return ::access(qv::fs::ResolvePath(*text_).c_str(), wanted ? wanted : F_OK) == 0 ? 1 : 0;
}

const char* qvFilePath::SetScheme(const char* scheme) {
    Assign(scheme_, scheme);
    // Five nulls make Build use the held parts, including the one just changed; the other setters
    // do the same.
    return Build(nullptr, nullptr, nullptr, nullptr, nullptr);
}

const char* qvFilePath::SetHost(const char* host) {
    Assign(host_, host);
    return Build(nullptr, nullptr, nullptr, nullptr, nullptr);
}

const char* qvFilePath::SetDirectory(const char* directory) {
    Assign(directory_, directory);
    return Build(nullptr, nullptr, nullptr, nullptr, nullptr);
}

const char* qvFilePath::SetName(const char* name) {
    // The name is split again after building: with no extension held, "a.b" ends up as name "a"
    // and extension "b".
    Assign(name_, name);
    return Build(nullptr, nullptr, nullptr, nullptr, nullptr);
}

const char* qvFilePath::SetExtension(const char* extension) {
    // Pass the extension without its dot, since Build adds one.
    Assign(extension_, extension);
    return Build(nullptr, nullptr, nullptr, nullptr, nullptr);
}

int qvFilePath::IsURL() const { return scheme_ && host_ ? 1 : 0; }

int qvFilePath::IsEmpty(const char* text) const { return *(text ? text : GetText()) == '\0' ? 1 : 0; }

ZAN_NAMESPACE_END
