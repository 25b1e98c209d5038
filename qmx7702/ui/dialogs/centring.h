#pragma once
class QWidget;

// Moves the window to the centre of the screen's available area.
void CentreOnScreen(QWidget& window);
