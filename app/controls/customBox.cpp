#include "app/controls/customBox.h"

#include <nlohmann/json.hpp>

#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "platform/ui/alert.h"
#include "platform/ui/color.h"

namespace app {

namespace {

bool isOn(const focusTypeEntry& entry) {
  auto it = entry.find("isOn");
  return it != entry.end() && it->second.asBool() == true;
}

std::string alreadyRunningMessage() {
  std::string text = customBox::focusAlreadyRunningText;
  if (!configjson.is_object()) return text;
  auto section = configjson.find("focusInfo");
  if (section == configjson.end() || !section->is_object()) return text;
  auto value = section->find("focusAlreadyRunningText");
  if (value != section->end() && value->is_string()) text = value->get<std::string>();
  return text;
}

}  // namespace

std::shared_ptr<customBox> customBox::make(ui::Rect frame) {
  auto box = std::make_shared<customBox>(frame);
  box->awakeFromNib();
  return box;
}

void customBox::awakeFromNib() { addTrackingArea(trackingOptions, bounds()); }

void customBox::mouseEntered(const ui::Event& e) {
  // Not owned by a std::shared_ptr: highlighted, but not remembered.
  auto self = std::static_pointer_cast<customBox>(weakSelf().lock());
  ui::Box::mouseEntered(e);
  if (auto previous = currentHoverBox.lock(); previous && previous != self)
    previous->setFillColor(ui::Color::clear());
  setFillColor(ui::Color::quaternaryLabel());
  if (self) currentHoverBox = self;
}

void customBox::mouseExited(const ui::Event& e) {
  auto keep = weakSelf().lock();
  ui::Box::mouseExited(e);
  setFillColor(ui::Color::clear());
}

void customBox::mouseDown(const ui::Event& e) {
  if (!isTableView) ui::Box::mouseDown(e);
}

void customBox::mouseUp(const ui::Event& e) {
  auto keep = weakSelf().lock();
  ui::Box::mouseUp(e);
  if (isTableView) focusRowClicked();
}

void customBox::focusRowClicked() {
  // The list may have shrunk since the menu drew this row.
  if (tagValue < 0 || static_cast<uint64_t>(tagValue) >= arrFocusType.size()) return;
  const auto index = static_cast<size_t>(tagValue);
  if (isOn(arrFocusType[index])) {
    showAbortingFocusModeVc();
    return;
  }
  for (const auto& entry : arrFocusType) {
    if (!isOn(entry)) continue;
    auto alert = std::make_shared<ui::Alert>();
    alert->messageText = alreadyRunningMessage();
    alert->runModal();
    return;
  }
  std::string name;
  auto it = arrFocusType[index].find("name");
  if (it != arrFocusType[index].end())
    if (const std::string* s = it->second.asString()) name = *s;
  showStartingFocusMode(tagValue, name);
}

}  // namespace app
