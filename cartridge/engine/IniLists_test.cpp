/*
 * Checks the list functions against files in a temporary directory: the exact lines a write leaves
 * in the section, and what a read returns after keys were added or a listed file was deleted.
 */
#include "cartridge/engine/IniLists.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/ini/Ini.h"
#include "tests/support/TempDir.h"

namespace {

using namespace qvm;

TEST(IniLists, EmptyListWritesOneMarkerAndReadsBackEmpty) {
    qvtest::TempDir dir;
    std::string file = dir / "p.amp";
    ASSERT_TRUE(WriteStringList("Monitor_Event_App", file.c_str(), {}));
    EXPECT_EQ(qv::ini::SectionLines(file, "Monitor_Event_App"),
              (std::vector<std::string>{"Monitor_Event_App=Monitor_Event_App"}));
    // Starts with an element, so the empty result also proves that reading clears the list.
    TextList list{"stale"};
    ReadStringList("Monitor_Event_App", file.c_str(), &list);
    EXPECT_TRUE(list.empty());
    ReadStringList("Missing_Section", file.c_str(), &list);
    EXPECT_TRUE(list.empty());

    // Written over the marker: the section must then hold the two elements alone.
    ASSERT_TRUE(WriteStringList("Monitor_Event_App", file.c_str(), {"Service Control Manager", "EventLog"}));
    EXPECT_EQ(qv::ini::SectionLines(file, "Monitor_Event_App"),
              (std::vector<std::string>{"l0=Service Control Manager", "l1=EventLog"}));
    qv::ini::Write(file, "Monitor_Event_App", "other", "");  // empty values are skipped, names do not matter
    qv::ini::Write(file, "Monitor_Event_App", "zz", "third");
    // The section is asked for in lower case and still found; "third" comes last because the order
    // is that of the file.
    ReadStringList("monitor_event_app", file.c_str(), &list);
    EXPECT_EQ(list, (TextList{"Service Control Manager", "EventLog", "third"}));
}

TEST(IniLists, FileListsKeepNamesAndDropDeletedFiles) {
    qvtest::TempDir dir;
    std::string file = dir / "lert0000.amp";
    qvtest::WriteFile(dir / "lert0000.rap", "");
    qvtest::WriteFile(dir / "lert0001.rap", "");
    // The second path names a folder of another system. Only its file name is stored, so the file
    // is found again in the temporary directory.
    ASSERT_TRUE(WriteFileList("Alert_Email_List", file.c_str(),
                              {dir / "lert0000.rap", "c:\\old\\datfiles\\lert0001.rap"}));
    EXPECT_EQ(qv::ini::SectionLines(file, "Alert_Email_List"),
              (std::vector<std::string>{"l0=lert0000.rap", "l1=lert0001.rap"}));
    ::unlink((dir / "lert0000.rap").c_str());
    TextList list;
    // The folder is passed without its final separator, so ReadFileList has to add one.
    ReadFileList("Alert_Email_List", file.c_str(), &list, dir.path().substr(0, dir.path().size() - 1).c_str());
    EXPECT_EQ(list, (TextList{dir / "lert0001.rap"}));
    ASSERT_TRUE(WriteFileList("Alert_Pager_List", file.c_str(), {}));
    ReadFileList("Alert_Pager_List", file.c_str(), &list, dir.path().c_str());
    EXPECT_TRUE(list.empty());
}

}  // namespace
