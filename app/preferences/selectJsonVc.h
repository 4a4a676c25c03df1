#pragma once
// The Settings tab: the settings document edited in the settings editor page (a web view) or as
// JSON text, each save checked against the settings schema before it is stored and the program
// relaunches.
//
// Promises (main queue):
//  - Layouts: small (500 x 350) after the first load and after every close of the preferences
//    window; web editor and text editor (1000 x 600) after their buttons. The window grows to
//    hold a large layout and goes back to the preferences' size with the small one. The Edit
//    Settings and Advanced buttons show in every layout, in a row of their own above the page.
//  - The editor page is settingsEditorPageUrl(): the bundle's own page unless the build names
//    another. The page gets the document and the applications list only while its main frame
//    shows the editor page's origin (settings_bridge.h): as JSON values, never as spliced text,
//    on every appearance of the tab and again each time the page finishes loading. Every result
//    is printed (an empty line for a failed call).
//  - The page leaves that origin never: every other navigation is cancelled, and a main-frame one
//    to an http or https address opens in the system browser.
//  - "setting_saved" and "setting_check" are taken only from the editor page (isFromEditorPage());
//    every one taken is answered. A save whose body cannot be read (no JSON, too deep, no text)
//    gets the not-valid sheet with the reason, one that is JSON but no object the not-valid sheet.
//  - "setting_check": the page's document is checked as a save would check it (the same schema,
//    the same validator), and the page is told through settingsChecked(answer): every error with
//    its place, so the page shows what the Save would say. A check shows no sheet and does not
//    hold the window open.
//  - The text editor's Save: quotes straightened and written back; a text that does not parse or
//    is no object gets the not-valid sheet with the reason at once (its OK keeps the text), with
//    no schema fetch; else the schema is fetched (Save off, loader spinning until the answer).
//  - Every save that waits for its schema is counted: isGettingSchema holds while one is pending,
//    so the window cannot be closed until the last answer is in.
//  - A schema answer: the document is validated against the downloaded schema, or against the
//    bundle's copy when the site gave none or one the program cannot use ($ref cycle, unusable
//    pattern; the debug log says why it was set aside), so a save works offline, off the main
//    queue. No usable schema at all gives "Your settings can not be validated." and stores
//    nothing; errors give the not-valid sheet listing every error with its member (the text
//    editor's OK reloads the stored document; a cover that ends the sheet leaves the text);
//    valid stores and relaunches (the text editor's text as typed at once, the page's document
//    pretty-printed once its confirmation sheet is ended, by its OK or by a cover that comes
//    while it waits); a relaunch waits until no cover shows. A store that fails (a full disk)
//    relaunches nothing: "Your settings could not be saved." with the reason, and the editor or
//    the page keeps the document.
//  - A "setting_saved" from the editor page whose body is over kMaxSettingMessageBytes is not
//    taken: "Your settings could not be saved." says it is too large.
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/preferences/settings_validation.h"
#include "platform/ui/attributed_string.h"
#include "platform/ui/button.h"
#include "platform/ui/controller.h"
#include "platform/ui/text_field.h"
#include "platform/ui/web_view.h"

namespace ui {
class ProgressIndicator;
class ScrollView;
class TextView;
}  // namespace ui

namespace app {

class cursorButton;
class selectJsonVc;

// The page's save, registered under "setting_saved" on the tab's web view.
class MessageHandler {
 public:
  explicit MessageHandler(std::weak_ptr<selectJsonVc> tab) : tab_(std::move(tab)) {}
  virtual ~MessageHandler() = default;
  virtual void userContentController(const ui::ScriptMessage& message);

 private:
  std::weak_ptr<selectJsonVc> tab_;
};

class selectJsonVc : public ui::ViewController {
 public:
  enum class Layout { small, webEditor, textEditor };

  selectJsonVc();
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear() override;
  void viewDidAppear() override;

  virtual void btnOldViewClicked();
  virtual void btnNewTabViewCicked();
  virtual void setData();
  virtual void btnSaveClicked();
  virtual void jsonReceivedFromWebView(const nlohmann::json& jsonResult);
  // A save from the page that is too large to be taken, or cannot be read: the user is told.
  void oversizedSaveReceived();
  void unreadableSaveReceived(const std::string& why);
  // The page's "setting_check" ({"request", "settings"}): the document is checked as a save
  // checks it, and the page is told through settingsChecked (settingsCheckAnswer()).
  void checkReceivedFromWebView(const nlohmann::json& request);
  void unreadableCheckReceived(const std::string& why);
  virtual void textDidChange(ui::TextView& view);

  // The small layout, as the window's close leaves it.
  void resetLayout();
  Layout layout() const { return layout_; }
  // Saves whose schema answer has not come yet.
  int pendingSaves() const { return pendingSaves_; }

  // The settings editor page's address.
  std::string editorPageUrl;

  std::shared_ptr<ui::View> box;  // the content box the two sizes apply to
  std::shared_ptr<ui::WebView> webview;
  std::shared_ptr<ui::View> customView;
  std::shared_ptr<ui::ProgressIndicator> loader;
  std::shared_ptr<ui::TextField> lblVisitUrl;
  std::shared_ptr<ui::TextField> lblTitle;
  std::shared_ptr<cursorButton> btnSave;
  std::shared_ptr<ui::TextView> textViewJson;
  std::shared_ptr<ui::ScrollView> textscrollView;
  std::shared_ptr<ui::TextField> lblDescription;
  std::shared_ptr<ui::Button> btnAdvanced;
  std::shared_ptr<ui::Button> btnEditSettings;

 private:
  void applyLayout(Layout layout);
  void applyTexts();
  void sendDocumentToPage();
  void answerCheck(const nlohmann::json& answer);
  bool pageShowsEditor() const;
  ui::NavigationPolicy decideNavigation(const ui::NavigationAction& action);
  // A save waiting for its schema is counted in, and out when its answer has come.
  void beginSave();
  void endSave();
  // The schema fetched, `document` validated off the main queue against it (else against the
  // bundle's copy), then `done` on the main queue.
  static void checkForSave(nlohmann::json document, std::function<void(const SettingsCheck&)> done);
  // A check that could not be made gets the can-not-be-validated sheet: true then.
  bool reportUnusable(const SettingsCheck& check);
  void finishTextEditorSave(const SettingsCheck& check, const std::string& text);
  void finishWebEditorSave(const SettingsCheck& check, const nlohmann::json& document);
  void showNotValid(const std::string& informative, bool reloadAfter);
  // Stores a valid document; when the store fails, a sheet says so with the reason and false is
  // returned (the editor keeps the document).
  bool storeDocument(const std::string& text);
  // One OK; `afterOk` runs on it, and when a cover ends the sheet unless `okWhenEnded` is false.
  void showSheet(const std::string& message, const std::string& informative,
                 std::function<void()> afterOk = {}, bool okWhenEnded = true);
  ui::Window* sheetWindow();

  Layout layout_ = Layout::small;
  int pendingSaves_ = 0;
  std::shared_ptr<MessageHandler> handler_;
};

// The settings-site hint from the interface texts: none unless both are texts and `visitText`
// holds "<SETTINGURL>" in any letter case; else the pieces between the exact placeholders in the
// label colour, each exact placeholder replaced by `settingUrl` underlined, all centred.
std::optional<ui::AttributedString> settingsSiteHint(const std::optional<std::string>& visitText,
                                                     const std::optional<std::string>& settingUrl);

// The names of the entries of `folders` that end in ".desktop" exactly, hidden ones left out,
// folder by folder in the listing's order, a name once; a folder that cannot be listed gives none.
std::vector<std::string> installedApplicationNames(const std::vector<std::string>& folders);
// {"installedApps": [...]} of the system's applications folder, then the user's.
nlohmann::json installedApplicationsDocument();

}  // namespace app
