/*
 * Delays a showing by the rest of its period: 30 ms into 100 leaves 70, and a running timer is
 * never pushed back.
 */
#include "gui/paced_timer.h"

#include <algorithm>

namespace moque {

void ArmPaced(QTimer& timer, const QElapsedTimer& since, int periodMs) {
  if (timer.isActive()) return;
  qint64 wait = 0;
  if (since.isValid()) wait = std::max<qint64>(0, periodMs - since.elapsed());
  timer.start(static_cast<int>(wait));
}

}  // namespace moque
