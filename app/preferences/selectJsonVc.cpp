/*
 * Edits the settings document as JSON text or on an editor page in a web view, and stores it once
 * it has passed the schema check. Page messages go through MessageHandler, which judges origin,
 * size and readability before the tab sees them. Both kinds of save, and the page's question
 * whether a document would be taken, run through checkForSave, whose result returns on the main
 * queue. An accepted save goes to storeDocument and then relaunchOnceUncovered. applyLayout
 * switches between the small, text and web layouts, while isGettingSchema holds off a user's close
 * during a save's check.
 */
#include "app/preferences/selectJsonVc.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>
#include <utility>

#include "app/controls/bind_action.h"
#include "app/controls/cursorButton.h"
#include "app/controls/view_extensions.h"
#include "app/preferences/preferencesWindowController.h"
#include "app/preferences/settings_bridge.h"
#include "app/preferences/settings_validation.h"
#include "app/routine/mainWindowController.h"
#include "app/shared/build_settings.h"
#include "app/shared/controllers.h"
#include "app/shared/debug_log.h"
#include "app/shared/interface_texts.h"
#include "app/shared/settings_reader.h"
#include "app/shared/shell.h"
#include "app/shared/state.h"
#include "app/shared/text_utils.h"
#include "platform/os/files.h"
#include "platform/os/host.h"
#include "platform/os/runloop.h"
#include "platform/os/url.h"
#include "platform/ui/alert.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/tab_view.h"
#include "platform/ui/text_view.h"
#include "platform/ui/window.h"

namespace app {
namespace {

// The page has to post under exactly this name or the one below, since viewDidLoad registers a
// handler for these two.
constexpr const char* kMessageName = "setting_saved";
// The page asks whether its document would be taken, before it saves it.
constexpr const char* kCheckMessageName = "setting_check";
// Errors a sheet lists before it says how many more there are.
constexpr std::size_t kListedErrors = 20;
constexpr const char* kDesktopEntryExtension = "desktop";
constexpr ui::Size kSmallBox{500, 350};
constexpr ui::Size kLargeBox{1000, 600};
// The top of a large layout that the Edit Settings and Advanced buttons take.
constexpr double kButtonsRow = 52;

os::Console& console() { return os::Host::current().console(); }

std::string settingsText(const char* key, const std::string& builtIn) {
  return interfaceText("settings", key).value_or(builtIn);
}

// The site's host name, as the hint and the not-valid text name it.
std::string websiteHost() {
  std::optional<os::Url> url = os::Url::parse(build_settings::kWebsiteUrl);
  return url ? url->host : std::string();
}

std::string notValidText() {
  return settingsText("settingIsNotValidText",
                      "Sorry it seems like your settings aren\u2019t valid. Please generate settings at " +
                          websiteHost() + "/settings");
}

std::shared_ptr<ui::Button> makeButton(const char* identifier, ui::Rect frame) {
  auto b = ui::Button::make("");
  b->setIdentifier(identifier);
  b->setFrame(frame);
  return b;
}

// The stored document, else the bundle's copy, read as a value for the page.
std::optional<nlohmann::json> documentForPage() {
  // Gives no value both when there is no document and when it cannot be parsed; only the second
  // case prints an error.
  std::optional<std::string> text = settingsDocumentText();
  if (!text) return std::nullopt;
  std::string error;
  std::optional<nlohmann::json> parsed = parseJson(*text, error);
  if (!parsed) console().print(error);
  return parsed;
}

// Every error with its member, as a sheet lists them.
std::string errorSummary(const SettingsCheck& check) {
  SettingsCheck listed;
  // With 23 errors the sheet lists the first 20 and ends with "and 3 more"; with exactly 20 the
  // closing line is left out. The shortened copy lets errorListText do the formatting in both
  // cases.
  const std::size_t shown = std::min(check.errors.size(), kListedErrors);
  listed.errors.assign(check.errors.begin(), check.errors.begin() + static_cast<std::ptrdiff_t>(shown));
  std::string text = listed.errorListText();
  if (shown < check.errors.size())
    text += "\n\u2026 and " + std::to_string(check.errors.size() - shown) + " more";
  return text;
}

// A check that refuses the whole document, for `why`.
SettingsCheck refusedWhole(const std::string& why) {
  // Gives a document that was never validated the same shape as one that failed validation, so
  // settingsCheckAnswer can word both for the page.
  SettingsCheck check;
  check.outcome = SettingsCheck::Outcome::notValid;
  check.errors.push_back(SettingsError{"", nlohmann::json::array(), why});
  return check;
}

// A relaunch under a cover would end it (a break cut short): the stored settings wait for it to go.
void relaunchOnceUncovered() {
  if (isBlockingWindowVisible()) {
    // Looks again after a second, for as long as a blocking window is visible. The callers have
    // stored the document by then, so waiting loses no edits.
    os::performAfterDelay(1, relaunchOnceUncovered);
    return;
  }
  if (Shell* s = shell()) s->quitAndRestartApp();
}

// A failed script, or one without a value, prints an empty line. The replace handler keeps dump
// from throwing on text that is not valid UTF-8.
void printScriptResult(const ui::ScriptResult& result) {
  console().print(
      result.ok() && result.value
          ? os::valueToJson(*result.value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
          : std::string());
}

}  // namespace

// Splits the visit text at each placeholder and puts the underlined address in its place. Without
// a text, an address or a placeholder it gives no value, and applyTexts then keeps the plain hint
// it has already set.
std::optional<ui::AttributedString> settingsSiteHint(const std::optional<std::string>& visitText,
                                                     const std::optional<std::string>& settingUrl) {
  static constexpr std::string_view kPlaceholder = "<SETTINGURL>";
  if (!visitText || !settingUrl) return std::nullopt;
  std::string folded = *visitText;
  for (char& c : folded) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (folded.find(kPlaceholder) == std::string::npos) return std::nullopt;
  ui::AttributedString hint;
  hint.alignment = ui::TextAlignment::center;
  auto piece = [&](std::string text, bool underline) {
    // A text that starts or ends with the placeholder would otherwise add an empty run.
    if (text.empty()) return;
    ui::TextRun run{std::move(text)};
    run.foregroundColor = ui::Color::label();
    run.underline = underline;
    hint.append(std::move(run));
  };
  // This marks the end of the last placeholder handled. In "Visit <SETTINGURL> now" the
  // placeholder is found at 6 and is 12 long, so "Visit " is added, then the address, and the
  // search goes on from 18, leaving " now" for the last piece.
  std::size_t from = 0;
  for (std::size_t at = visitText->find(kPlaceholder); at != std::string::npos;
       at = visitText->find(kPlaceholder, from)) {
    piece(visitText->substr(from, at - from), false);
    piece(*settingUrl, true);
    from = at + kPlaceholder.size();
  }
  piece(visitText->substr(from), false);
  return hint;
}

// Lists entries in the order of the folders. A folder that cannot be read is passed over, so the
// others still count.
std::vector<std::string> installedApplicationNames(const std::vector<std::string>& folders) {
  std::vector<std::string> names;
  for (const std::string& folder : folders) {
    std::optional<std::vector<std::string>> entries =
        os::Host::current().files().contentsOfDirectory(folder, true);
    if (!entries) continue;
    for (const std::string& entry : *entries) {
      if (os::pathExtension(entry) != kDesktopEntryExtension) continue;
      // The same file name in two folders is listed once, at the place of the first.
      if (std::find(names.begin(), names.end(), entry) != names.end()) continue;
      console().print(entry);
      names.push_back(entry);
    }
  }
  return names;
}

nlohmann::json installedApplicationsDocument() {
  const os::Folders& folders = os::Host::current().folders();
  return nlohmann::json{
      {"installedApps", installedApplicationNames({folders.systemApplications, folders.applications})}};
}

// The order of the checks matters: the origin comes first, so a message from elsewhere is dropped
// with no more than its name printed, then the size, so that an oversized body is neither printed
// nor parsed. What remains is parsed and handed on by its name, as a check or as a save.
void MessageHandler::userContentController(const ui::ScriptMessage& message) {
  auto tab = tab_.lock();
  if (!tab || !tab->webview) return;
  const bool isCheck = message.name == kCheckMessageName;
  if (!isFromEditorPage(message, tab->webview->committedUrl(), tab->editorPageUrl)) {
    console().print(message.name + " refused: not from the settings editor page");
    return;
  }
  // Origin and size are judged by the handler's own tab, but the result goes to the controller in
  // selectJsonVcObj, which viewDidLoad sets. Without one the message is printed and goes no
  // further.
  auto stored = std::dynamic_pointer_cast<selectJsonVc>(selectJsonVcObj);
  if (isOversizedSettingMessage(message, tab->webview->committedUrl(), tab->editorPageUrl)) {
    console().print(message.name + " refused: larger than 1 MB");
    if (!stored) return;
    if (isCheck) {
      stored->unreadableCheckReceived(settingsText("settingsTooLargeText", "They are larger than 1 MB."));
    } else {
      stored->oversizedSaveReceived();
    }
    return;
  }
  // A body that is no text counts as an empty one.
  const std::string* text = message.body.asString();
  const std::string body = text ? *text : std::string();
  if (!isCheck) {
    console().print(body);
    console().print("call back hua");
  }
  // A reason already given with the message takes the place of parsing: the body is then not read
  // as JSON, and that reason is reported.
  std::string error = message.unreadable;
  std::optional<nlohmann::json> parsed;
  if (error.empty()) parsed = parseJson(body, error);
  if (!parsed) {
    // Every post is answered, one that cannot be read too.
    console().print(error);
    if (!stored) return;
    if (isCheck) {
      stored->unreadableCheckReceived(error);
    } else {
      stored->unreadableSaveReceived(error);
    }
    return;
  }
  if (isCheck) {
    if (stored) stored->checkReceivedFromWebView(*parsed);
    return;
  }
  console().print(parsed->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (stored) stored->jsonReceivedFromWebView(*parsed);
}

// The page's address is taken once, here. The load, the navigation rule and the origin checks all
// compare with this one value, so it must not change while the page is shown.
selectJsonVc::selectJsonVc() : editorPageUrl(settingsEditorPageUrl()) {}

void selectJsonVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 640, 384));
  root->setIdentifier("selectJsonVc");
  box = ui::View::make(ui::Rect(70, 17, kSmallBox.width, kSmallBox.height));
  box->setIdentifier("box");
  root->addSubview(box);

  // The page below the buttons' row, never under it: a control of the page under one of them
  // could not be clicked.
  customView = ui::View::make(ui::Rect(0, 0, kLargeBox.width, kLargeBox.height - kButtonsRow));
  customView->setIdentifier("customView");
  // The page is 600 - 52 = 548 high, the same as customView, which leaves the row above it to the
  // two buttons.
  webview = ui::WebView::make(ui::Rect(0, 0, kLargeBox.width, kLargeBox.height - kButtonsRow));
  webview->setIdentifier("webview");
  customView->addSubview(webview);
  box->addSubview(customView);

  lblTitle = makeLabel("lblTitle", ui::Rect(20, 560, 600, 24));
  box->addSubview(lblTitle);
  textscrollView = ui::ScrollView::make(ui::Rect(20, 96, 960, 456));
  textscrollView->setIdentifier("textscrollView");
  textViewJson = ui::TextView::make();
  textViewJson->setIdentifier("textViewJson");
  textViewJson->setFrame(ui::Rect(0, 0, 946, 456));
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  textViewJson->textDidChange = weakly(this, &selectJsonVc::textDidChange);
  textscrollView->setDocumentView(textViewJson);
  box->addSubview(textscrollView);
  lblVisitUrl = makeCentredLabel("lblVisitUrl", ui::Rect(20, 60, 960, 24));
  box->addSubview(lblVisitUrl);
  btnSave = cursorButton::make("");
  btnSave->setIdentifier("btnSave");
  btnSave->setFrame(ui::Rect(440, 12, 120, 36));
  bindAction(*btnSave, this, &selectJsonVc::btnSaveClicked);
  box->addSubview(btnSave);
  loader = ui::ProgressIndicator::make(ui::Rect(570, 18, 24, 24));
  loader->setIdentifier("loader");
  box->addSubview(loader);

  lblDescription = makeCentredLabel("lblDescription", ui::Rect(20, 150, 460, 120));
  box->addSubview(lblDescription);
  btnEditSettings = makeButton("btnEditSettings", ui::Rect(0, 0, 150, 36));
  bindAction(*btnEditSettings, this, &selectJsonVc::btnNewTabViewCicked);
  box->addSubview(btnEditSettings);
  btnAdvanced = makeButton("btnAdvanced", ui::Rect(0, 0, 150, 36));
  bindAction(*btnAdvanced, this, &selectJsonVc::btnOldViewClicked);
  box->addSubview(btnAdvanced);
  setView(std::move(root));
}

void selectJsonVc::viewDidLoad() {
  customView->setHidden(true);
  // Published before the page is loaded, so that a message from it finds the tab to go to.
  selectJsonVcObj = shared_from_this();
  textViewJson->setFont(btnSave->font().withSize(14));
  applyTexts();

  // The web view's callbacks own the handler, and the handler reaches the tab through a weak
  // pointer. A strong one would close a ring of tab, web view and handler, and the tab would not
  // be released.
  handler_ = std::make_shared<MessageHandler>(std::static_pointer_cast<selectJsonVc>(shared_from_this()));
  for (const char* name : {kMessageName, kCheckMessageName})
    webview->addScriptMessageHandler(
        name, [handler = handler_](const ui::ScriptMessage& m) { handler->userContentController(m); });
  // Weak for the same reason: the tab owns the web view that keeps these callbacks. Once the tab
  // is gone, navigation is cancelled and a finished load does nothing.
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  webview->navigationDecider = [weak](const ui::NavigationAction& action) {
    auto self = std::static_pointer_cast<selectJsonVc>(weak.lock());
    return self ? self->decideNavigation(action) : ui::NavigationPolicy::cancel;
  };
  // The page may still be loading when the tab first appears: it gets both calls once it is up.
  webview->didFinishNavigation = [weak](const std::string&) {
    if (auto self = std::static_pointer_cast<selectJsonVc>(weak.lock())) self->sendDocumentToPage();
  };
  // The bundle's own page is a local file, and the view may show it.
  std::optional<os::Url> page = os::Url::parse(editorPageUrl);
  webview->allowsFileAccess = page && page->scheme == "file";
  if (editorPageUrl.empty()) console().print("the bundle holds no settings editor page");
  // Loaded after the message handlers, the navigation rule and the finish callback are in place,
  // so that the first load already passes through them.
  webview->load(ui::UrlRequest{editorPageUrl});
  applyLayout(Layout::small);
}

void selectJsonVc::applyTexts() {
  // The built-in texts go in first and are then replaced one by one, so a section that holds only
  // some of the texts leaves the others readable.
  lblTitle->setStringValue("Enter settings JSON below:");
  btnSave->setTitle("Save");
  btnEditSettings->setTitle("Edit Settings");
  btnAdvanced->setTitle("Advanced");
  lblDescription->setStringValue(
      "Click on \"Edit Settings\" to modify your existing settings.\nIf you are an advanced user click on "
      "\"Advanced\" to view or edit settings JSON");
  lblVisitUrl->setStringValue("Visit " + websiteHost() + "/settings-generator to generate settings");

  const nlohmann::json* section = interfaceSection("settings");
  if (auto t = textIn(section, "title")) lblTitle->setStringValue(*t);
  if (auto t = textIn(section, "buttonSaveText")) btnSave->setTitle(*t);
  if (auto t = textIn(section, "buttonEditSettingsText")) btnEditSettings->setTitle(*t);
  if (auto t = textIn(section, "buttonAdvancedText")) btnAdvanced->setTitle(*t);
  if (auto t = textIn(section, "description")) lblDescription->setStringValue(*t);
  std::optional<ui::AttributedString> hint =
      settingsSiteHint(textIn(section, "visitText"), textIn(section, "settingUrl"));
  if (hint) lblVisitUrl->setAttributedStringValue(std::move(*hint));
}

// Each appearance puts the stored document back into the text view, so text typed but not saved is
// lost when the tab is left and shown again.
void selectJsonVc::viewWillAppear() { setData(); }

// Appearing and the end of the page's load can come in either order, so both send the document;
// the later of the two finds the page ready.
void selectJsonVc::viewDidAppear() { sendDocumentToPage(); }

// Goes by the address the web view has committed, not the one it was asked to load, so a load that
// is still under way does not count as the editor.
bool selectJsonVc::pageShowsEditor() const {
  return webview && sameEditorOrigin(webview->committedUrl(), editorPageUrl);
}

void selectJsonVc::sendDocumentToPage() {
  // The document and the applications are the user's: no other site is given them.
  if (!pageShowsEditor()) {
    console().print("the settings editor page is not shown: nothing is sent to the page");
    return;
  }
  webview->evaluateJavaScript(scriptCall("loadSettingsDataFromMac", documentForPage()), printScriptResult);
  // The folders are read anew at each sending, so an application installed since then is offered
  // too.
  const nlohmann::json apps = installedApplicationsDocument();
  console().print(apps.dump(4, ' ', false, nlohmann::json::error_handler_t::replace));
  webview->evaluateJavaScript(scriptCall("LoadInstalledApps", apps, 4), printScriptResult);
}

// The web view itself stays on the editor's origin. A main-frame link to an http or https address
// is handed to the workspace to open and cancelled here; one in a subframe, or with another scheme
// such as mailto, is just cancelled.
ui::NavigationPolicy selectJsonVc::decideNavigation(const ui::NavigationAction& action) {
  if (sameEditorOrigin(action.url, editorPageUrl)) return ui::NavigationPolicy::allow;
  std::optional<os::Url> url = os::Url::parse(action.url);
  if (action.isMainFrame && url && (url->scheme == "http" || url->scheme == "https"))
    os::Host::current().workspace().openUrl(action.url);
  return ui::NavigationPolicy::cancel;
}

void selectJsonVc::resetLayout() {
  // Called on tab switches and on closing, which can come before this tab was ever shown; there is
  // no layout to reset then.
  if (isViewLoaded()) applyLayout(Layout::small);
}

void selectJsonVc::setData() {
  if (!isViewLoaded()) return;
  // The text is about to match the stored document, so there is nothing to save until
  // textDidChange reports an edit.
  btnSave->setEnabled(false);
  // When no document can be had, the text view keeps what it shows.
  if (std::optional<std::string> text = settingsDocumentText()) textViewJson->setString(std::move(*text));
}

// Sets visibility, frames and window size together for one of the three layouts. The window is
// resized first, because the box is then centred by the sizes that result.
void selectJsonVc::applyLayout(Layout layout) {
  layout_ = layout;
  const bool small = layout == Layout::small;
  const ui::Size size = small ? kSmallBox : kLargeBox;
  const bool text = layout == Layout::textEditor;
  customView->setHidden(layout != Layout::webEditor);
  for (ui::View* v : std::initializer_list<ui::View*>{textscrollView.get(), lblTitle.get(), lblVisitUrl.get(),
                                                      btnSave.get()})
    v->setHidden(!text);
  lblDescription->setHidden(!small);
  // The two buttons stay in reach in every layout.
  const double buttonsY = small ? 90 : size.height - kButtonsRow + 8;
  // In a large layout the buttons start at x 660 and 830, so the second ends at 980, 20 short of
  // the edge. Their y is 600 - 52 + 8 = 556, just above the page's top at 548.
  const double buttonsX = small ? 90 : size.width - 340;
  btnEditSettings->setFrame(ui::Rect(buttonsX, buttonsY, 150, 36));
  btnAdvanced->setFrame(ui::Rect(buttonsX + 170, buttonsY, 150, 36));

  const double tabBar = ui::TabViewController::tabBarHeight;
  // The small box would need a width of 520, so the minimum of 640 decides; a large one needs
  // 1020.
  ui::Size content{std::max(640.0, size.width + 20), std::max(420.0, size.height + tabBar + 24)};
  if (ui::Window* w = view()->window()) {
    // No larger than its screen.
    if (std::optional<ui::Screen> screen = w->screen()) {
      content.width = std::min(content.width, screen->frame.width());
      content.height = std::min(content.height, screen->frame.height());
    }
    // Grows or shrinks about the centre: a window 640 wide at x 300 becomes 1020 wide at x 110,
    // with its centre still at 620.
    const ui::Rect f = w->frame();
    if (f.width() != content.width || f.height() != content.height)
      w->setFrame(ui::Rect(f.minX() + (f.width() - content.width) / 2,
                           f.minY() + (f.height() - content.height) / 2, content.width, content.height));
  }
  const ui::Rect root = view()->frame();
  const double rootW = std::max(root.width(), content.width);
  const double rootH = std::max(root.height(), content.height - tabBar);
  // With a root of 640 by 384 the small box lands at (70, 17), the frame loadView gave it.
  box->setFrame(ui::Rect((rootW - size.width) / 2, (rootH - size.height) / 2, size.width, size.height));
}

void selectJsonVc::btnNewTabViewCicked() {
  applyLayout(Layout::webEditor);
  // The page that stopped (its helper ended) comes back with the button that showed it.
  if (webview->pageStopped()) webview->load(webview->request());
}

void selectJsonVc::btnOldViewClicked() { applyLayout(Layout::textEditor); }

void selectJsonVc::textDidChange(ui::TextView& view) {
  if (&view != textViewJson.get()) return;
  btnSave->setEnabled(!textViewJson->string().empty());
}

void selectJsonVc::beginSave() {
  // Counted rather than switched, since a save from the page and one from the text view can
  // overlap. With two begun and one ended, one is left and the flag stays true, so the window
  // still refuses a user's close.
  ++pendingSaves_;
  isGettingSchema = true;
}

void selectJsonVc::endSave() {
  pendingSaves_ = std::max(0, pendingSaves_ - 1);
  isGettingSchema = pendingSaves_ > 0;
}

void selectJsonVc::btnSaveClicked() {
  const std::string text = straightenedQuotes(textViewJson->string());
  // The straightened text is put back so that the user sees exactly what is checked and later
  // stored.
  textViewJson->setString(text);
  EditorText read = readEditorText(text);
  // Text that cannot be read leaves before beginSave, so there is no count, button or loader to
  // put back.
  if (!read.document) {
    console().print(read.error);
    // A typo is mended in place: the text stays.
    showNotValid(read.error, false);
    return;
  }
  beginSave();
  // Keeps a second click from starting the same check again while this one runs.
  btnSave->setEnabled(false);
  loader->startAnimation();
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  // The callback carries the text as it was at the click. Edits made during the check are not what
  // gets stored, and the user's own layout of the JSON is kept, as it is not written out anew from
  // the parsed document.
  checkForSave(std::move(*read.document), [weak, text](const SettingsCheck& check) {
    auto self = std::static_pointer_cast<selectJsonVc>(weak.lock());
    if (!self) return;
    self->endSave();
    self->btnSave->setEnabled(true);
    self->loader->stopAnimation();
    self->finishTextEditorSave(check, text);
  });
}

// Fetches the schema, validates on a global queue and calls done back on the main queue, so that
// done may touch views. It returns before the result is known, so callers must pass along whatever
// they need later.
void selectJsonVc::checkForSave(nlohmann::json document, std::function<void(const SettingsCheck&)> done) {
  getSchemsFile(
      [document = std::move(document), done = std::move(done)](std::optional<nlohmann::json> schema) {
        // A large document or schema must not hold the main queue.
        os::DispatchQueue::global().async([document, done, schema = std::move(schema)] {
          SettingsCheck check = validateSettingsForSave(document, schema);
          os::DispatchQueue::main().async([done, check = std::move(check)] { done(check); });
        });
      });
}

// Returns true when the check itself could not be carried out; the caller must then stop, as the
// user has been told and the document is neither valid nor invalid. Notes on which schema was used
// are printed or logged but do not hold up a save.
bool selectJsonVc::reportUnusable(const SettingsCheck& check) {
  if (!check.siteSchemaSetAside.empty()) {
    addLog("The site's settings schema was set aside, the bundle's copy decides. " +
           check.siteSchemaSetAside);
  } else if (check.schemaSource == SettingsCheck::SchemaSource::bundled) {
    console().print("the settings schema could not be downloaded: checked against the bundle's copy");
  }
  if (check.outcome != SettingsCheck::Outcome::failed) return false;
  console().print(check.failure);
  showSheet(settingsText("schemaError", "Your settings can not be validated."), "");
  return true;
}

void selectJsonVc::finishTextEditorSave(const SettingsCheck& check, const std::string& text) {
  if (reportUnusable(check)) return;
  console().print(check.outcome == SettingsCheck::Outcome::valid ? "valid" : "not valid");
  if (check.outcome == SettingsCheck::Outcome::valid) {
    if (!storeDocument(text)) return;
    relaunchOnceUncovered();
    return;
  }
  console().print(check.errorListText());
  // Here OK puts the stored document back in place of the typed one, unlike the unreadable text in
  // btnSaveClicked, which stays to be mended.
  showNotValid(errorSummary(check), true);
}

void selectJsonVc::jsonReceivedFromWebView(const nlohmann::json& jsonResult) {
  // Storing an empty document in its place would wipe every routine.
  if (!jsonResult.is_object()) {
    showNotValid(kNotAnObjectText, false);
    return;
  }
  beginSave();
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  // The callback keeps its own copy of the document, because that copy, not the one being
  // validated, is stored in the end.
  checkForSave(jsonResult, [weak, document = jsonResult](const SettingsCheck& check) {
    auto self = std::static_pointer_cast<selectJsonVc>(weak.lock());
    if (!self) return;
    self->endSave();
    self->finishWebEditorSave(check, document);
  });
}

void selectJsonVc::finishWebEditorSave(const SettingsCheck& check, const nlohmann::json& document) {
  // Must come first: below, only notValid is turned away, so a check that failed to run would
  // otherwise go on to be applied.
  if (reportUnusable(check)) return;
  console().print(check.outcome == SettingsCheck::Outcome::valid ? "valid" : "not valid");
  if (check.outcome == SettingsCheck::Outcome::notValid) {
    console().print(check.errorListText());
    showNotValid(errorSummary(check), false);
    return;
  }
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  // Nothing is stored yet at this point. Storing and relaunching wait for the sheet's answer, so
  // without a window for the sheet the document is not stored.
  showSheet(settingsText("settingIsValidText", "Your settings have been validated and will be applied now."),
            "", [weak, document] {
              std::string pretty;
              try {
                // dump throws on text that is not valid UTF-8. The save then ends here with the
                // stored document untouched.
                pretty = document.dump(4);
              } catch (const nlohmann::json::exception& e) {
                console().print(e.what());
                return;
              }
              console().print(pretty);
              auto self = std::static_pointer_cast<selectJsonVc>(weak.lock());
              // Relaunches only after a successful store; storeDocument has already shown its own
              // sheet if it failed.
              if (!self || !self->storeDocument(pretty)) return;
              relaunchOnceUncovered();
            });
}

void selectJsonVc::unreadableSaveReceived(const std::string& why) {
  addLog("The settings editor page sent settings that cannot be read: " + why);
  showNotValid(why, false);
}

void selectJsonVc::checkReceivedFromWebView(const nlohmann::json& request) {
  // The request's id is handed back with the answer. It is null when the request is no object or
  // carries none.
  const nlohmann::json id =
      request.is_object() ? request.value("request", nlohmann::json()) : nlohmann::json();
  // Points into the request, which lasts only for this call. That is enough, since checkForSave
  // takes a copy.
  const nlohmann::json* settings =
      request.is_object() && request.contains("settings") ? &request["settings"] : nullptr;
  if (!settings || !settings->is_object()) {
    answerCheck(settingsCheckAnswer(id, refusedWhole(kNotAnObjectText), ""));
    return;
  }
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  // A question leaves the save count alone, so the window can be closed meanwhile. The result goes
  // to the page alone, without a sheet, and even a check that failed to run is answered.
  checkForSave(*settings, [weak, id](const SettingsCheck& check) {
    auto self = std::static_pointer_cast<selectJsonVc>(weak.lock());
    if (!self) return;
    if (check.outcome == SettingsCheck::Outcome::failed) console().print(check.failure);
    self->answerCheck(
        settingsCheckAnswer(id, check, settingsText("schemaError", "Your settings can not be validated.")));
  });
}

void selectJsonVc::unreadableCheckReceived(const std::string& why) {
  // A message that cannot be read yields no id to hand back, so the answer carries null.
  answerCheck(settingsCheckAnswer(nullptr, refusedWhole(why), ""));
}

void selectJsonVc::answerCheck(const nlohmann::json& answer) {
  // The answer is for the page that asked: no other is told.
  if (!pageShowsEditor()) {
    console().print("the settings editor page is not shown: its check is not answered");
    return;
  }
  webview->evaluateJavaScript(scriptCall("settingsChecked", answer), printScriptResult);
}

void selectJsonVc::oversizedSaveReceived() {
  showSheet(settingsText("settingsNotStoredText", "Your settings could not be saved."),
            settingsText("settingsTooLargeText", "They are larger than 1 MB."));
}

// Callers relaunch on true only. On false the user has already been told why, so they just return.
bool selectJsonVc::storeDocument(const std::string& text) {
  std::string error;
  if (os::Host::current().defaults().setAndStore(kUserdefaultsSelectedJson, os::Value::string(text), &error))
    return true;
  // Nothing is relaunched over a document that is not on disk; the edits stay where they are.
  console().print(error);
  showSheet(settingsText("settingsNotStoredText", "Your settings could not be saved."), error);
  return false;
}

void selectJsonVc::showNotValid(const std::string& informative, bool reloadAfter) {
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  // Ended by a cover, the sheet leaves the edits in place: its OK would throw them away unasked.
  showSheet(
      notValidText(), informative,
      [weak, reloadAfter] {
        if (!reloadAfter) return;
        if (auto self = std::static_pointer_cast<selectJsonVc>(weak.lock())) self->setData();
      },
      false);
}

ui::Window* selectJsonVc::sheetWindow() {
  // A message from the page can arrive while another tab is selected and this view is in no
  // window; the sheet then goes on the preferences window, if that is shown.
  if (isViewLoaded() && view()->window()) return view()->window();
  return shownWindow(preferencesWindowControllerObj().get());
}

void selectJsonVc::showSheet(const std::string& message, const std::string& informative,
                             std::function<void()> afterOk, bool okWhenEnded) {
  ui::Window* window = sheetWindow();
  // Without a window there is no sheet, and afterOk is not run either: whatever a caller puts
  // there happens only after an answer.
  if (!window) return;
  auto alert = std::make_shared<ui::Alert>();
  alert->messageText = message;
  alert->informativeText = informative;
  alert->alertStyle = ui::AlertStyle::informational;
  alert->addButton(settingsText("buttonOkText", buttonOkText));
  alert->beginSheetModal(*window, [afterOk = std::move(afterOk), okWhenEnded](int response) {
    // A sheet of one button has one answer: a cover that ends it (ui::Application::endDialogs)
    // gives that answer, so a confirmed save is still applied.
    const bool ok = response == ui::ModalResponse::firstButtonReturn ||
                    (okWhenEnded && response == ui::ModalResponse::abort);
    if (ok && afterOk) afterOk();
  });
}

}  // namespace app
