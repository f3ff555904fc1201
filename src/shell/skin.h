// The program's look: Fusion with our palette, one font, and a style sheet carried as a
// resource. Nothing is written to disk.
#pragma once

class QApplication;

namespace moque {

void InstallSkin(QApplication& app);

}  // namespace moque
