// The task's message queue: what backends post input to, what PeekMessage
// (the core's pump) and the dialog's modal loop read.
//
// Messages leave the queue in the order they were posted. When the queue is
// empty and a window has been invalidated, a WM_PAINT for it is produced, as
// Windows does; painting comes after all posted input.
#pragma once

#include "platform/win16.h"

// Puts a message at the end of the queue. Always succeeds.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Takes the oldest message without counting a run of the pump: used by the
// dialog's modal loop. When the queue is empty the backend polls once first;
// then a pending paint is produced. FALSE when there is nothing.
BOOL TakeMessage(MSG* message);

// The window was invalidated: a WM_PAINT for it comes once the queue is
// empty (one per window however often it is invalidated).
void SchedulePaint(HWND window);

// A message box was shown: the current run of the pump, if any, has ended.
void EndPumpRun();

// Empties the queue and forgets the pump runs and the Shift state kept from
// key messages (tests; a dialog's end removes only its own messages).
void ResetMessageQueue();
// Drops every queued message and pending paint aimed at window or at one of
// its children (the dialog manager, before it destroys a dialog).
void DropMessagesFor(HWND window);
// True while a WM_KEYDOWN of the key was taken from the queue and its
// WM_KEYUP not yet (only VK_SHIFT, VK_CONTROL and VK_MENU are tracked).
bool QueueKeyDown(int virtualKey);
