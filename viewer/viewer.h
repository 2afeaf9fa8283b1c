#pragma once
// The text viewer: open a file into text1, lower its text, save a copy in
// the application folder, clear the viewer.

#include "surface.h"
#include "text_file.h"
#include <QString>

class QKeyEvent;

namespace tw {

// Kept by the window for the viewer: the encoding of the file last shown,
// which the save writes the text back in. Nothing else of the file is kept
// between commands.
struct ViewerState {
    TextEncoding encoding = TextEncoding::System;
};

enum class OpenVariant { Command, ViewFileButton };

// Open the file selected in FileFlb (openfile; Label3 wraps it in the press
// effect; the hidden viewfile button uses the ViewFileButton variant).
void openForViewing(Surface &s, OpenVariant variant = OpenVariant::Command);

void lowerStep(Surface &s);        // Label9 / bulb_on_9
void save_file(Surface &s);        // save_me
void go_to_appPath(NavigationLists &s);
void clearCommand(Surface &s);     // Label5, clearme, lamps: press effect on Label5 included
void lowertxtCommand(TextView &s);  // hidden lowertxt

// Hidden PatternBox and text1 drag handlers.
QString patternBoxKey(const QString &typed);                 // the character the box takes
void patternBoxLostFocus(NavigationLists &s, const QString &boxText);
void text1Drop(TextView &s, const QString *droppedTextBoxText);

} // namespace tw
