#pragma once
// View controllers and window controllers.
//
// Promises:
//  - view() loads the view on first access: loadView() (which calls setView; the default makes
//    an empty View), then viewDidLoad() once.
//  - viewWillAppear / viewDidAppear / viewWillDisappear / viewDidDisappear run each time the
//    controller's view enters or leaves a visible window (see view.h); the host hears of each
//    through ui::backend().viewControllerAppearance.
//  - presentAsSheet shows a controller's view in a sheet window (role "sheet") on this
//    controller's window; dismiss() hides it again and lets it go; cancelSheet() ends it as its
//    Cancel does (dismiss() unless the sheet says otherwise).
//  - window() of a window controller loads on first access: loadWindow() (which calls setWindow;
//    the default makes a standard Window), then windowDidLoad() once. setWindow(nullptr) detaches
//    the window; the controller does not load another.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/responder.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace ui {

class ViewController : public Responder {
 public:
  ViewController() = default;
  ~ViewController() override;

  std::shared_ptr<ViewController> shared_from_this() {
    return std::static_pointer_cast<ViewController>(Responder::shared_from_this());
  }

  // Loads the view when needed.
  const std::shared_ptr<View>& view();
  bool isViewLoaded() const { return static_cast<bool>(view_); }
  // Replaces the view (loadView uses it); the old one is no longer this controller's.
  void setView(std::shared_ptr<View> view);
  // The visible window the view appeared in last (nullptr: not appeared).
  bool isAppeared() const { return appearedIn_ != nullptr; }
  Window* appearedIn() const { return appearedIn_; }

  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear() {}
  virtual void viewDidAppear() {}
  virtual void viewWillDisappear() {}
  virtual void viewDidDisappear() {}

  std::string title;

  // Children (their views are the parent's to place).
  void addChild(std::shared_ptr<ViewController> child);
  void removeFromParent();
  const std::vector<std::shared_ptr<ViewController>>& children() const { return children_; }
  ViewController* parent() const { return parent_; }

  // Sheets.
  void presentAsSheet(std::shared_ptr<ViewController> vc);
  // Dismisses this controller when it is presented; else nothing.
  void dismiss();
  // Ends this controller, presented as a sheet, as its Cancel does, from outside (a cover coming
  // up, Application::endDialogs). By default dismiss(); a sheet whose Cancel does more, or that
  // refuses Cancel while it counts, says so here and ends all the same.
  virtual void cancelSheet() { dismiss(); }
  void dismissViewController(ViewController& vc);
  ViewController* presentingViewController() const { return presenting_; }
  const std::vector<std::shared_ptr<ViewController>>& presentedViewControllers() const { return presented_; }
  // The sheet window this controller is shown in while presented as a sheet.
  Window* sheetWindow() const { return sheetWindow_.get(); }

  Responder* nextResponder() const override;

 private:
  friend struct ViewTree;
  friend class View;
  friend class Window;
  std::shared_ptr<View> view_;
  bool loading_ = false;
  Window* appearedIn_ = nullptr;
  std::vector<std::shared_ptr<ViewController>> children_;
  ViewController* parent_ = nullptr;
  std::vector<std::shared_ptr<ViewController>> presented_;
  ViewController* presenting_ = nullptr;
  std::shared_ptr<Window> sheetWindow_;
};

class WindowController : public Responder, public WindowDelegate {
 public:
  WindowController() = default;
  explicit WindowController(std::shared_ptr<Window> window);
  ~WindowController() override;

  std::shared_ptr<WindowController> shared_from_this() {
    return std::static_pointer_cast<WindowController>(Responder::shared_from_this());
  }

  // Loads the window when needed; nullptr after setWindow(nullptr).
  Window* window();
  const std::shared_ptr<Window>& windowRef();
  bool isWindowLoaded() const { return loaded_; }
  void setWindow(std::shared_ptr<Window> window);

  virtual void loadWindow();
  virtual void windowDidLoad() {}

  // Makes the window visible and front (and key when it can be).
  virtual void showWindow();
  void close();

  std::shared_ptr<ViewController> contentViewController();
  void setContentViewController(std::shared_ptr<ViewController> vc);

  Responder* nextResponder() const override { return nullptr; }

 private:
  std::shared_ptr<Window> window_;
  bool loaded_ = false;
  bool loading_ = false;
};

}  // namespace ui
