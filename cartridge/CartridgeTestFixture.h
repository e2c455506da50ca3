// Test fixture of the cartridge: a scratch suite folder with the example
// protocol table, the library attached to it for the test and detached
// after. Stored credentials use a key file of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/secret/Secret.h"
#include "qvm/Cartridge.h"
#include "tests/support/TempDir.h"

namespace qvmtest {

class CartridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        qv::secret::SetKeyFile(suite_ / "secret.key");
        WriteProtocols();
    }
    void TearDown() override {
        QVM_DetachLibrary();
        qv::secret::SetKeyFile("");
    }

    // Copies the example rivid.ini into the cartridge's folder (and makes its
    // data folder, so profiles can be written before the start); a test may
    // write its own table afterwards.
    void WriteProtocols() {
        ::mkdir((suite_ / "qvm_alrt").c_str(), 0755);
        ::mkdir((suite_ / "qvm_alrt/datfiles").c_str(), 0755);
        qvtest::WriteFile(suite_ / "qvm_alrt/rivid.ini",
                          qvtest::ReadFile(qvtest::SourceDir() + "/examples/rivid.ini"));
    }
    void Attach() { ASSERT_EQ(QVM_AttachLibrary(suite_.path().c_str()), 1); }
    void Reattach() {
        QVM_DetachLibrary();
        Attach();
    }

    std::string Cartridge(const std::string& name = "") const { return suite_ / ("qvm_alrt/" + name); }
    std::string Dat(const std::string& name = "") const { return suite_ / ("qvm_alrt/datfiles/" + name); }

    qvtest::TempDir suite_;
};

}  // namespace qvmtest
