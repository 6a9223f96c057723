#pragma once
// What scripts/walk-menus reads from a running program under
// QEVW_REPORT_WINDOWS=1 besides the active data window: the menu bar, the
// menus and the speed buttons with their state and place on the screen, and
// the program's top-level windows and message boxes as they show.  The X
// server tells a script where windows are, not which item of a menu is
// enabled, which command code it carries, or what a box says.
//
// Lines on standard output:
//   menus: begin                         the bar and its menus, whenever any
//   menu: NAME CODE FLAGS GEOMETRY CAPTION     of it changes (an item enabled
//   menu item: MENU NAME CODE FLAGS KEY CAPTION  or hidden, the data set
//                                                switched)
//   tool button: NAME CODE FLAGS GEOMETRY
//   menus: end
//   menu shown: NAME GEOMETRY            a popup menu as it opens, then
//   menu shown item: NAME CODE FLAGS GEOMETRY CAPTION   each of its items
//   menu shown: end
//   data windows: KIND GEOMETRY [STATE], ...   every open data window, when
//                                        any of them opens, closes or moves
//   window shown: CLASS TITLE            a top-level window of the program
//   box: TITLE | TEXT                    a message box's text, lines joined by " / "
//
// CODE is the command code an item runs ("-" for none).  FLAGS are letters:
// v visible, e enabled, k checkable, c checked, m a submenu, s a separator
// ("-" for none).  GEOMETRY is WxH+X+Y on the screen ("-" when hidden); KEY
// the shortcut ("-" for none).  Main thread only.

#include <QObject>

#include <memory>
#include <string>

// Starts the report when QEVW_REPORT_WINDOWS is set (nullptr otherwise);
// it stops when the returned object goes.
std::unique_ptr<QObject> StartWalkReport();

// The lines of the menu bar and speed buttons as the block above prints
// them, without the begin and end lines.
std::string MenuBarReport();
