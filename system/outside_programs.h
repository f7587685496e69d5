#pragma once
#include <QByteArrayList>
#include <QString>

// The programs the client starts for the user (their browser, mail program,
// file manager, through the desktop's opener) start as if from the desktop:
// with the environment the client itself was started with, before it set the
// engine's variables, and with none of the client's open files. The engine
// holds its databases, shared memory and sockets open; a program that
// inherited them would keep the engine's processes alive after the client
// closed, and could read what the pages stored.

// The environment a program started for the user gets, from the one the
// client was started with: everything but what was meant for the client's own
// start (the launcher's activation tokens, used by its window).
QByteArrayList OutsideEnvironment(const QByteArrayList& started);

// Keeps the environment as it is now: called first thing, before the client
// changes anything in it.
void RememberStartEnvironment();

// Hands `url` to the desktop's opener (xdg-open), which starts the user's own
// program for it, and returns at once; false when the opener could not be
// started.
bool OpenOutside(const QString& url);
