#pragma once
// Text from a GUI-subsystem program to whoever started it: standard output and error go where
// they were redirected, or else to the parent's console, in UTF-8.
// Sets up stdout and stderr; without a parent console and without redirection they stay closed.
void UseParentConsole();
// Standard error is a console window (the progress line is redrawn there).
bool ErrorIsConsole();
