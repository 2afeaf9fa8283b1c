#pragma once
// Help window, About box and the network drive command.

#include "engine/surface.h"
#include <QString>

namespace tw {

// The maker's web site, host and path without a scheme.
const QString &siteAddress();

void helpCommand(Surface &s);            // helpme, Label4, helpbtn
void aboutCommand(Surface &s);           // about1, Label7
void networkDriveCommand(Surface &s);    // Command3, mapnet

} // namespace tw
