#pragma once
// A scroll view: shows a part of one document view, scrolled vertically.
//
// Promises:
//  - The document view is the scroll view's only subview, as wide as the scroll view less the
//    scroller's gutter on the right (kept free for the host's scroll bar); it shows
//    from its top (scrolledFromTop() == 0) until scrolled. The offset is clamped to
//    0...max(0, document height - own height) at every change of either size.
//  - scrollBy / scrollTo take points from the document's top; scrollRectToVisible scrolls the
//    least that shows a rectangle of the document (its top when it is taller than the view).
//  - A wheel or a drag of the host's scroll bar reaches the model as scrollBy.
#include <memory>

#include "platform/ui/view.h"

namespace ui {

class ScrollView : public View {
 public:
  using View::View;
  static std::shared_ptr<ScrollView> make(Rect frame = {}) { return std::make_shared<ScrollView>(frame); }

  static constexpr double kScrollerWidth = 14;

  View* documentView() const { return document_.get(); }
  void setDocumentView(std::shared_ptr<View> document);

  double scrolledFromTop() const { return offset_; }
  double maxScroll() const;
  void scrollTo(double fromTop);
  void scrollBy(double delta) { scrollTo(offset_ + delta); }
  void scrollRectToVisible(const Rect& inDocument);
  // The part of the document shown, in the document's coordinates.
  Rect visibleRect() const;

  void setFrame(const Rect& frame) override;
  void layout() override;
  void contentDidChange(View& changed) override;

 private:
  void place();
  std::shared_ptr<View> document_;
  double offset_ = 0;
};

}  // namespace ui
