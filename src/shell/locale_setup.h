// The program's locale: numbers always in the "C" form, Qt's own dialogs in the user's language.
#pragma once

class QLocale;

namespace moque {

// QApplication takes every locale category from the environment; numbers the program formats
// (speeds, counts, sizes) keep the "C" form, so a decimal comma never appears.
void UseCNumbers();

// Installs Qt's translations of its own texts (file dialogs, message-box buttons) for the
// locale, once per process. False when none are installed for it.
bool LoadQtTranslations(const QLocale& locale);

}  // namespace moque
