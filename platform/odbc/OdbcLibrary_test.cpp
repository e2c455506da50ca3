#include "platform/odbc/OdbcLibrary.h"

#include <gtest/gtest.h>

namespace qv::odbc {
namespace {

int gHookRuns = 0;
void CountHook() { ++gHookRuns; }

// One environment for every user: a second user shares it (never replaces
// it), and it goes only with the last reference.
TEST(OdbcLibrary, TheEnvironmentIsSharedAndCounted) {
    const OdbcApi* first = LoadODBCLibrary();
    if (!first) GTEST_SKIP() << "no ODBC driver manager";
    SQLHENV environment = ODBCEnvironment();
    ASSERT_NE(environment, static_cast<SQLHENV>(nullptr));
    EXPECT_EQ(ODBCReferenceCount(), 1);
    const OdbcApi* second = LoadODBCLibrary();
    EXPECT_EQ(second, first);
    EXPECT_EQ(ODBCEnvironment(), environment);
    EXPECT_EQ(ODBCReferenceCount(), 2);
    ReleaseODBCLibrary();
    EXPECT_EQ(ODBCEnvironment(), environment) << "the other user still works in it";
    SQLHDBC connection = SQL_NULL_HDBC;
    EXPECT_TRUE(OdbcSucceeded(first->SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection)));
    first->SQLFreeHandle(SQL_HANDLE_DBC, connection);
    ReleaseODBCLibrary();
    EXPECT_EQ(ODBCEnvironment(), static_cast<SQLHENV>(nullptr));
    EXPECT_EQ(ODBCReferenceCount(), 0);
    ReleaseODBCLibrary();  // none held: nothing
    EXPECT_EQ(ODBCReferenceCount(), 0);
}

TEST(OdbcLibrary, DeregistrationRunsTheHooksAndUnbindsWhateverIsHeld) {
    if (!LoadODBCLibrary()) GTEST_SKIP() << "no ODBC driver manager";
    LoadODBCLibrary();
    gHookRuns = 0;
    AddODBCReleaseHook(&CountHook);
    AddODBCReleaseHook(&CountHook);
    FreeODBCLibrary();
    EXPECT_EQ(gHookRuns, 1);
    EXPECT_EQ(ODBCReferenceCount(), 0);
    EXPECT_EQ(ODBCEnvironment(), static_cast<SQLHENV>(nullptr));
    FreeODBCLibrary();  // nothing bound: the hooks do not run
    EXPECT_EQ(gHookRuns, 1);
    RemoveODBCReleaseHook(&CountHook);
}

}  // namespace
}  // namespace qv::odbc
