// Qt's own texts in the module's windows (dialog buttons, the printer and file dialogs, the
// context menu of every text box, Qt's own messages) in Brazilian Portuguese, whatever the
// desktop's language: every caption of the module is Portuguese, and a window that mixes the two
// languages is harder to use. A program that installed its own translator for Qt's texts (a
// host with its own language choice) keeps it.
//
// Thread: user-interface thread only. REQUIRES: the application object exists.
#pragma once

#include <QLocale>

namespace r13::forms {

// The language of the module's windows.
QLocale moduleLocale();

// Installs Qt's Brazilian-Portuguese translation for the life of the application object, unless
// Qt's texts are already translated (by the host, or by an earlier call). Cheap when there is
// nothing to do, so every window of the module calls it as it is made.
void installQtTranslations();

// Takes back what installQtTranslations() installed (the module calls it before it is unloaded).
void removeQtTranslations();

} // namespace r13::forms
