// Why a connection text does not connect, told without its password.
#include "platform/odbc/ConnectionText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qv::odbc::ConnectionFailure;
using qv::odbc::ConnectionPassword;

// The quoted case traces the brace rules: {s;e}}c} yields s;e}c, its semicolon kept and the
// doubled brace halved. PWD=no inside the braced DSN value is part of that value, so no password
// is found.
TEST(ConnectionText, ThePasswordIsFoundInEveryForm) {
    struct Case {
        const char* text;
        const char* password;
    };
    for (const Case& c : std::vector<Case>{{"DSN=a;UID=u;PWD=secret;", "secret"},
                                           {"DSN=a;pwd=x y", "x y"},
                                           {"DSN=a; PWD ={s;e}}c};UID=u", "s;e}c"},
                                           {"DSN={PWD=no};UID=u;", ""},
                                           {"Driver=/x.so;Database=/tmp/a.db", ""},
                                           {"", ""}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.password, ConnectionPassword(c.text));
    }
}

TEST(ConnectionText, AFailureSaysWhyWithoutThePassword) {
    // The second text repeats the password in the driver path, so a message that quotes the path
    // must be masked too.
    for (const std::string& text : {std::string("DSN=QVNoSuchSource;UID=u;PWD=Sec-ret-9;"),
                                    std::string("Driver=/nonexistent/Sec-ret-9.so;PWD={Sec-ret-9}")}) {
        SCOPED_TRACE(text);
        const std::string why = ConnectionFailure(text);
        // Holds without ODBC as well, since a missing driver manager is itself reported as a
        // reason.
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(std::string::npos, why.find("Sec-ret-9")) << why;
    }
}

}  // namespace
