#include "host/forms/font_preparation.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QStringList>
#include <system_error>

namespace host {

// A configuration that cannot load fails Qt's own load the same way, and Qt
// tells that as it makes its font database. The database is Qt's one for the
// whole process, made under its own lock, so a window that wants a font
// while it is being made waits for it.
FontPreparation::FontPreparation() {
  try {
    m_loading = std::thread([] {
      (void)FcInit();
      (void)QFontDatabase::families();
    });
  } catch (const std::system_error&) {
    // No thread to be had: Qt loads the fonts itself when it first needs them.
  }
}

FontPreparation::~FontPreparation() { wait(); }

void FontPreparation::wait() {
  if (m_loading.joinable()) m_loading.join();
}

}  // namespace host
