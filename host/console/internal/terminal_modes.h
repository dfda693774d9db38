// The host terminal's modes as the console uses them: raw key input, and the promise
// to leave the terminal as it was found however the process ends (signals included).
// Internal to the console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace morvane::host::console_terminal {

// Saves the mode of the terminal `fd` and switches it to raw key input: no line
// editing, no echo; Ctrl+C still interrupts. Installs the signal handlers. False when
// `fd` is no terminal.
bool EnterRaw(int fd);
// Puts the saved mode back and drops unread input; nothing when not in raw mode.
void RestoreInput();
// Drops the input the terminal holds unread (keys typed ahead); nothing when not in raw
// mode.
void DropTypedInput();

// The terminal the screen is drawn on (-1: none). A signal that ends or stops the
// process resets its colours, shows its cursor and moves below `lastRow` first.
void SetOutput(int fd);
void SetLastRow(int lastRow);

// Writes all of `data` (async-signal-safe); false when the descriptor fails. With a
// `wakeFd` (the ending signals' wake-up), also false when that becomes readable while
// `fd` takes nothing more (a reader that stopped reading), so a signal is not held up.
bool WriteFully(int fd, const char* data, std::size_t size, int wakeFd = -1);
// Waits until a (non-blocking) descriptor has input; false when it cannot.
bool WaitReadable(int fd);

// Called (outside the signal handler) after the process was stopped and continued, or
// the terminal was resized, so that the display draws the whole screen again.
void SetResumeHook(std::function<void()> hook);
// Runs the resume hook if the process was continued since the last call.
void HandleResume();
// True once after each continue (for a display that notices it on its own).
bool TakeResumed();

}  // namespace morvane::host::console_terminal
