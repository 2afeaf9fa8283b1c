#pragma once
// The text viewer: open a file into text1, lower its text, save a copy in
// the application folder, clear the viewer.

#include "surface.h"
#include <QString>

class QKeyEvent;

namespace tw {

enum class OpenVariant { Command, ViewFileButton };

// Open the file selected in FileFlb (openfile; Label3 wraps it in the press
// effect; the hidden viewfile button uses the ViewFileButton variant).
void openForViewing(Surface &s, OpenVariant variant = OpenVariant::Command);

void lowerStep(Surface &s);        // Label9 / bulb_on_9
void save_file(Surface &s);        // save_me
void go_to_appPath(Surface &s);
void clearCommand(Surface &s);     // Label5, clearme, lamps: press effect on Label5 included
void lowertxtCommand(Surface &s);  // hidden lowertxt

// Hidden PatternBox and text1 drag handlers.
QString patternBoxKey(const QString &typed);                 // the character the box takes
void patternBoxLostFocus(Surface &s, const QString &boxText);
void text1Drop(Surface &s, const QString *droppedTextBoxText);

} // namespace tw
