#pragma once
#include <QFont>

// The font of the program's forms. Message boxes take it too: in the desktop's default font at
// its usual size the dots of a capital umlaut can merge into the letter ("Öffnen" reads "Offnen").
QFont FormFont();
