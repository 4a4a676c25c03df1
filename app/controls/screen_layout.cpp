#include "app/controls/screen_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/os/host.h"
#include "platform/os/runloop.h"
#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/image_view.h"
#include "platform/ui/popup.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/text_role.h"
#include "platform/ui/text_view.h"
#include "platform/ui/web_view.h"

namespace app {

namespace {

constexpr double kDesignLines = 1080;
constexpr double kLineHeight = 1.3;  // of the font size, as the text estimate has it

void setFontIfChanged(ui::Control& c, const ui::Font& f) {
  if (!(c.font() == f)) c.setFont(f);
}

void setFrameIfChanged(ui::View& v, const ui::Rect& f) {
  if (!(v.frame() == f)) v.setFrame(f);
}

// A label the column places on its own line is centred, unless its attributes say otherwise.
bool wantsCentring(const ui::TextField& field, bool inRow) {
  return !inRow && !field.hasAttributedStringValue() && field.alignment() != ui::TextAlignment::center;
}

// Labels side by side whose texts face each other (the first aligned right, the last left) are
// the pieces of one sentence.
bool readsAsOneLine(const std::vector<ui::View*>& row) {
  if (row.size() < 2) return false;
  for (ui::View* v : row) {
    auto* field = dynamic_cast<ui::TextField*>(v);
    if (!field || field->isEditable()) return false;
  }
  return static_cast<ui::TextField*>(row.front())->alignment() == ui::TextAlignment::right &&
         static_cast<ui::TextField*>(row.back())->alignment() == ui::TextAlignment::left;
}

}  // namespace

ScreenMetrics ScreenMetrics::forHeight(double height) {
  const double k = std::max(0.65, height / kDesignLines);
  ScreenMetrics m;
  m.scale = k;
  for (double* d : {&m.title, &m.subtitle, &m.timer, &m.body, &m.button, &m.buttonHeight, &m.buttonWidth,
                    &m.buttonPadding, &m.field, &m.fieldWidth, &m.popUpWidth, &m.rowHeight, &m.imageScale,
                    &m.videoWidth, &m.spacing, &m.columnWidth, &m.margin})
    *d = *d * k;
  for (double* d : {&m.title, &m.subtitle, &m.timer, &m.body, &m.button, &m.field}) *d = std::round(*d);
  return m;
}

double ScreenMetrics::textHeight(const std::string& text, double fontSize, double width) {
  return ui::estimatedTextHeight(text, fontSize, width);
}

double ScreenMetrics::textWidth(const std::string& text, double fontSize) {
  return ui::estimatedTextWidth(text, fontSize);
}

void ScreenColumn::setPreferredHeight(const ui::View& view, std::function<double()> height) {
  preferred_[&view] = std::move(height);
}

struct ScreenColumn::Placer {
  ScreenColumn& column;
  ScreenMetrics m;
  double flex = 1;         // how far images and videos are shrunk to make the column fit
  bool hiddenToo = false;  // measures the column as if every view in it showed
  double tallerThan = 0;   // the next stack's height, when larger than what it holds

  ui::Rect designOf(const ui::View& v) const {
    auto it = column.design_.find(&v);
    return it == column.design_.end() ? v.frame() : it->second;
  }

  ui::Font textFont(const ui::View& v) const {
    switch (ui::textRoleOf(v)) {
      case ui::TextRole::subtitle:
        return ui::Font::system(m.subtitle);
      case ui::TextRole::title:
        return ui::Font::boldSystem(m.title);
      case ui::TextRole::timer:
        return ui::Font::boldSystem(m.timer);
      default:
        return ui::Font::system(m.body);
    }
  }

  // The texts of a list's rows read as body text, centred like the rest of the screen; a text
  // being typed reads as body text too.
  void bodyFonts(ui::View& v) {
    if (auto* field = dynamic_cast<ui::TextField*>(&v)) {
      setFontIfChanged(*field, ui::Font::system(m.body));
      if (field->alignment() != ui::TextAlignment::center) field->setAlignment(ui::TextAlignment::center);
    }
    if (auto* typed = dynamic_cast<ui::TextView*>(&v)) setFontIfChanged(*typed, ui::Font::system(m.body));
    for (const auto& s : v.subviews()) bodyFonts(*s);
  }

  // `inRow`: the view stands beside others in its row, so a text keeps its own alignment;
  // `textWide`: a label as wide as its text, within maxWidth.
  ui::Size measure(ui::View& v, double maxWidth, bool inRow = false, bool textWide = false) {
    const ui::Rect design = designOf(v);
    const double scale = m.imageScale * flex;
    if (auto it = column.ownLayouts_.find(&v); it != column.ownLayouts_.end()) {
      setFrameIfChanged(v, ui::Rect(v.frame().minX(), v.frame().minY(), maxWidth, v.frame().height()));
      return ui::Size{maxWidth, std::ceil(it->second(v, maxWidth, m))};
    }
    if (auto* field = dynamic_cast<ui::TextField*>(&v)) {
      if (field->isEditable()) {
        setFontIfChanged(*field, ui::Font::system(m.field));
        return ui::Size{std::min(maxWidth, std::max(m.fieldWidth, design.width() * m.imageScale)),
                        std::ceil(m.field * kLineHeight + 16)};
      }
      const ui::Font font = textFont(v);
      setFontIfChanged(*field, font);
      if (wantsCentring(*field, inRow)) field->setAlignment(ui::TextAlignment::center);
      if (field->maximumNumberOfLines == 1) field->maximumNumberOfLines = 0;
      const double textWidth = textWide ? ScreenMetrics::textWidth(field->displayText(), font.size) : 0;
      const double width = textWide ? std::min(maxWidth, textWidth) : maxWidth;
      const double height = ScreenMetrics::textHeight(field->displayText(), font.size, width);
      ScreenColumn::MeasuredLabel& label = column.labels_[&v];
      label.font = font;
      label.hidden = v.isHidden();
      label.measures.push_back({maxWidth, inRow, height, textWidth});
      return ui::Size{width, height};
    }
    if (auto* popUp = dynamic_cast<ui::PopUpButton*>(&v)) {
      setFontIfChanged(*popUp, ui::Font::system(m.body));
      // Wide enough for its widest item, whichever is chosen, beside the arrow.
      double widest = 0;
      for (const std::string& title : popUp->itemTitles())
        widest = std::max(widest, ScreenMetrics::textWidth(title, m.body) + m.buttonPadding);
      return ui::Size{std::min(maxWidth, std::max(m.popUpWidth, widest)),
                      std::ceil(m.body * kLineHeight + 22)};
    }
    if (auto* button = dynamic_cast<ui::Button*>(&v)) {
      const ui::Font font = ui::Font::system(m.button);
      setFontIfChanged(*button, font);
      const std::string title = button->displayText();
      const double wanted = ScreenMetrics::textWidth(title, font.size) + m.buttonPadding;
      const double width = std::min(maxWidth, std::max(m.buttonWidth, wanted));
      double height = m.buttonHeight;
      if (wanted > width) {
        button->wraps = true;
        height = std::max(height, ScreenMetrics::textHeight(title, font.size, width - m.buttonPadding) + 28);
      }
      return ui::Size{width, height};
    }
    if (auto* scroll = dynamic_cast<ui::ScrollView*>(&v)) {
      ui::View* document = scroll->documentView();
      if (!document) return ui::Size{maxWidth, 0};
      if (auto* table = dynamic_cast<ui::TableView*>(document)) table->rowHeight = m.rowHeight;
      bodyFonts(*document);
      setFrameIfChanged(*document, ui::Rect(0, 0, maxWidth, document->frame().height()));
      document->layoutSubtreeIfNeeded();
      return ui::Size{maxWidth, std::min(document->frame().height(), m.rowHeight * m.listRows)};
    }
    if (auto* typed = dynamic_cast<ui::TextView*>(&v)) {
      setFontIfChanged(*typed, ui::Font::system(m.body));
      return ui::Size{
          maxWidth, std::max(std::ceil(design.height() * m.imageScale), std::ceil(3 * m.body * kLineHeight))};
    }
    if (dynamic_cast<ui::WebView*>(&v)) {
      const double width = std::min(maxWidth, m.videoWidth * flex);
      return ui::Size{std::floor(width), std::floor(width * 9 / 16)};
    }
    if (auto* image = dynamic_cast<ui::ImageView*>(&v)) {
      // Never below the image's own pixels: a small display shrinks it only to fit its view.
      image->imageMagnification = std::max(1.0, m.scale);
      double height = design.height();
      if (auto it = column.preferred_.find(&v); it != column.preferred_.end()) height = it->second();
      const double aspect = design.height() > 0 ? design.width() / design.height() : 1;
      double h = height * scale, w = h * aspect;
      if (w > maxWidth) {
        w = maxWidth;
        h = aspect > 0 ? w / aspect : h;
      }
      return ui::Size{std::floor(w), std::floor(h)};
    }
    if (!v.subviews().empty() && !dynamic_cast<ui::Control*>(&v)) return stack(v, maxWidth);
    return ui::Size{std::min(maxWidth, design.width() * scale), design.height() * scale};
  }

  // The views that take turns with `v` in one place, `v` among them; empty when it takes none.
  const std::vector<const ui::View*>* turnsOf(const ui::View& v) const {
    for (const auto& turns : column.turns_)
      if (std::find(turns.begin(), turns.end(), &v) != turns.end()) return &turns;
    return nullptr;
  }

  // Lays the visible subviews of `container` out as a column `width` wide; returns its size.
  ui::Size stack(ui::View& container, double width) {
    const double fill = tallerThan;  // this stack's own; the stacks inside it fill no more
    tallerThan = 0;
    std::vector<ui::View*> items;
    std::vector<const std::vector<const ui::View*>*> placedTurns;
    for (const auto& s : container.subviews()) {
      // One place for views that take turns: the first of them that is a subview holds it.
      if (const auto* turns = turnsOf(*s)) {
        if (std::find(placedTurns.begin(), placedTurns.end(), turns) != placedTurns.end()) continue;
        placedTurns.push_back(turns);
        items.push_back(s.get());
        continue;
      }
      if (hiddenToo || !s->isHidden()) items.push_back(s.get());
    }
    std::stable_sort(items.begin(), items.end(),
                     [&](ui::View* a, ui::View* b) { return designOf(*a).maxY() > designOf(*b).maxY(); });
    std::vector<std::vector<ui::View*>> rows;
    for (ui::View* v : items) {
      const ui::Rect d = designOf(*v);
      if (!rows.empty()) {
        const ui::Rect r = designOf(*rows.back().front());
        if (std::abs(r.minY() - d.minY()) < 3 && std::abs(r.height() - d.height()) < 3) {
          rows.back().push_back(v);
          continue;
        }
      }
      rows.push_back({v});
    }
    for (auto& row : rows)
      std::stable_sort(row.begin(), row.end(),
                       [&](ui::View* a, ui::View* b) { return designOf(*a).minX() < designOf(*b).minX(); });
    struct Placed {
      std::vector<ui::Size> sizes;
      double width = 0, height = 0;
      double gap = 0;  // between the views of the row
    };
    std::vector<Placed> placed;
    double total = 0;
    for (const auto& row : rows) {
      Placed p;
      const bool sentence = readsAsOneLine(row);
      p.gap = sentence ? ScreenMetrics::textWidth(" ", textFont(*row.front()).size) : m.spacing;
      const double n = static_cast<double>(row.size());
      double each = (width - p.gap * (n - 1)) / n;
      // A sentence that fits the column stands on one line; a longer one wraps in equal shares.
      if (sentence) {
        double line = p.gap * (n - 1);
        for (ui::View* v : row) line += ScreenMetrics::textWidth(v->displayText(), textFont(*v).size);
        if (line <= width) each = width;
      }
      for (ui::View* v : row) {
        ui::Size s = turnsOf(*v) ? measureTurns(container, *turnsOf(*v), each)
                                 : measure(*v, each, row.size() > 1, sentence);
        s.width = std::ceil(s.width);
        s.height = std::ceil(s.height);
        p.sizes.push_back(s);
        p.width += s.width;
        p.height = std::max(p.height, s.height);
      }
      p.width += p.gap * (n - 1);
      if (p.height <= 0) p.height = 0;
      total += p.height;
      placed.push_back(std::move(p));
    }
    int shownRows = 0;
    for (const auto& p : placed) shownRows += p.height > 0;
    total += m.spacing * std::max(0, shownRows - 1);
    total = std::ceil(total);

    // A column taller than what shows (room kept for all it may show) fills from its top.
    double top = std::max(total, fill);
    for (size_t r = 0; r < rows.size(); ++r) {
      const Placed& p = placed[r];
      double x = (width - p.width) / 2;
      for (size_t i = 0; i < rows[r].size(); ++i) {
        const ui::Size s = p.sizes[i];
        if (const auto* turns = turnsOf(*rows[r][i])) {
          placeTurns(container, *turns, ui::Rect(x, top - p.height, s.width, p.height));
        } else {
          setFrameIfChanged(*rows[r][i],
                            ui::Rect(x, top - p.height + (p.height - s.height) / 2, s.width, s.height));
        }
        x += s.width + p.gap;
      }
      if (p.height > 0) top -= p.height + m.spacing;
    }
    return ui::Size{width, total};
  }

  // The room of the tallest of the views taking turns, shown or not.
  ui::Size measureTurns(ui::View& container, const std::vector<const ui::View*>& turns, double maxWidth) {
    ui::Size room{0, 0};
    for (const auto& s : container.subviews()) {
      if (std::find(turns.begin(), turns.end(), s.get()) == turns.end()) continue;
      const ui::Size size = measure(*s, maxWidth);
      room.width = std::max(room.width, size.width);
      room.height = std::max(room.height, size.height);
    }
    return room;
  }

  // Each of them at the top of their room, centred across it.
  void placeTurns(ui::View& container, const std::vector<const ui::View*>& turns, const ui::Rect& room) {
    for (const auto& s : container.subviews()) {
      if (std::find(turns.begin(), turns.end(), s.get()) == turns.end()) continue;
      const ui::Size size = measure(*s, room.width());
      setFrameIfChanged(*s, ui::Rect(room.minX() + (room.width() - size.width) / 2, room.maxY() - size.height,
                                     size.width, size.height));
    }
  }
};

void ScreenColumn::layout() {
  ui::View* root = superview();
  if (!root || laying_) return;
  laying_ = true;
  labels_.clear();
  const ui::Rect bounds = root->bounds();
  Placer placer{*this, ScreenMetrics::forHeight(bounds.height())};
  const double width = std::floor(std::min(placer.m.columnWidth, bounds.width() * placer.m.columnShare));
  const double room = bounds.height() - 2 * placer.m.margin;
  // A column that keeps its top keeps its images' size too while it shows.
  const bool keep = keepsTop_ && settled_ && top_ && placedIn_ == bounds.size;
  auto fit = [&](Placer& p) {
    if (keep) p.flex = flex_;
    ui::Size size = p.stack(*this, width);
    for (double flex : {0.75, 0.55, 0.4, 0.3}) {
      if (keep || size.height <= room) break;
      p.flex = flex;
      size = p.stack(*this, width);
    }
    return size;
  };
  // The whole column's height first, when it places itself for it: the pass that shows goes last.
  double basis = 0;
  if (roomForAll_) {
    Placer all{*this, placer.m};
    all.hiddenToo = true;
    basis = fit(all).height;
    // Shrunk alike whatever shows, so nothing above a change moves.
    placer.flex = all.flex;
  }
  // Every view has a place in the whole column; what shows then takes its place from the top.
  placer.tallerThan = basis;
  const double shown = fit(placer).height;
  const double height = std::max(basis, shown);
  // Measured down from the root's top: centred at first, then kept while the root keeps its size;
  // only what shows must stay above the bottom margin.
  const double centred =
      std::max((bounds.height() - height) / 2, std::min(placer.m.margin, (bounds.height() - shown) / 2));
  double top = centred;
  if (keep) top = std::min(*top_, std::max(centred, bounds.height() - placer.m.margin - shown));
  top_ = top;
  flex_ = placer.flex;
  placedIn_ = bounds.size;
  setFrameIfChanged(*this,
                    ui::Rect((bounds.width() - width) / 2, bounds.height() - top - height, width, height));
  laying_ = false;
}

void ScreenColumn::setOwnLayout(const ui::View& view, OwnLayout layOut) {
  ownLayouts_[&view] = std::move(layOut);
  layoutSubtreeIfNeeded();
}

void ScreenColumn::keepRoomForTallest(std::vector<const ui::View*> views) {
  turns_.push_back(std::move(views));
  layoutSubtreeIfNeeded();
}

bool ScreenColumn::stillFits(const ui::View& changed) const {
  auto it = labels_.find(&changed);
  if (it == labels_.end() || !superview() || superview()->bounds().size != placedIn_) return false;
  const auto* field = dynamic_cast<const ui::TextField*>(&changed);
  if (!field || field->isEditable() || !changed.constraints().empty()) return false;
  const MeasuredLabel& label = it->second;
  if (changed.isHidden() != label.hidden || !(field->font() == label.font) ||
      field->maximumNumberOfLines == 1)
    return false;
  const std::string text = field->displayText();
  for (const Measure& measure : label.measures) {
    if (wantsCentring(*field, measure.inRow)) return false;
    if (measure.textWidth > 0 && ScreenMetrics::textWidth(text, label.font.size) != measure.textWidth)
      return false;
    const double width =
        measure.textWidth > 0 ? std::min(measure.maxWidth, measure.textWidth) : measure.maxWidth;
    if (ScreenMetrics::textHeight(text, label.font.size, width) != measure.height) return false;
  }
  return true;
}

void ScreenColumn::contentDidChange(ui::View& changed) {
  // A count-down's label changes every second and keeps its size.
  if (!laying_ && superview() && !stillFits(changed)) layoutSubtreeIfNeeded();
  ui::View::contentDidChange(changed);
}

void ScreenColumn::viewDidMoveToWindow() {
  // Each showing starts centred, and stays so while the screen is put together in this turn.
  top_.reset();
  settled_ = !window() || !os::Host::isInstalled();
  if (!settled_) {
    std::weak_ptr<ui::View> weak = weakSelf();
    os::DispatchQueue::main().async([weak] {
      if (auto self = std::dynamic_pointer_cast<ScreenColumn>(weak.lock())) self->settled_ = true;
    });
  }
  if (superview()) layoutSubtreeIfNeeded();
}

std::shared_ptr<ScreenColumn> layOutOnScreen(ui::View& root, ColumnTop top) {
  auto column = std::make_shared<ScreenColumn>(root.bounds());
  column->keepsTop_ = top != ColumnTop::centred;
  column->roomForAll_ = top == ColumnTop::roomForAll;
  std::function<void(const ui::View&)> remember = [&](const ui::View& v) {
    column->design_[&v] = v.frame();
    for (const auto& s : v.subviews()) remember(*s);
  };
  const std::vector<std::shared_ptr<ui::View>> moving = root.subviews();
  for (const auto& v : moving) {
    remember(*v);
    column->addSubview(v);
  }
  root.addSubview(column);
  column->layoutSubtreeIfNeeded();
  return column;
}

}  // namespace app
