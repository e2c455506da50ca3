// The credentials a URL may carry before its host ("ftp://user:password@host/
// path"): taken out of a URL so that it can be stored and shown without them,
// and hidden in any text that is shown or traced.
#pragma once

#include <string>
#include <string_view>

namespace qv {

struct UrlParts {
    std::string url;       // the URL without "user:password@"
    std::string user;      // percent-escapes decoded; empty when there is none
    std::string password;  // percent-escapes decoded; empty when there is none
    bool hasPassword = false;  // a ':' followed the user name (the password may still be empty)
};

// Splits "scheme://[user[:password]@]host..." into the URL without its
// credentials and the credentials. The credentials end at the last '@'
// before the first '/' after the host (so a password holding a raw '@'
// still reads as meant). A text that is no "scheme://" URL comes back as
// it is, with no credentials.
UrlParts SplitUrlCredentials(std::string_view url);

// The text with the password of every "scheme://user:password@" in it
// replaced by "***" (the user name is kept); other text is unchanged.
std::string HideUrlPasswords(std::string_view text);

}  // namespace qv
