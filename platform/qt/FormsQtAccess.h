// Test access to the Qt objects behind the window classes, so that a QTest can press real
// buttons, type into real edits and watch the real timer. The program itself never uses it.
#pragma once

class QTimer;
class QWidget;
class TControl;
class TForm;
class TTimer;

// The widget that shows control, the top-level widget of form, the timer that ticks for timer.
// Null when the object has no Qt peer (not yet created, or already destroyed).
QWidget* QtWidgetOf(const TControl* control);
QWidget* QtWindowOf(const TForm* form);
QTimer* QtTimerOf(const TTimer* timer);
