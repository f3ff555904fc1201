// Window-thread showings paced to at most one every period: the list views' batches and the
// progress bar, which workers change far more often than anyone can see.
#pragma once
#include <QElapsedTimer>
#include <QTimer>

namespace moque {

// Starts the single-shot timer for what is left of periodMs since `since` (at once when that
// has passed, or when `since` never started), unless it runs already.
void ArmPaced(QTimer& timer, const QElapsedTimer& since, int periodMs);

}  // namespace moque
