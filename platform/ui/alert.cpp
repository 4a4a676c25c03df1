/*
 * Builds and runs alert and open panel windows, while the backend does the waiting and brings back
 * the answer. An alert lays out its content anew at each showing, so its texts, accessory and
 * buttons must be set before it runs. The backend then answers with a button index, which becomes
 * a response code once the window is hidden. An open panel gets paths instead, and its sheet form
 * defers the same modal run to the main queue.
 */
#include "platform/ui/alert.h"

#include <algorithm>

#include "platform/os/runloop.h"
#include "platform/ui/backend.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_metrics.h"

namespace ui {

namespace {
// The usual width, and the least: a short row of buttons never makes the alert narrower.
constexpr double kAlertWidth = 420;
// The widest an alert grows to hold its buttons in a row; beyond, they stand one above the other.
constexpr double kMostAlertWidth = 600;
constexpr double kButtonGap = 8;
constexpr double kMargin = 20;
constexpr double kButtonHeight = 32;
constexpr double kTextSize = 13;
constexpr double kMinTextHeight = 20;

// Leaves two thirds of the free height below the window and one third above, as y grows upward: a
// 150 high window on a 900 high screen gets 500 below and 250 above. With no screen the window
// keeps its origin.
void centerOnFirstScreen(Window& w) {
  auto screens = backend().screens();
  if (screens.empty()) return;
  const Rect& s = screens.front().frame;
  const Rect& f = w.frame();
  w.setFrameOrigin(
      Point{s.minX() + (s.width() - f.width()) / 2, s.minY() + (s.height() - f.height()) * 2 / 3});
}
}  // namespace

// ---- Alert ----

Alert::Alert() {
  window_ = std::make_shared<Window>(Rect(0, 0, kAlertWidth, 150), StyleMask::titled);
  window_->setRole("alert");
  window_->setLevelKey(WindowLevelKey::modalPanel);
}

// A visible window is also held by the application, so dropping window_ alone would leave it on
// screen with button actions that point at a destroyed alert.
Alert::~Alert() {
  if (window_ && window_->isVisible()) window_->orderOut();
}

// The reference stays valid when more buttons are added, since buttons_ holds pointers. A first
// button titled "Cancel" gets Return, not Escape, because its position is tested before its title.
Button& Alert::addButton(const std::string& title) {
  os::assertMainThread("Alert::addButton");
  size_t index = buttons_.size();
  auto b = Button::make(title);
  b->setIdentifier("button" + std::to_string(index));
  if (index == 0)
    b->setKeyEquivalent("\r");
  else if (title == "Cancel")
    b->setKeyEquivalent("\x1b");
  // The click only records the index. It neither hides the alert nor ends the run; the response
  // comes from the index the backend returns.
  b->setAction([this, index](Control&) { chosen_ = static_cast<int>(index); });
  buttons_.push_back(b);
  return *b;
}

std::vector<std::string> Alert::buttonTitles() const {
  std::vector<std::string> t;
  for (auto& b : buttons_) t.push_back(b->title());
  return t;
}

void Alert::show(Window* parent) {
  if (buttons_.empty()) addButton("OK");
  chosen_.reset();
  // The content a renderer shows: texts above, each as tall as it wraps, buttons in a row at the
  // bottom, right to left, the alert widened to hold them; one above the other (the first lowest)
  // where even the widest alert cannot.
  std::vector<double> widths;
  // Both margins, less the one gap too many that the loop adds. Two buttons of 80 give 32 + 88 +
  // 88 = 208, which is 20 + 80 + 8 + 80 + 20.
  double row = 2 * kMargin - kButtonGap;
  for (auto& b : buttons_) {
    // Room for the title and a renderer's padding on either side.
    widths.push_back(std::max(80.0, estimatedTextWidth(b->title(), kTextSize) + 44));
    row += widths.back() + kButtonGap;
  }
  const double width = std::clamp(row, kAlertWidth, kMostAlertWidth);
  const bool stacked = row > kMostAlertWidth;
  const double textWidth = width - 2 * kMargin;
  auto message = TextField::label(messageText);
  message->setIdentifier("messageText");
  message->setFont(Font::boldSystem(kTextSize));
  auto info = TextField::label(informativeText);
  info->setIdentifier("informativeText");
  info->setFont(Font::system(kTextSize));
  const double messageHeight =
      std::max(kMinTextHeight, estimatedTextHeight(messageText, kTextSize, textWidth));
  const double infoHeight =
      informativeText.empty() ? 0 : estimatedTextHeight(informativeText, kTextSize, textWidth);
  const double rows = stacked ? static_cast<double>(buttons_.size()) : 1;
  // The lower edge of whatever stands above the buttons: 64 for a single row, 20 + 96 + 16 + 12 =
  // 144 for three stacked buttons.
  double y = kMargin + rows * kButtonHeight + (rows - 1) * kButtonGap + 12;
  double accessoryHeight = accessoryView ? accessoryView->frame().height() : 0;
  // Must add up the same parts and gaps as the placing of the views below, or the message misses
  // the top margin. One row, no accessory, info 32 and message 20 give 64 + 32 + 6 + 20 + 20 =
  // 142; the message then stands at 102 and ends at 122, 20 below the top.
  double height = y + (accessoryView ? accessoryHeight + 8 : 0) + infoHeight + (infoHeight > 0 ? 6 : 0) +
                  messageHeight + kMargin;
  auto content = std::make_shared<View>(Rect(0, 0, width, height));
  content->setIdentifier("alert");
  double x = width - kMargin;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    // Matters only when stacked: a title wider than the widest alert is cut to 560, while buttons
    // that fit in a row are already narrower than that.
    const double w = std::min(widths[i], textWidth);
    if (stacked) {
      buttons_[i]->setFrame(Rect(width - kMargin - w,
                                 kMargin + static_cast<double>(i) * (kButtonHeight + kButtonGap), w,
                                 kButtonHeight));
    } else {
      x -= w;
      buttons_[i]->setFrame(Rect(x, kMargin, w, kButtonHeight));
      x -= kButtonGap;
    }
  }
  if (accessoryView) {
    accessoryView->setFrameOrigin(Point{kMargin, y});
    y += accessoryHeight + 8;
  }
  info->setFrame(Rect(kMargin, y, textWidth, infoHeight));
  if (infoHeight > 0) y += infoHeight + 6;
  message->setFrame(Rect(kMargin, y, textWidth, messageHeight));
  content->addSubview(message);
  content->addSubview(info);
  if (accessoryView) content->addSubview(accessoryView);
  for (auto& b : buttons_) content->addSubview(b);
  // The size must be set before the window is centred, as centring reads the frame.
  window_->setFrame(Rect(0, 0, width, height));
  window_->setContentView(content);
  running_ = true;
  if (parent) {
    parent->beginSheet(*window_);
  } else {
    centerOnFirstScreen(*window_);
    window_->makeKeyAndOrderFront();
  }
}

void Alert::hide() {
  running_ = false;
  if (Window* parent = window_->sheetParent())
    parent->endSheet(*window_);
  else
    window_->orderOut();
}

namespace {
// Turns the backend's index into the public code: 0 gives 1000, 2 gives 1002, and a negative
// index, for no button, gives -1001.
int responseFor(int buttonIndex) {
  return buttonIndex < 0 ? ModalResponse::abort : ModalResponse::firstButtonReturn + buttonIndex;
}
}  // namespace

int Alert::runModal() {
  os::assertMainThread("Alert::runModal");
  if (running_) return ModalResponse::cancel;
  show(nullptr);
  int index = backend().runModalAlert(*this);
  hide();
  return responseFor(index);
}

void Alert::beginSheetModal(Window& parent, std::function<void(int response)> completion) {
  os::assertMainThread("Alert::beginSheetModal");
  if (running_) return;
  show(&parent);
  // Null when no std::shared_ptr owns the alert; its owner must then keep it alive until the
  // backend answers, as the callback uses this.
  std::shared_ptr<Alert> self = weak_from_this().lock();
  backend().beginSheetAlert(*this, parent, [this, self, completion = std::move(completion)](int index) {
    // Hidden before the completion runs, so the completion finds isRunning() false and may show
    // the alert again.
    hide();
    if (completion) completion(responseFor(index));
  });
}

// ---- OpenPanel ----

OpenPanel::OpenPanel() {
  window_ = std::make_shared<Panel>(Rect(0, 0, 640, 420), StyleMask::titled | StyleMask::resizable);
  window_->setLevelKey(WindowLevelKey::modalPanel);
}

OpenPanel::~OpenPanel() {
  if (window_ && window_->isVisible()) window_->orderOut();
}

int OpenPanel::runModal() {
  os::assertMainThread("OpenPanel::runModal");
  paths_.clear();
  // Already visible when it comes from beginSheetModal(), and then it stays where its parent
  // placed it.
  if (!window_->isVisible()) {
    centerOnFirstScreen(*window_);
    window_->makeKeyAndOrderFront();
  }
  auto chosen = backend().runModalPanel(*this);
  if (Window* parent = window_->sheetParent())
    parent->endSheet(*window_);
  else
    window_->orderOut();
  // No value means cancelled, and paths_ stays empty from the clearing above, so an earlier choice
  // never shows through.
  if (!chosen) return ModalResponse::cancel;
  paths_ = std::move(*chosen);
  return ModalResponse::ok;
}

void OpenPanel::beginSheetModal(Window& parent, std::function<void(int response)> completion) {
  os::assertMainThread("OpenPanel::beginSheetModal");
  parent.beginSheet(*window_);
  std::shared_ptr<OpenPanel> self = weak_from_this().lock();
  // Runs through the host after the call returns, as a sheet does not block its caller.
  os::DispatchQueue::main().async([this, self, completion = std::move(completion)] {
    // Ended before its turn came (Application::endDialogs): cancelled, never shown again.
    if (!window_->isVisible()) {
      paths_.clear();
      if (completion) completion(ModalResponse::cancel);
      return;
    }
    int r = runModal();
    if (completion) completion(r);
  });
}

std::vector<os::Url> OpenPanel::urls() const {
  std::vector<os::Url> out;
  for (auto& p : paths_) out.push_back(os::Url::fileUrl(p));
  return out;
}

}  // namespace ui
