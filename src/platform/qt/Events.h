#pragma once
// Event dispatch for code that runs long inside an event handler.

// Lets the window handle pending events (clicks, repaints, a close request).
void ProcessMessages();
// Lets the window handle events for `ms` milliseconds, or until the loop is asked to end.
void WaitForEvents(int ms);
