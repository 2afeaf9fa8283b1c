#pragma once
// The text viewer: open a file into text1, lower its text, save a copy in
// the application folder, clear the viewer.

#include "surface.h"
#include "text_file.h"
#include <QByteArray>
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
void openForViewing(ViewerRoles s, OpenVariant variant = OpenVariant::Command);

// Where the viewer saves: the application folder, or the user's data
// folder (~/.local/share/tarnwick) when the application folder cannot be
// written, as in an installed copy.
struct SaveFolder {
    QByteArray host;                  // absolute host folder
    QString shown;                    // as the messages name it: its drive path, else the host path
    bool drivePath = false;           // `shown` is a drive path (the lists can go there)
    bool applicationFolder = false;   // the program's own folder
};
SaveFolder saveFolder(const QByteArray &applicationHost = FileSystem::applicationHostFolder());

void lowerStep(ViewerRoles s);        // Label9 / bulb_on_9
void save_file(ViewerRoles s);        // save_me
// The lists and the current folder to `folder` (the application folder
// when empty).
void go_to_appPath(NavigationLists &s, const QString &folder = QString());
void clearCommand(ViewerRoles s);     // Label5, clearme, lamps: press effect on Label5 included
void lowertxtCommand(TextView &s);  // hidden lowertxt

// Hidden PatternBox and text1 drag handlers.
QString patternBoxKey(const QString &typed);                 // the character the box takes
void patternBoxLostFocus(NavigationLists &s, const QString &boxText);
void text1Drop(TextView &s, const QString *droppedTextBoxText);

} // namespace tw
