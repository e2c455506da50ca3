#include "cartridge/dialogs/PagerSettingsDialogs.h"

#include "cartridge/alerts/AlertConfig.h"
#include "cartridge/alerts/PagerAlert.h"

namespace qvm {

void AdvancedAlphaPagerDlgProc(qv::ui::Dialog&) {}
void AdvancedNumericPagerDlgProc(qv::ui::Dialog&) {}
void AdvancedWebPagerDlgProc(qv::ui::Dialog&) {}

int RunAdvancedAlphaPagerDialog(qv::ui::Dialog&, PagerAlert&) { return 0; }
int RunAdvancedNumericPagerDialog(qv::ui::Dialog&, PagerAlert&) { return 0; }
int RunAdvancedWebPagerDialog(qv::ui::Dialog&, PagerAlert&) { return 0; }
int EditPagerTimeRange(qv::ui::Dialog&, PagerAlert&) { return 0; }

WebPagerUrl SplitWebPageUrl(const std::string& url) { return {url, url}; }
std::vector<WebPagerArgument> WebPagerArguments(const std::string&) { return {}; }
std::string SetWebPagerArgument(const std::string& request, const std::string&, const std::string&) { return request; }

bool ValidatePagerAlertSettings(qv::ui::Dialog&, const AlertConfig&, int) { return true; }

}  // namespace qvm
