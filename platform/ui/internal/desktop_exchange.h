// Text exchanged with other programs: the desktop clipboard and drops from outside. The GTK
// backend speaks to the display; headless, an in-memory desktop stands in (tests play the other
// program through it). Texts here are UTF-8 as the desktop has them; callers convert and bound.
#pragma once

#include <string>

#include "platform/gfx/types.h"

namespace qvp::ui {

// Puts our text on the desktop clipboard.
void PublishDesktopClipboard(const std::string& utf8);
// Text another program put on the desktop clipboard after our last publish; false when the
// clipboard holds ours or no text.
bool ReadForeignClipboard(std::string& utf8);

// Where text dropped by another program goes (the controls layer's drop targets): true when a
// target took it.
using ForeignDropHandler = bool (*)(POINT screen, const std::string& utf8);
void SetForeignDropHandler(ForeignDropHandler handler);
bool DeliverForeignDrop(POINT screen, const std::string& utf8);

// Headless stand-ins for the other program.
void PutForeignClipboardHeadless(const std::string& utf8);
std::string DesktopClipboardHeadless();

// The GTK backend's side (gtk_backend.cpp); called only when it is the current backend.
void GtkPublishClipboard(const std::string& utf8);
bool GtkReadForeignClipboard(std::string& utf8);

}  // namespace qvp::ui
