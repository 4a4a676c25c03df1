// The statistics export: a byte-for-byte copy of the statistics file into a folder the user picks.
#include <optional>
#include <string>

#include "app/shared/interface_texts.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/files.h"
#include "platform/os/host.h"
#include "platform/ui/alert.h"

namespace app {

namespace {

constexpr const char* kExportPrompt = "Export";
constexpr const char* kExportTitle = "Export Statistics";
constexpr const char* kSameFolderText =
    "Your statistics are already in this folder, so nothing was exported. Choose another folder.";

}  // namespace

void AppDelegate::menuItem_ExportStatistics() {
  auto panel = ui::OpenPanel::make();
  panel->canChooseFiles = false;
  panel->canChooseDirectories = true;
  panel->allowsMultipleSelection = false;
  panel->treatsFilePackagesAsDirectories = false;
  panel->prompt = interfaceText("common", "buttonExportText").value_or(kExportPrompt);
  // Titled as the menu row that opens it.
  panel->title = interfaceText("menuInfo", "menuItemExportStatisticsTitle").value_or(kExportTitle);
  if (panel->runModal() != ui::ModalResponse::ok || panel->paths().empty() || !quantityCsvURL) return;

  os::Host& host = os::Host::current();
  os::FileSystem& files = host.files();
  const std::string& source = *quantityCsvURL;
  const std::string& folder = panel->paths().front();
  // Copying the file onto itself would lose it; links and dots may hide that it is the same folder.
  const std::optional<std::string> chosen = files.canonicalPath(folder);
  if (chosen && chosen == files.canonicalPath(os::deletingLastPathComponent(source))) {
    ui::Alert alert;
    alert.messageText = kSameFolderText;
    alert.addButton(buttonOkText);
    alert.runModal();
    return;
  }
  // Written beside the destination and renamed over it: an earlier copy is replaced whole or not at all.
  std::string error;
  const std::optional<std::string> data = files.contents(source, &error);
  if (!data || !files.writeAtomically(os::appendingPathComponent(folder, os::lastPathComponent(source)),
                                      *data, &error))
    host.console().print(error);
}

}  // namespace app
