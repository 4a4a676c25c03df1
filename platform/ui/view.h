#pragma once
// Views, their layers, tracking areas and layout constraints.
//
// Promises:
//  - Views are owned by std::shared_ptr (make them with std::make_shared or View::make); a view
//    holds its subviews, ordered back to front, and knows its superview and window.
//  - addSubview of a view that already has a superview moves it (out of its old parent, even in
//    another window); re-adding it to the same parent puts it in front (last). Moving a view out
//    of a parent drops the active constraints that tie its subtree to views outside it.
//  - A view controller's viewWillAppear / viewDidAppear / viewWillDisappear / viewDidDisappear run
//    each time its root view enters or leaves a visible window: by addSubview, removeFromSuperview,
//    a content view change or the window's visibility. Hidden views do not matter for that.
//  - Frames are in the superview's coordinates, origin bottom-left; hitTest takes a point in the
//    superview's coordinates (the window's content coordinates for a content view).
//  - Layout has no solver: layoutSubtreeIfNeeded() applies each view's equal-to constraints with
//    constants against its superview or siblings (edges, centres, width, height), parents first.
//  - A view that blocks the views behind it (a password gate laid over a screen) makes, while it
//    is not hidden, every view behind it in its superview, with their subtrees, unusable: no key
//    equivalent, keyboard focus or key reaches them (a presenter gives them no focus either).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/responder.h"

namespace ui {

class Event;
class Menu;
class View;
class ViewController;
class Window;

// Layer properties of a layer-backed view; defaults as the platform's layers have them.
struct Layer {
  std::optional<Color> backgroundColor;
  double borderWidth = 0;
  Color borderColor = Color::black();
  double cornerRadius = 0;
  bool masksToBounds = false;
  Color shadowColor = Color::black();
  double shadowOpacity = 0;
  Size shadowOffset{0, -3};
  double shadowRadius = 3;
};

namespace TrackingOptions {
inline constexpr uint64_t mouseEnteredAndExited = 0x01;
inline constexpr uint64_t mouseMoved = 0x02;
inline constexpr uint64_t cursorUpdate = 0x04;
inline constexpr uint64_t activeWhenFirstResponder = 0x10;
inline constexpr uint64_t activeInKeyWindow = 0x20;
inline constexpr uint64_t activeInActiveApp = 0x40;
inline constexpr uint64_t activeAlways = 0x80;
inline constexpr uint64_t assumeInside = 0x100;
inline constexpr uint64_t inVisibleRect = 0x200;
inline constexpr uint64_t enabledDuringMouseDrag = 0x400;
}  // namespace TrackingOptions

// Delivers mouseEntered / mouseExited to its owner while the pointer crosses `rect` (the
// owner's bounds when inVisibleRect is set), in the owner's coordinates.
struct TrackingArea {
  uint64_t options = 0;
  Rect rect;
  std::weak_ptr<View> owner;
  // The rectangle in the owner's window content coordinates (empty when the owner has none).
  Rect rectInWindow() const;
};

// Raw values as the platform numbers them.
enum class LayoutAttribute {
  notAnAttribute = 0,
  left = 1,
  right = 2,
  top = 3,
  bottom = 4,
  leading = 5,
  trailing = 6,
  width = 7,
  height = 8,
  centerX = 9,
  centerY = 10,
};

// first.attribute = second.attribute * multiplier + constant (equal-to only). A constraint with
// no second item (width or height) sets a size. Items are held weakly.
class Constraint : public std::enable_shared_from_this<Constraint> {
 public:
  static std::shared_ptr<Constraint> make(View& first, LayoutAttribute firstAttribute, View* second,
                                          LayoutAttribute secondAttribute, double constant = 0,
                                          double multiplier = 1);
  // first.attribute = constant (width or height).
  static std::shared_ptr<Constraint> constantSize(View& first, LayoutAttribute attribute, double constant);
  static void activate(const std::vector<std::shared_ptr<Constraint>>& constraints);
  static void deactivate(const std::vector<std::shared_ptr<Constraint>>& constraints);

  double constant() const { return constant_; }
  void setConstant(double c);
  double multiplier() const { return multiplier_; }
  bool isActive() const { return active_; }
  // Activating a constraint whose items are gone does nothing.
  void setActive(bool active);

  std::shared_ptr<View> firstItem() const { return first_.lock(); }
  std::shared_ptr<View> secondItem() const { return second_.lock(); }
  LayoutAttribute firstAttribute() const { return firstAttr_; }
  LayoutAttribute secondAttribute() const { return secondAttr_; }
  bool hasSecondItem() const { return hasSecond_; }

  std::string identifier;

  Constraint(std::weak_ptr<View> first, LayoutAttribute fa, std::weak_ptr<View> second, bool hasSecond,
             LayoutAttribute sa, double constant, double multiplier);

 private:
  std::weak_ptr<View> first_, second_;
  LayoutAttribute firstAttr_, secondAttr_;
  bool hasSecond_;
  double constant_, multiplier_;
  bool active_ = false;
};

class View : public Responder {
 public:
  View() = default;
  explicit View(Rect frame) : frame_(frame) {}
  ~View() override;

  static std::shared_ptr<View> make(Rect frame = {}) { return std::make_shared<View>(frame); }

  std::shared_ptr<View> shared_from_this() {
    return std::static_pointer_cast<View>(Responder::shared_from_this());
  }
  std::weak_ptr<View> weakSelf() {
    return std::static_pointer_cast<View>(Responder::weak_from_this().lock());
  }

  // Geometry.
  const Rect& frame() const { return frame_; }
  virtual void setFrame(const Rect& frame);
  void setFrameSize(Size size) { setFrame(Rect(frame_.origin.x, frame_.origin.y, size.width, size.height)); }
  void setFrameOrigin(Point p) { setFrame(Rect(p.x, p.y, frame_.size.width, frame_.size.height)); }
  Rect bounds() const { return Rect(0, 0, frame_.size.width, frame_.size.height); }
  // This view's frame / a local point in its window's content coordinates.
  Rect frameInWindow() const;
  Point convertToWindow(Point local) const;
  Point convertFromWindow(Point inWindow) const;

  // Visibility and identity.
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  bool isHiddenOrHasHiddenAncestor() const;
  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string id);
  const std::string& toolTip() const { return toolTip_; }
  void setToolTip(std::string tip);
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  // The text a snapshot shows: a title or a string value; empty for plain views.
  virtual std::string displayText() const { return {}; }
  bool blocksViewsBehind() const { return blocksViewsBehind_; }
  void setBlocksViewsBehind(bool blocks) { blocksViewsBehind_ = blocks; }
  // The view blocking this one: a visible blocking sibling in front of this view or of one of its
  // ancestors (nullptr when none).
  const View* blockedBy() const;

  // The tree.
  View* superview() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  Window* window() const { return window_; }
  // Moves `sub` here, in front. Adding a view to itself or into its own subtree is ignored.
  void addSubview(std::shared_ptr<View> sub);
  // Moves `sub` here, just in front of (above) or behind (below) `relativeTo` (a subview here;
  // otherwise in front / at the back).
  enum class Order { below = -1, above = 1 };
  void addSubview(std::shared_ptr<View> sub, Order order, const View* relativeTo);
  void removeFromSuperview();
  void removeAllSubviews();
  bool isDescendantOf(const View& ancestor) const;
  // Depth-first, this view first.
  View* findView(const std::string& identifier);
  // The controller whose root view this is (nullptr when none).
  ViewController* viewController() const { return controller_; }

  // Events. hitTest returns the deepest visible view under the point (in the superview's
  // coordinates), nullptr when none; an override returning nullptr lets clicks fall through.
  virtual View* hitTest(Point pointInSuperview);
  Responder* nextResponder() const override;
  // Key equivalents go down the tree, front subviews first; true when handled.
  virtual bool performKeyEquivalent(const Event& e);
  // Opens the view's context menu when it has one, else passes the event on.
  void rightMouseDown(const Event& e) override;
  std::shared_ptr<Menu> menu() const { return menu_; }
  void setMenu(std::shared_ptr<Menu> m) { menu_ = std::move(m); }
  // Touch input flag; mouse clicks do not depend on it.
  bool acceptsTouchEvents = false;

  // Called after the view's window changed (also to none).
  virtual void viewDidMoveToWindow() {}
  virtual void viewDidMoveToSuperview() {}

  // Tracking areas; updateTrackingAreas runs when the view enters a window and when its size
  // changes in one.
  std::shared_ptr<TrackingArea> addTrackingArea(uint64_t options, Rect rect = {});
  void addTrackingArea(std::shared_ptr<TrackingArea> area);
  void removeTrackingArea(const std::shared_ptr<TrackingArea>& area);
  const std::vector<std::shared_ptr<TrackingArea>>& trackingAreas() const { return trackingAreas_; }
  virtual void updateTrackingAreas() {}

  // Layer backing.
  bool wantsLayer() const { return layer_.has_value(); }
  void setWantsLayer(bool wants);
  // nullptr unless the view wants a layer.
  Layer* layer() { return layer_ ? &*layer_ : nullptr; }
  const Layer* layer() const { return layer_ ? &*layer_ : nullptr; }
  // Makes the view layer-backed and sets (or with nullopt clears) its layer's background.
  void setBackgroundColor(std::optional<Color> color);

  // Constraints.
  bool translatesAutoresizingMaskIntoConstraints() const { return translatesAutoresizing_; }
  void setTranslatesAutoresizingMaskIntoConstraints(bool on) { translatesAutoresizing_ = on; }
  // The active constraints with this view as an item.
  const std::vector<std::shared_ptr<Constraint>>& constraints() const { return constraints_; }
  void addConstraints(const std::vector<std::shared_ptr<Constraint>>& cs) { Constraint::activate(cs); }
  void removeConstraints(const std::vector<std::shared_ptr<Constraint>>& cs) { Constraint::deactivate(cs); }
  // Applies the constraints of this view's subtree (this view's own against its superview too).
  void layoutSubtreeIfNeeded();
  virtual void layout() {}
  // The size the content asks for; -1 means no intrinsic size in that direction.
  virtual Size intrinsicContentSize() const { return Size{-1, -1}; }
  // Told when a view of this subtree changed what it shows (text, title, image, visibility), so a
  // view that lays out by content can do it again; by default passes it up to the superview.
  virtual void contentDidChange(View& changed);

  // Tells the superview chain that this view's content changed (see contentDidChange).
  void announceContentChange() {
    if (superview_) superview_->contentDidChange(*this);
  }

  // Animations apply model values at once, so the animator is the view itself.
  View& animator() { return *this; }

 private:
  friend class Constraint;
  friend class ViewController;
  friend class Window;
  friend struct ViewTree;
  Rect frame_;
  bool hidden_ = false;
  bool blocksViewsBehind_ = false;
  std::string identifier_;
  std::string toolTip_;
  int tag_ = 0;
  View* superview_ = nullptr;
  Window* window_ = nullptr;
  ViewController* controller_ = nullptr;
  std::vector<std::shared_ptr<View>> subviews_;
  std::vector<std::shared_ptr<TrackingArea>> trackingAreas_;
  std::optional<Layer> layer_;
  bool translatesAutoresizing_ = true;
  std::vector<std::shared_ptr<Constraint>> constraints_;
  std::shared_ptr<Menu> menu_;
};

// Pins sub's top, bottom, leading and trailing edges to `container` (constant 0, active), turns
// off sub's autoresizing translation and sets its frame to the container's bounds. Returns the
// constraints in that order. Does not add sub to container.
std::vector<std::shared_ptr<Constraint>> pinToEdges(View& container, View& sub);

}  // namespace ui
