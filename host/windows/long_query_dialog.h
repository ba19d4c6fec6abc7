#pragma once

#include <QPointer>

#include "host/tables/long_query.h"

class QProgressDialog;

namespace host {

// Shows a query on a foreign file that runs past half a second with a busy
// progress dialog whose Cancel stops it; the window stays responsive while
// the query runs. One for the process, installed by install().
class LongQueryDialog final : public LongQueryWatch {
 public:
  static constexpr qint64 kShowAfterMs = 500;

  static void install();

  bool carryOn(qint64 elapsedMs) override;
  void ended() override;

 private:
  QPointer<QProgressDialog> m_dialog;
  bool m_asking = false;  // inside the events of one carryOn()
};

}  // namespace host
