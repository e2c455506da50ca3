/*
 * Checks the loader's answer for a missing path, a folder, an empty file and a full one, and for
 * the full one its size and bytes too.
 */
#include "resultsdb/PeriodFileImage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "resultsdb/FleetbaseDatabase.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {

TEST(PeriodFileImage, AnswersByWhatIsAtThePath) {
    qvtest::TempDir dir;
    // The length is given because the text holds zero bytes, at which a C string would end: 4 + 6
    // + 1 = 11.
    const std::string bytes("\x10\0\0\0period\xff", 11);
    qvtest::WriteFile(dir / "full.dat", bytes);
    qvtest::WriteFile(dir / "empty.dat", "");
    ASSERT_EQ(0, ::mkdir((dir / "folder.dat").c_str(), 0755));
    struct Case {
        const char* name;
        int answer;
    };
    const Case cases[] = {
        {"missing.dat", kPeriodCannotOpen},
        {"folder.dat", kPeriodCannotOpen},
        {"empty.dat", kPeriodEmpty},
        {"full.dat", kPeriodRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeriodFileImage image;
        // Starts at another value, so the check below shows that None is set even when nothing is
        // loaded.
        PeriodFileProblem problem = PeriodFileProblem::ShortRead;
        EXPECT_EQ(c.answer, LoadPeriodFileImage(dir / c.name, &image, &problem));
        EXPECT_EQ(PeriodFileProblem::None, problem);
        if (c.answer != kPeriodRead) continue;
        ASSERT_EQ(bytes.size(), image.size);
        EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(image.data.get()), image.size));
    }
}

}  // namespace
ZAN_NAMESPACE_END
