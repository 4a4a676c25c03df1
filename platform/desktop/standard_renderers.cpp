// The standard controls' renderers, registered in one place apart from the files that make them,
// so those files take only helpers from below and none from each other.
#include "platform/desktop/renderer.h"
#include "platform/desktop/widget_support.h"
#include "platform/ui/box.h"
#include "platform/ui/button.h"
#include "platform/ui/color_well.h"
#include "platform/ui/image_view.h"
#include "platform/ui/popup.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/switch_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/web_view.h"

namespace desktop {

void registerStandardRenderers(Renderer& renderer) {
  renderer.registerRenderer<ui::View>(viewRenderer());
  renderer.registerRenderer<ui::Box>(boxRenderer());
  renderer.registerRenderer<ui::TextField>(textFieldRenderer());
  renderer.registerRenderer<ui::Button>(buttonRenderer());
  renderer.registerRenderer<ui::ImageView>(imageViewRenderer());
  renderer.registerRenderer<ui::PopUpButton>(popUpButtonRenderer());
  renderer.registerRenderer<ui::TextView>(textViewRenderer());
  renderer.registerRenderer<ui::TableView>(tableViewRenderer());
  renderer.registerRenderer<ui::ScrollView>(scrollViewRenderer());
  renderer.registerRenderer<ui::WebView>(webViewRenderer());
  renderer.registerRenderer<ui::SwitchView>(switchRenderer());
  renderer.registerRenderer<ui::ColorWell>(colorWellRenderer());
}

}  // namespace desktop
