#include "host/forms/font_preparation.h"

#include <fontconfig/fontconfig.h>

namespace host {

// A configuration that cannot load fails Qt's own load the same way, and Qt
// tells that as it makes its font database.
FontPreparation::FontPreparation() : m_loading([] { (void)FcInit(); }) {}

FontPreparation::~FontPreparation() { wait(); }

void FontPreparation::wait() {
  if (m_loading.joinable()) m_loading.join();
}

}  // namespace host
