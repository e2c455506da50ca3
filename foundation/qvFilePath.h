// A path or URL split into its parts, and built again after a part changed:
//
//   ftp://server/web/access.log   scheme ftp, host server, directory /web,
//                                 location //server/web, name access,
//                                 extension log (remote)
//   //server/share/x.log          (also \\server\share\x.log) host server,
//                                 directory /share, location //server/share
//   C:\dir\Default.ini            directory C:/dir, name Default, extension ini
//   file:///c:/logs/a.log         scheme file, no host, directory c:/logs
//
// "\" and "/" both separate; every text this class writes uses "/". Whether
// a local path without a file name ends in a folder or a file is decided by
// asking the file system (an existing folder has no name part); a path with a
// wildcard or a remote URL is never looked up. Getters answer "" for a part
// that is absent; their answers stay valid until the object changes.
#pragma once

#include <optional>
#include <string>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

class qvFilePath {
public:
    // All parts absent; remote as given (parsing an ftp or http URL sets it,
    // nothing clears it). A text, when given, is copied and parsed.
    explicit qvFilePath(const char* text = nullptr, int remote = 0);
    virtual ~qvFilePath();

    // The whole path or URL with "/" separators, or "".
    const char* GetText() const { return text_ ? text_->c_str() : ""; }

    // With a text: unless it equals the held text (letter case and separators
    // aside), every part is dropped and the text is copied and parsed. With
    // null: the held text is parsed again; parts that it does not hold keep
    // their values.
    virtual void Parse(const char* text);
    // Makes a new text from the given parts (scheme "://", "//" host,
    // directory "/", name, "." extension; empty parts left out) and parses it;
    // answers the new text. With all five null the held parts are used ("" is
    // answered when there are none).
    virtual const char* Build(const char* scheme, const char* host, const char* directory, const char* name,
                              const char* extension);
    // Where the URL (scheme, host, directory, name, extension; scheme "file"
    // when there is none) begins in the text: the text itself for a URL, ""
    // for a plain path.
    virtual const char* GetURLPart() const;
    // Where the local or UNC path (location, name, extension) begins in the
    // text, or "".
    virtual const char* GetLocalPart() const;
    // The file name with its extension, as it stands in the text, or "".
    virtual const char* GetFullName() const;
    // 1 when the text names an existing folder.
    virtual int IsDirectory() const;
    // 1 when the access test of the text succeeds: mode 0 existence, 2 write,
    // 4 read, 6 both.
    virtual int Access(int mode) const;

    // Each setter replaces its part (null: absent) and rebuilds the text from
    // the held parts; it answers the new text.
    virtual const char* SetScheme(const char* scheme);
    virtual const char* GetScheme() const { return Part(scheme_); }
    virtual const char* SetHost(const char* host);
    virtual const char* GetHost() const { return Part(host_); }
    // "//" host directory when there is a host, else the directory.
    virtual const char* GetLocation() const { return Part(location_); }
    virtual const char* SetDirectory(const char* directory);
    // The location (as GetLocation).
    virtual const char* GetDirectory() const { return Part(location_); }
    virtual const char* SetName(const char* name);
    virtual const char* GetName() const { return Part(name_); }
    virtual const char* SetExtension(const char* extension);
    virtual const char* GetExtension() const { return Part(extension_); }
    // 1 when both a scheme and a host are present.
    virtual int IsURL() const;
    // 1 when the given text (or the held one, when null) is empty.
    virtual int IsEmpty(const char* text) const;

    // The directory without the host, and the remote flag.
    const char* DirectoryPart() const { return Part(directory_); }
    int IsRemote() const { return remote_; }

private:
    using Text = std::optional<std::string>;
    static const char* Part(const Text& part) { return part ? part->c_str() : ""; }
    static void Assign(Text& part, const char* value);
    void ParseHeld();
    void Clear();
    // Where the text built from the parts on a scratch path begins in text_.
    const char* Find(const char* scheme, const char* host, const char* directory, const char* name,
                     const char* extension) const;

    Text text_, scheme_, host_, directory_, location_, name_, extension_;
    int remote_ = 0;
};

ZAN_NAMESPACE_END
