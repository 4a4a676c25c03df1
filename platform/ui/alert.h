#pragma once
// Alerts and open panels. The host answers them through ui::Backend.
//
// Promises:
//  - runModal() runs the alert in the host's nested loop (ui::backend().runModalAlert) and returns
//    1000 + the chosen button's index (buttons in the order added; none added means one "OK").
//  - beginSheetModal() returns at once; the completion gets 1000 + index later.
//  - window().isVisible() is true while the alert runs (modal or sheet), false before and after.
//    Its texts are as tall as they wrap in its width (text_metrics.h), the window as tall as they.
//    Its buttons stand in a row at the bottom, right to left, the window widened (to 600 points
//    at most) to hold them; where even that cannot, one above the other, the first lowest: every
//    button lies inside the window.
//  - OpenPanel::runModal() returns 1 (OK) with urls(), or 0 (Cancel) with none.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/url.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/window.h"

namespace ui {

namespace ModalResponse {
inline constexpr int cancel = 0;
inline constexpr int ok = 1;
inline constexpr int firstButtonReturn = 1000;
inline constexpr int secondButtonReturn = 1001;
inline constexpr int thirdButtonReturn = 1002;
// The alert went away without a button: no one could answer it.
inline constexpr int abort = -1001;
}  // namespace ModalResponse

// Raw values as the platform numbers them.
enum class AlertStyle { warning = 0, informational = 1, critical = 2 };

class Alert : public std::enable_shared_from_this<Alert> {
 public:
  Alert();
  Alert(const Alert&) = delete;
  Alert& operator=(const Alert&) = delete;
  ~Alert();

  std::string messageText;
  std::string informativeText;
  AlertStyle alertStyle = AlertStyle::warning;
  std::optional<Image> icon;
  std::shared_ptr<View> accessoryView;
  bool showsSuppressionButton = false;

  // Appends a button; the first is the default (Return), a "Cancel" one answers Escape.
  Button& addButton(const std::string& title);
  const std::vector<std::shared_ptr<Button>>& buttons() const { return buttons_; }
  std::vector<std::string> buttonTitles() const;

  int runModal();
  // An alert owned by a std::shared_ptr keeps itself alive until the completion ran.
  void beginSheetModal(Window& parent, std::function<void(int response)> completion);
  bool isRunning() const { return running_; }

  // The alert's window (role "alert"); its content shows the texts ("messageText",
  // "informativeText") and the buttons ("button0", "button1", ...) while the alert runs.
  Window& window() { return *window_; }

  // A host may answer by clicking a button: the click records its index here.
  const std::optional<int>& chosenIndex() const { return chosen_; }

 private:
  void show(Window* parent);
  void hide();
  std::shared_ptr<Window> window_;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::optional<int> chosen_;
  bool running_ = false;
};

// A panel owned by a std::shared_ptr keeps itself alive until a sheet's completion ran.
class OpenPanel : public std::enable_shared_from_this<OpenPanel> {
 public:
  OpenPanel();
  OpenPanel(const OpenPanel&) = delete;
  OpenPanel& operator=(const OpenPanel&) = delete;
  ~OpenPanel();
  static std::shared_ptr<OpenPanel> make() { return std::make_shared<OpenPanel>(); }

  bool canChooseFiles = true;
  bool canChooseDirectories = false;
  bool allowsMultipleSelection = false;
  bool treatsFilePackagesAsDirectories = false;
  bool canCreateDirectories = false;
  std::vector<std::string> allowedFileTypes;  // empty: any
  std::string directory;                      // the folder it opens in (a path)
  std::vector<std::string> shortcutFolders;   // folders offered beside it (a presenter's places)
  std::string prompt;
  std::string message;
  std::string title;

  // ModalResponse::ok or ::cancel.
  int runModal();
  // Runs the panel through the host at once and calls the completion on the main queue.
  void beginSheetModal(Window& parent, std::function<void(int response)> completion);

  // The chosen items as file URLs / as paths (empty after Cancel).
  std::vector<os::Url> urls() const;
  const std::vector<std::string>& paths() const { return paths_; }

  // The panel's window (role "panel"), visible while it runs.
  Window& window() { return *window_; }

 private:
  std::shared_ptr<Window> window_;
  std::vector<std::string> paths_;
};

}  // namespace ui
