#pragma once
// Small programs for the driver, harness and tool tests.
//
// formsProgram(): two windows. The front one (FrontWc) holds "saveButton" titled "Save", a disabled
// "Delete", a hidden "Hidden", the editable "nameField", the default button "OK" (Return) and a
// "Relaunch" button (asks for a relaunch and quits). The back one (BackWc), to the right of the
// front one and partly under it, holds "backSave" titled "Save" (clear of the front window),
// "coveredSave" (under the front window) and "Only Back" (an empty frame). Each button prints what
// it did on the console; the field prints "name: <text>" as it changes; the status item's button
// prints "status"; the hot key command-shift-K (key code 40) prints "hot key". A user's close of
// the front window prints "may close? no" and is refused the first time, then prints "may close?
// yes" and closes.
// alertProgram(): asks "Really?" (OK / Cancel) right after the launch and prints "answer <response>".
// sheetProgram(): one window (SheetWc) with the button "behindSheet", which asks "Really?" in an
// application-modal alert and prints "modal <response>", and right after the launch the sheet
// alert "Sure?" (OK / Cancel) on it, printing "sheet <response>"; the status item's button closes
// the window.
// panelProgram(): opens a folder panel (prompt "Pick") right after the launch and at every click of
// the status item's button, and prints "chose <path>" for each chosen path or "cancelled".
#include <memory>
#include <string>
#include <vector>

#include "platform/os/host.h"
#include "platform/os/runloop.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/controller.h"
#include "platform/ui/menu.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"

namespace testprog {

inline void say(const std::string& line) { os::Host::current().console().print(line); }

inline std::shared_ptr<ui::Button> button(ui::View& parent, const std::string& id, const std::string& title,
                                          ui::Rect frame, const std::string& says) {
  auto b = ui::Button::make(title);
  b->setIdentifier(id);
  b->setFrame(frame);
  b->setAction([says](ui::Control&) { say(says); });
  parent.addSubview(b);
  return b;
}

class FrontWc : public ui::WindowController {
 public:
  void windowDidLoad() override {
    ui::Window& w = *window();
    auto content = ui::View::make(ui::Rect(0, 0, 400, 300));
    w.setContentView(content);
    button(*content, "saveButton", "Save", ui::Rect(10, 10, 80, 30), "front save");
    button(*content, "", "Delete", ui::Rect(100, 10, 80, 30), "delete")->setEnabled(false);
    button(*content, "", "Hidden", ui::Rect(190, 10, 80, 30), "hidden")->setHidden(true);
    button(*content, "okButton", "OK", ui::Rect(280, 10, 80, 30), "ok")->setKeyEquivalent("\r");
    auto relaunch = button(*content, "", "Relaunch", ui::Rect(10, 250, 80, 30), "relaunch");
    relaunch->setAction([](ui::Control&) {
      os::Host::current().relaunch();
      ui::Application::shared().terminate();
    });
    auto field = ui::TextField::field();
    field->setIdentifier("nameField");
    field->setFrame(ui::Rect(10, 100, 200, 24));
    field->onTextChange = [](ui::TextField& f) { say("name: " + f.stringValue()); };
    content->addSubview(field);
    // A user's close is refused once, then allowed.
    w.shouldClose = [asked = std::make_shared<int>(0)] {
      say(++*asked == 1 ? "may close? no" : "may close? yes");
      return *asked > 1;
    };
  }
};

class BackWc : public ui::WindowController {
 public:
  void windowDidLoad() override {
    ui::Window& w = *window();
    w.setFrame(ui::Rect(400, 0, 300, 200));
    auto content = ui::View::make(ui::Rect(0, 0, 300, 200));
    w.setContentView(content);
    button(*content, "backSave", "Save", ui::Rect(150, 10, 80, 30), "back save");
    button(*content, "coveredSave", "Covered", ui::Rect(10, 10, 80, 30), "covered save");
    button(*content, "", "Only Back", ui::Rect(), "back only");
  }
};

class FormsDelegate : public ui::ApplicationDelegate {
 public:
  void applicationDidFinishLaunching() override {
    back_ = std::make_shared<BackWc>();
    front_ = std::make_shared<FrontWc>();
    back_->showWindow();
    front_->showWindow();
    ui::Application::shared().statusItem().button().setAction([](ui::Control&) { say("status"); });
    os::Host::current().hotKeys().registerHotKey(40, 0x100 | 0x200, [](os::HotKeyEvent event) {
      if (event == os::HotKeyEvent::pressed) say("hot key");
    });
  }

 private:
  std::shared_ptr<BackWc> back_;
  std::shared_ptr<FrontWc> front_;
};

inline ui::Program formsProgram() {
  return ui::Program{[] {}, [] { return std::make_shared<FormsDelegate>(); }};
}

class AlertDelegate : public ui::ApplicationDelegate {
 public:
  void applicationDidFinishLaunching() override {
    os::DispatchQueue::main().async([] {
      ui::Alert alert;
      alert.messageText = "Really?";
      alert.informativeText = "It cannot be undone.";
      alert.addButton("OK");
      alert.addButton("Cancel");
      int response = alert.runModal();
      say("answer " + std::to_string(response));
    });
  }
};

inline ui::Program alertProgram() {
  return ui::Program{[] {}, [] { return std::make_shared<AlertDelegate>(); }};
}

class SheetWc : public ui::WindowController {
 public:
  void windowDidLoad() override {
    auto content = ui::View::make(ui::Rect(0, 0, 480, 270));
    window()->setContentView(content);
    button(*content, "behindSheet", "Behind", ui::Rect(10, 10, 80, 30), "")->setAction([](ui::Control&) {
      ui::Alert alert;
      alert.messageText = "Really?";
      say("modal " + std::to_string(alert.runModal()));
    });
  }
};

class SheetDelegate : public ui::ApplicationDelegate {
 public:
  void applicationDidFinishLaunching() override {
    wc_ = std::make_shared<SheetWc>();
    wc_->showWindow();
    os::DispatchQueue::main().async([wc = wc_] {
      auto alert = std::make_shared<ui::Alert>();
      alert->messageText = "Sure?";
      alert->addButton("OK");
      alert->addButton("Cancel");
      alert->beginSheetModal(*wc->window(), [](int response) { say("sheet " + std::to_string(response)); });
    });
    ui::Application::shared().statusItem().button().setAction([wc = wc_](ui::Control&) { wc->close(); });
  }

 private:
  std::shared_ptr<SheetWc> wc_;
};

inline ui::Program sheetProgram() {
  return ui::Program{[] {}, [] { return std::make_shared<SheetDelegate>(); }};
}

class PanelDelegate : public ui::ApplicationDelegate {
 public:
  void applicationDidFinishLaunching() override {
    os::DispatchQueue::main().async([] { pick(); });
    ui::Application::shared().statusItem().button().setAction([](ui::Control&) { pick(); });
  }

 private:
  static void pick() {
    auto panel = ui::OpenPanel::make();
    panel->canChooseFiles = false;
    panel->canChooseDirectories = true;
    panel->prompt = "Pick";
    if (panel->runModal() != ui::ModalResponse::ok) {
      say("cancelled");
      return;
    }
    for (const std::string& path : panel->paths()) say("chose " + path);
  }
};

inline ui::Program panelProgram() {
  return ui::Program{[] {}, [] { return std::make_shared<PanelDelegate>(); }};
}

}  // namespace testprog
