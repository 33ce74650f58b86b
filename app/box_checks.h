// box_checks: a window's boxes checked with the command line's ranges
// before a command starts, so that no command runs on a value the command
// line would refuse and nothing is written for it.
#pragma once

#include <QString>

#include <initializer_list>

class QWidget;

/// The caption a box is known by: its accessible name (set from the label
/// beside it or the check box that switches it), without a mnemonic's "&"
/// or a trailing colon.
QString BoxCaption(const QWidget& box);

/// Checks, in the order of the command line's options, every box of `form`
/// that holds an option of the commands `commands` (names of their option
/// tables, e.g. "identify"); a box absent from the window is skipped.
/// Returns "" when all hold a value the command takes, else the message for
/// the first that does not: the box's caption, its text and what it takes.
QString CheckCommandBoxes(const QWidget& form, std::initializer_list<const char*> commands);
