/*
 * Shows a document through a shorter frame by moving the document's own frame. The scroll position
 * is the distance from the document's top, while view coordinates grow upwards, so methods convert
 * between the two. Every change of document, size or position ends in place(), which limits the
 * offset and moves the document.
 */
#include "platform/ui/scroll_view.h"

#include <algorithm>

#include "platform/os/runloop.h"

namespace ui {

void ScrollView::setDocumentView(std::shared_ptr<View> document) {
  os::assertMainThread("ScrollView::setDocumentView");
  if (document_ && document_ != document && document_->superview() == this) document_->removeFromSuperview();
  document_ = std::move(document);
  offset_ = 0;
  if (document_) addSubview(document_);
  place();
}

double ScrollView::maxScroll() const {
  if (!document_) return 0;
  return std::max(0.0, document_->frame().height() - frame().height());
}

void ScrollView::scrollTo(double fromTop) {
  os::assertMainThread("ScrollView::scrollTo");
  offset_ = std::clamp(fromTop, 0.0, maxScroll());
  place();
}

// Moves no further than needed. With a 300-point document, a 100-point frame and offset 0, a rect
// from y 50 to 70 has its bottom 250 from the top, so the offset becomes 150. A rect taller than
// the frame is aligned at its top.
void ScrollView::scrollRectToVisible(const Rect& r) {
  if (!document_) return;
  const double docHeight = document_->frame().height();
  const double top = docHeight - r.maxY(), bottom = docHeight - r.minY();
  if (top < offset_ || r.height() > frame().height())
    scrollTo(top);
  else if (bottom > offset_ + frame().height())
    scrollTo(bottom - frame().height());
}

Rect ScrollView::visibleRect() const {
  if (!document_) return bounds();
  const double docHeight = document_->frame().height();
  const double shown = std::min(frame().height(), docHeight);
  return Rect(0, docHeight - offset_ - shown, document_->frame().width(), shown);
}

void ScrollView::setFrame(const Rect& frame) {
  View::setFrame(frame);
  place();
}

void ScrollView::layout() { place(); }

// The document's height may have changed with its content (a table reloaded).
void ScrollView::contentDidChange(View& changed) {
  place();
  View::contentDidChange(changed);
}

void ScrollView::place() {
  if (!document_) return;
  offset_ = std::clamp(offset_, 0.0, maxScroll());
  const Rect d = document_->frame();
  // Offset 0 puts the document's top at the frame's top: heights 100 and 300 give y -200, and a
  // 40-point document sits at y 60.
  const Rect want(0, frame().height() - d.height() + offset_, std::max(0.0, frame().width() - kScrollerWidth),
                  d.height());
  if (!(want == d)) document_->setFrame(want);
}

}  // namespace ui
